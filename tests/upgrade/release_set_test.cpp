#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/UpgradeDevice.h"
#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/Sha256.h"

namespace kelvor::upgrade {
namespace {

const std::string kDemoPath = std::string(KELVOR_SOURCE_DIR) + "/releases/demo.krs";

std::vector<uint8_t> ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

void Rehash(std::vector<uint8_t>& bytes) {
    const size_t body = bytes.size() - kReleaseHashBytes;
    const Sha256Digest d = ComputeSha256(bytes.data(), body);
    std::memcpy(bytes.data() + body, d.data(), d.size());
}

TEST(ReleaseSet, DemoSetLoadsAndMatchesTheDemoDevice) {
    auto set = std::make_unique<ReleaseSet>();
    ASSERT_EQ(LoadReleaseSet(kDemoPath.c_str(), set.get()), ReleaseSetStatus::Ok);
    EXPECT_GE(set->keyTableLength, kKeyTableMin);
    // The generator's expected sums are what the simulated device reports for each image.
    for (const ReleaseImage* image : {&set->v3, &set->v1}) {
        EXPECT_EQ(image->expectedSum1, sim::RegionSum1(image->bytes.data(), kReleaseImageBytes));
        EXPECT_EQ(image->expectedSum2, sim::RegionSum2(image->bytes.data(), kReleaseImageBytes));
    }
    EXPECT_NE(set->v3.bytes, set->v1.bytes);
    // Serializing what was read gives the file back, byte for byte.
    std::vector<uint8_t> again(kReleaseFileMax);
    again.resize(SerializeReleaseSet(*set, again.data(), again.size()));
    EXPECT_EQ(again, ReadFile(kDemoPath));
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    ReleaseSetStatus expected;
};

TEST(ReleaseSet, DamagedFilesAreRefused) {
    const std::vector<uint8_t> demo = ReadFile(kDemoPath);
    ASSERT_FALSE(demo.empty());
    const size_t keyLength = demo[12];
    const size_t v3Image = kReleaseHeaderBytes + keyLength + 6;
    const std::vector<Damage> damages = {
        {"one image bit flipped", [&](auto& b) { b[v3Image + 100] ^= 0x01; },
         ReleaseSetStatus::BadHash},
        {"hash byte changed", [](auto& b) { b.back() ^= 0x80; }, ReleaseSetStatus::BadHash},
        {"expected sum changed", [&](auto& b) { b[v3Image - 4] ^= 0x10; },
         ReleaseSetStatus::BadHash},
        {"truncated by one byte", [](auto& b) { b.pop_back(); }, ReleaseSetStatus::BadHash},
        {"one byte appended", [](auto& b) { b.push_back(0); }, ReleaseSetStatus::BadHash},
        {"cut to half", [](auto& b) { b.resize(b.size() / 2); }, ReleaseSetStatus::WrongSize},
        {"empty", [](auto& b) { b.clear(); }, ReleaseSetStatus::WrongSize},
        {"far too long", [](auto& b) { b.resize(kReleaseFileMax + 1); },
         ReleaseSetStatus::WrongSize},
        {"other magic, rehashed",
         [](auto& b) {
             b[0] = 'X';
             Rehash(b);
         },
         ReleaseSetStatus::BadMagic},
        {"format version 2, rehashed",
         [](auto& b) {
             b[8] = 2;
             Rehash(b);
         },
         ReleaseSetStatus::BadVersion},
        {"image size 20479, rehashed",
         [](auto& b) {
             b[10] = 0xFF;  // 0x4FFF
             b[11] = 0x4F;
             Rehash(b);
         },
         ReleaseSetStatus::BadField},
        {"key table of 9 entries, rehashed",
         [](auto& b) {
             b[12] = 9;
             Rehash(b);
         },
         ReleaseSetStatus::BadField},
        {"key table length not matching the size, rehashed",
         [](auto& b) {
             b[12] = static_cast<uint8_t>(b[12] + 1);
             Rehash(b);
         },
         ReleaseSetStatus::WrongSize},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = demo;
        d.apply(bytes);
        auto set = std::make_unique<ReleaseSet>();
        set->commonMask = 0x5C;  // must survive a refusal
        set->v3.expectedSum1 = 0x1234;
        EXPECT_EQ(ParseReleaseSet(bytes.data(), bytes.size(), set.get()), d.expected) << d.name;
        EXPECT_EQ(set->commonMask, 0x5C) << d.name;
        EXPECT_EQ(set->v3.expectedSum1, 0x1234) << d.name;
    }
}

TEST(ReleaseSet, FilesThatCannotBeUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string missing = dir.filePath("absent.krs").toStdString();
    const std::string folder = dir.filePath("folder.krs").toStdString();
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
    struct Case {
        std::string path;
        ReleaseSetStatus expected;
    };
    for (const Case& c :
         {Case{missing, ReleaseSetStatus::Missing}, Case{folder, ReleaseSetStatus::Unreadable}}) {
        auto set = std::make_unique<ReleaseSet>();
        EXPECT_EQ(LoadReleaseSet(c.path.c_str(), set.get()), c.expected) << c.path;
    }
}

TEST(ReleaseSet, SerializeRefusesWhatTheReaderWouldRefuse) {
    auto set = std::make_unique<ReleaseSet>();
    std::vector<uint8_t> out(kReleaseFileMax);
    for (uint8_t length : {uint8_t{0}, uint8_t{9}, uint8_t{65}}) {
        set->keyTableLength = length;
        EXPECT_EQ(SerializeReleaseSet(*set, out.data(), out.size()), 0u) << int{length};
    }
    set->keyTableLength = 10;
    EXPECT_EQ(SerializeReleaseSet(*set, out.data(), ReleaseFileSize(10) - 1), 0u);
    ASSERT_EQ(SerializeReleaseSet(*set, out.data(), out.size()), ReleaseFileSize(10));
    auto back = std::make_unique<ReleaseSet>();
    EXPECT_EQ(ParseReleaseSet(out.data(), ReleaseFileSize(10), back.get()), ReleaseSetStatus::Ok);
}

}  // namespace
}  // namespace kelvor::upgrade

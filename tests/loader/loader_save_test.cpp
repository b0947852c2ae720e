// Saving a range of the image as a binary file, and reading it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "LoaderTestSupport.h"
#include "loader/KelvorLDR.h"

namespace kelvor::testing::loader {
namespace {

struct SaveCase {
    const char* name;
    uint32_t first;
    uint32_t last;
};

class LoaderSave : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<uint8_t> random = RandomBytes(kImage, 99);
        std::copy(random.begin(), random.end(), image.data());
    }
    // The files the folder holds, by name.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    GuardedImage image;
    ScratchDir dir;
};

TEST_F(LoaderSave, WritesTheRangeAndReloadsIt) {
    const SaveCase cases[] = {
        {"single byte at 0", 0, 0},      {"64 KB chip", 0, 0xFFFF},
        {"inner range", 0x1234, 0x5678}, {"last byte", kImage - 1, kImage - 1},
        {"whole image", 0, kImage - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("saved.bin");
        // An older, longer file of the same name is replaced, not partly overwritten.
        WriteBytes(path, std::vector<uint8_t>(kImage + 10, 0x3C));
        ASSERT_EQ(DoSaveToBinaryFile(path.c_str(), image.data(), c.first, c.last), KLDR_OK);
        const std::vector<uint8_t> written = ReadBytes(path);
        ASSERT_EQ(written.size(), size_t{c.last} - c.first + 1);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), image.data() + c.first));
        EXPECT_EQ(Entries(), std::vector<std::string>{"saved.bin"});

        GuardedImage reloaded;
        InitialDataBuffer(reloaded.data(), KELVORLDR_LAST_ROW, 0xFF);
        uint32_t end = 0;
        ASSERT_EQ(DoOpenFile_BIN_Routine(path.c_str(), reloaded.data(), &end), KLDR_OK);
        EXPECT_EQ(end, c.last - c.first);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), reloaded.data()));
        EXPECT_EQ(GetDrumonCheckSum(reloaded.data(), 0, end),
                  GetDrumonCheckSum(image.data(), c.first, c.last));
    }
}

TEST_F(LoaderSave, BadRangesWriteNothing) {
    const SaveCase cases[] = {
        {"last below first", 100, 99},
        {"last at the image end", 0, kImage},
        {"both beyond the image", kImage, kImage + 100},
        {"largest values", 0, 0xFFFFFFFFu},
    };
    const std::string existing = dir.File("keep.bin");
    const std::vector<uint8_t> old(300, 0x42);
    WriteBytes(existing, old);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DoSaveToBinaryFile(existing.c_str(), image.data(), c.first, c.last),
                  KLDR_ERR_RANGE);
        EXPECT_EQ(ReadBytes(existing), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
    }
}

// When the new content cannot be written, the old file stays as it was and no partial file
// is left behind.
TEST_F(LoaderSave, FailedWriteKeepsTheOldFile) {
    const std::string existing = dir.File("keep.bin");
    const std::vector<uint8_t> old(300, 0x42);
    WriteBytes(existing, old);

    // The target is a folder: the rename fails and the side file is removed again.
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/inside");
    EXPECT_EQ(DoSaveToBinaryFile(folder.c_str(), image.data(), 0, 15), KLDR_ERR_WRITE);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "keep.bin"}));

    // A folder that does not exist.
    EXPECT_EQ(DoSaveToBinaryFile(dir.File("no/such/folder.bin").c_str(), image.data(), 0, 15),
              KLDR_ERR_WRITE);
    EXPECT_EQ(DoSaveToBinaryFile("", image.data(), 0, 15), KLDR_ERR_WRITE);
    EXPECT_EQ(DoSaveToBinaryFile(nullptr, image.data(), 0, 15), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoSaveToBinaryFile(existing.c_str(), nullptr, 0, 15), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(ReadBytes(existing), old);
}

// A write that fails half-way (here the file size limit of the process, which holds for
// every user, root included) leaves the old file whole and no side file behind.
TEST_F(LoaderSave, WriteFailingMidwayKeepsTheOldFile) {
    const std::string existing = dir.File("keep.bin");
    const std::vector<uint8_t> old(300, 0x42);
    WriteBytes(existing, old);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = DoSaveToBinaryFile(existing.c_str(), image.data(), 0, 0xFFFF);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, KLDR_ERR_WRITE);
    EXPECT_EQ(ReadBytes(existing), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

// Links planted beside the target are never written through: not at the name a side file
// used to have, nor at the target's own name, which the save replaces by the new file.
TEST_F(LoaderSave, PlantedLinksAreNotFollowed) {
    ScratchDir elsewhere;
    const std::string victim = elsewhere.File("victim.bin");
    const std::vector<uint8_t> victimBytes(64, 0x77);
    WriteBytes(victim, victimBytes);

    const std::string target = dir.File("out.bin");
    std::filesystem::create_symlink(victim, target + ".part");
    ASSERT_EQ(DoSaveToBinaryFile(target.c_str(), image.data(), 0, 0xFF), KLDR_OK);
    EXPECT_EQ(ReadBytes(victim), victimBytes);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_TRUE(std::equal(image.data(), image.data() + 0x100, ReadBytes(target).begin()));
    EXPECT_TRUE(std::filesystem::is_symlink(target + ".part"));  // left alone

    const std::string linked = dir.File("linked.bin");
    std::filesystem::create_symlink(victim, linked);
    ASSERT_EQ(DoSaveToBinaryFile(linked.c_str(), image.data(), 0x10, 0x1F), KLDR_OK);
    EXPECT_EQ(ReadBytes(victim), victimBytes);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(linked)));
    EXPECT_EQ(ReadBytes(linked), std::vector<uint8_t>(image.data() + 0x10, image.data() + 0x20));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"linked.bin", "out.bin", "out.bin.part"}));
}

// The new file takes the old file's permissions, and a first save the usual ones.
TEST_F(LoaderSave, ModeOfTheOldFileIsKept) {
    const std::string existing = dir.File("mode.bin");
    WriteBytes(existing, {1, 2, 3});
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    ASSERT_EQ(DoSaveToBinaryFile(existing.c_str(), image.data(), 0, 15), KLDR_OK);
    struct stat st {};
    ASSERT_EQ(::stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = dir.File("fresh.bin");
    ASSERT_EQ(DoSaveToBinaryFile(fresh.c_str(), image.data(), 0, 15), KLDR_OK);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

}  // namespace
}  // namespace kelvor::testing::loader

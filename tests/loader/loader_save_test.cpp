// Saving a range of the image as a binary file, and reading it back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "job/KelvorLDR.h"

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

    // The side file's name is taken by a folder: the save cannot start.
    std::filesystem::create_directory(existing + ".part");
    EXPECT_EQ(DoSaveToBinaryFile(existing.c_str(), image.data(), 0, 0xFFFF), KLDR_ERR_WRITE);
    EXPECT_EQ(ReadBytes(existing), old);
    std::filesystem::remove(existing + ".part");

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

}  // namespace
}  // namespace kelvor::testing::loader

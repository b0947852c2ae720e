// Files written by srec_cat from random data, read by the library and compared byte for
// byte with srec_cat's own binary image of the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "loader/KelvorLDR.h"

namespace kelvor::testing::loader {
namespace {

enum class Reader { Hex, SRecord };

struct Block {
    uint32_t address;
    uint32_t length;
};

struct SrecCatCase {
    const char* name;
    Reader reader;
    const char* format;  // srec_cat output options
    std::vector<Block> blocks;
};

const std::vector<SrecCatCase> kCases = {
    // Type 04 records, 16 bytes per record, blocks across 64 KB boundaries up to the last byte.
    {"IntelLinear16",
     Reader::Hex,
     "-intel -output-block-size=16",
     {{0x00000, 300}, {0x0FF80, 0x200}, {0x7FFF1, 77}, {0xFFF00, 0x100}}},
    // One byte per record, and the largest record (255 bytes) that crosses 64 KB linearly.
    {"IntelLinear1", Reader::Hex, "-intel -output-block-size=1", {{0x1FFFA, 12}}},
    {"IntelLinear255",
     Reader::Hex,
     "-intel -output-block-size=255",
     {{0x0FFF0, 1000}, {0x3A001, 4096}}},
    // Odd record lengths and CR LF line ends.
    {"IntelLinear7Crlf", Reader::Hex, "-intel -output-block-size=7 -crlf", {{0x2345, 500}}},
    // Type 02 records: 20-bit segmented addressing.
    {"IntelSegment16",
     Reader::Hex,
     "-intel -address-length=3 -output-block-size=16",
     {{0x00010, 64}, {0x1FFF0, 0x40}, {0xEFF00, 0x300}}},
    {"IntelSegment32Crlf",
     Reader::Hex,
     "-intel -address-length=3 -output-block-size=32 -crlf",
     {{0x0FFE0, 0x80}, {0xFFF80, 0x80}}},
    // 16-bit addresses only.
    {"Intel16Bit", Reader::Hex, "-intel -address-length=2 -output-block-size=24", {{0, 0x10000}}},
    {"S19",
     Reader::SRecord,
     "-motorola -address-length=2 -output-block-size=16",
     {{0x0000, 0x400}, {0x8001, 33}, {0xFF00, 0x100}}},
    {"S19Long",
     Reader::SRecord,
     "-motorola -address-length=2 -output-block-size=250 -crlf",
     {{0x1234, 3000}}},
    {"S28",
     Reader::SRecord,
     "-motorola -address-length=3 -output-block-size=32",
     {{0x00100, 0x100}, {0x5FFF0, 0x20}, {0xFFFC0, 0x40}}},
    {"S37",
     Reader::SRecord,
     "-motorola -address-length=4 -output-block-size=20",
     {{0x00000, 0x10}, {0x10000, 0x1000}, {0xFFFFF, 1}}},
    {"S37Crlf",
     Reader::SRecord,
     "-motorola -address-length=4 -output-block-size=64 -crlf",
     {{0x7F000, 0x2000}}},
};

void PrintTo(const SrecCatCase& c, std::ostream* out) {
    *out << c.name;
}

class SrecCatFiles : public ::testing::TestWithParam<SrecCatCase> {};

TEST_P(SrecCatFiles, LoadsAsSrecCatSeesThem) {
    ASSERT_TRUE(HaveSrecCat()) << "srec_cat (Debian package srecord) is needed";
    const SrecCatCase& c = GetParam();
    ScratchDir dir;

    // Every block is its own random binary, placed by srec_cat at its address.
    std::string inputs;
    uint32_t lowest = kImage;
    uint32_t highest = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        const Block& block = c.blocks[i];
        const std::string part = dir.File("block" + std::to_string(i) + ".bin");
        WriteBytes(part, RandomBytes(block.length, static_cast<uint32_t>(0x51ED + i * 7919)));
        inputs += part + " -binary -offset " + std::to_string(block.address) + " ";
        lowest = std::min(lowest, block.address);
        highest = std::max(highest, block.address + block.length - 1);
    }
    const std::string object = dir.File("object.txt");
    std::string messages;
    ASSERT_TRUE(RunSrecCat(inputs + "-o " + object + " " + c.format, &messages)) << messages;

    // srec_cat's view of the same file: the full 1 MB with the gaps at 0xFF.
    const std::string inputFormat = c.reader == Reader::Hex ? "-intel" : "-motorola";
    const std::string reference = dir.File("reference.bin");
    ASSERT_TRUE(RunSrecCat(object + " " + inputFormat + " -fill 0xFF 0 " + std::to_string(kImage) +
                               " -o " + reference + " -binary",
                           &messages))
        << messages;
    const std::vector<uint8_t> expected = ReadBytes(reference);
    ASSERT_EQ(expected.size(), kImage);

    GuardedImage image;
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    uint32_t start = 0xDEADBEEF;
    uint32_t end = 0xDEADBEEF;
    const int result = c.reader == Reader::Hex
                           ? DoOpenFile_HEX_Routine(object.c_str(), image.data(), &start, &end)
                           : DoOpenFile_S19_Routine(object.c_str(), image.data(), &start, &end);
    EXPECT_EQ(result, KLDR_OK) << "code " << KLDR_CODE(result) << " line " << KLDR_LINE(result);
    EXPECT_EQ(start, lowest);
    EXPECT_EQ(end, highest);
    EXPECT_TRUE(image.GuardsIntact());

    const std::vector<uint8_t> actual = image.Image();
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == actual.end())
        << "first difference at 0x" << std::hex << (mismatch.first - actual.begin());
}

INSTANTIATE_TEST_SUITE_P(Loader, SrecCatFiles, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A binary file is stored from address 0, and the same data as Intel HEX gives the same
// image.
TEST(LoaderBinary, MatchesTheHexOfTheSameData) {
    ASSERT_TRUE(HaveSrecCat());
    ScratchDir dir;
    const std::vector<uint8_t> data = RandomBytes(70000, 77);
    const std::string bin = dir.File("data.bin");
    const std::string hex = dir.File("data.hex");
    WriteBytes(bin, data);
    std::string messages;
    ASSERT_TRUE(RunSrecCat(bin + " -binary -o " + hex + " -intel", &messages)) << messages;

    GuardedImage fromBin;
    GuardedImage fromHex;
    InitialDataBuffer(fromBin.data(), KELVORLDR_LAST_ROW, 0xFF);
    InitialDataBuffer(fromHex.data(), KELVORLDR_LAST_ROW, 0xFF);
    uint32_t binEnd = 0;
    uint32_t hexStart = 1;
    uint32_t hexEnd = 0;
    ASSERT_EQ(DoOpenFile_BIN_Routine(bin.c_str(), fromBin.data(), &binEnd), KLDR_OK);
    ASSERT_EQ(DoOpenFile_HEX_Routine(hex.c_str(), fromHex.data(), &hexStart, &hexEnd), KLDR_OK);
    EXPECT_EQ(binEnd, data.size() - 1);
    EXPECT_EQ(hexStart, 0u);
    EXPECT_EQ(hexEnd, binEnd);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), fromBin.data()));
    EXPECT_EQ(fromBin.Image(), fromHex.Image());
}

}  // namespace
}  // namespace kelvor::testing::loader

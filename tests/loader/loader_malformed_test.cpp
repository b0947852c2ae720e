// Bad and unusual input: every case gives its code and line, stores exactly the bytes of the
// good records before the fault and nothing outside the image.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LoaderTestSupport.h"
#include "loader/KelvorLDR.h"

namespace kelvor::testing::loader {
namespace {

using Bytes = std::vector<uint8_t>;

std::string HexPair(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// An Intel HEX record with its byte count and checksum filled in.
std::string Hex(uint8_t type, uint16_t offset, const Bytes& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = ":" + HexPair(static_cast<unsigned>(data.size())) + HexPair(offset >> 8) +
                       HexPair(offset) + HexPair(type);
    for (uint8_t b : data) {
        line += HexPair(b);
        sum += b;
    }
    return line + HexPair(0x100u - (sum & 0xFFu));
}

// A Motorola S-record of the type with its byte count and checksum filled in.
std::string SRec(int type, uint32_t address, const Bytes& data) {
    const unsigned addressBytes = (type == 2 || type == 6 || type == 8)   ? 3
                                  : (type == 3 || type == 7 || type == 4) ? 4
                                                                          : 2;
    const unsigned count = addressBytes + static_cast<unsigned>(data.size()) + 1;
    unsigned sum = count;
    std::string line = "S" + std::to_string(type) + HexPair(count);
    for (unsigned i = addressBytes; i-- > 0;) {
        const unsigned byte = (address >> (8 * i)) & 0xFF;
        line += HexPair(byte);
        sum += byte;
    }
    for (uint8_t b : data) {
        line += HexPair(b);
        sum += b;
    }
    return line + HexPair(~sum);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Bytes Count(size_t n, uint8_t from = 1) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(from + i);
    return bytes;
}

enum class Reader { Hex, SRecord, Binary };

struct Placed {
    uint32_t address;
    Bytes bytes;
};

struct FileCase {
    const char* name;
    Reader reader;
    std::string content;
    int code;
    int line;
    uint32_t start;
    uint32_t end;
    std::vector<Placed> stored;  // the bytes expected in the image, all else stays 0xFF
};

const std::string kEnd = ":00000001FF";
const std::string kBase0 = Hex(4, 0, {0, 0});

std::vector<FileCase> Cases() {
    std::string crcChecksum = Hex(0, 0x20, {1, 2, 3});
    crcChecksum.back() = crcChecksum.back() == '0' ? '1' : '0';
    std::string shortLine = Hex(0, 0x40, Count(4));
    shortLine.resize(shortLine.size() - 2);
    std::string sBadSum = SRec(1, 0x40, Count(4));
    sBadSum.back() = sBadSum.back() == '0' ? '1' : '0';

    return {
        // Intel HEX.
        {"HexGoodThenBadChecksum",
         Reader::Hex,
         Lines({Hex(4, 0, {0, 1}), Hex(0, 0x10, {1, 2, 3}), crcChecksum, kEnd}),
         KLDR_ERR_CHECKSUM,
         3,
         0x10010,
         0x10012,
         {{0x10010, {1, 2, 3}}}},
        {"HexNonHexDigit",
         Reader::Hex,
         Lines({":0300000001G203F7", kEnd}),
         KLDR_ERR_SYNTAX,
         1,
         0,
         0,
         {}},
        {"HexMissingColon",
         Reader::Hex,
         Lines({Hex(0, 0, {9}), Hex(0, 1, {8}).substr(1), kEnd}),
         KLDR_ERR_SYNTAX,
         2,
         0,
         0,
         {{0, {9}}}},
        {"HexLeadingBlank",
         Reader::Hex,
         Lines({" " + Hex(0, 0, {9})}),
         KLDR_ERR_SYNTAX,
         1,
         0,
         0,
         {}},
        {"HexShortLine",
         Reader::Hex,
         Lines({Hex(0, 0, {7}), shortLine}),
         KLDR_ERR_LENGTH,
         2,
         0,
         0,
         {{0, {7}}}},
        {"HexCharactersAfterChecksum",
         Reader::Hex,
         Lines({Hex(0, 0x40, Count(4)) + "00"}),
         KLDR_ERR_LENGTH,
         1,
         0,
         0,
         {}},
        {"HexHeaderOnly", Reader::Hex, Lines({":0000"}), KLDR_ERR_LENGTH, 1, 0, 0, {}},
        {"HexUnknownType",
         Reader::Hex,
         Lines({Hex(0, 5, {1}), Hex(6, 0, {1, 2})}),
         KLDR_ERR_RECORD_TYPE,
         2,
         5,
         5,
         {{5, {1}}}},
        {"HexSegmentBaseOfOneByte",
         Reader::Hex,
         Lines({Hex(2, 0, {0x10})}),
         KLDR_ERR_LENGTH,
         1,
         0,
         0,
         {}},
        {"HexLinearBaseAtImageEnd",
         Reader::Hex,
         Lines({Hex(4, 0, {0x00, 0x0F}), Hex(0, 0xFFFF, {0xEE}), Hex(4, 0, {0x00, 0x10}),
                Hex(0, 0, {0xAA})}),
         KLDR_ERR_ADDRESS,
         4,
         0xFFFFF,
         0xFFFFF,
         {{0xFFFFF, {0xEE}}}},
        {"HexRecordCrossingImageEnd",
         Reader::Hex,
         Lines({Hex(4, 0, {0x00, 0x0F}), Hex(0, 0xFFF8, Count(16))}),
         KLDR_ERR_ADDRESS,
         2,
         0,
         0,
         {}},
        {"HexHighestLinearBase",
         Reader::Hex,
         Lines({Hex(4, 0, {0xFF, 0xFF}), Hex(0, 0xFFFF, {1, 2})}),
         KLDR_ERR_ADDRESS,
         2,
         0,
         0,
         {}},
        {"HexSegmentBeyondImage",
         Reader::Hex,
         Lines({Hex(2, 0, {0xFF, 0xFF}), Hex(0, 0x000F, {0x5A}), Hex(0, 0x0010, {0x5B})}),
         KLDR_ERR_ADDRESS,
         3,
         0xFFFFF,
         0xFFFFF,
         {{0xFFFFF, {0x5A}}}},
        {"HexSegmentOffsetWrapsInsideSegment",
         Reader::Hex,
         Lines({Hex(2, 0, {0x01, 0x00}), Hex(0, 0xFFFC, Count(8)), kEnd}),
         KLDR_OK,
         0,
         0x1000,
         0x10FFF,
         {{0x10FFC, {1, 2, 3, 4}}, {0x1000, {5, 6, 7, 8}}}},
        // The wrapped part would fit but the first part does not: nothing of it is stored.
        {"HexSegmentWrapBeyondImage",
         Reader::Hex,
         Lines({Hex(2, 0, {0xFF, 0xF0}), Hex(0, 0xFFFC, Count(8))}),
         KLDR_ERR_ADDRESS,
         2,
         0,
         0,
         {}},
        {"HexLinesAfterEndNotRead",
         Reader::Hex,
         Lines({Hex(0, 0x30, {1}), kEnd, "garbage"}),
         KLDR_OK,
         0,
         0x30,
         0x30,
         {{0x30, {1}}}},
        {"HexNoEndRecord",
         Reader::Hex,
         Lines({Hex(0, 0x30, {1, 2})}),
         KLDR_OK,
         0,
         0x30,
         0x31,
         {{0x30, {1, 2}}}},
        {"HexEmptyFile", Reader::Hex, "", KLDR_ERR_EMPTY, 0, 0, 0, {}},
        {"HexOnlyEndRecord", Reader::Hex, Lines({kEnd}), KLDR_ERR_EMPTY, 0, 0, 0, {}},
        {"HexOnlyEmptyDataRecord",
         Reader::Hex,
         Lines({Hex(0, 0x100, {}), kEnd}),
         KLDR_ERR_EMPTY,
         0,
         0,
         0,
         {}},
        {"HexLineTooLong",
         Reader::Hex,
         Lines({Hex(0, 0, {3}), ":" + std::string(1100, '0')}),
         KLDR_ERR_LENGTH,
         2,
         0,
         0,
         {{0, {3}}}},
        {"HexStartAddressesIgnored",
         Reader::Hex,
         Lines({Hex(3, 0, {0, 0, 0x12, 0x34}), Hex(5, 0, {0, 0, 0, 0x10}), Hex(0, 0x200, {4, 5}),
                kEnd}),
         KLDR_OK,
         0,
         0x200,
         0x201,
         {{0x200, {4, 5}}}},
        // CR LF and LF, blanks after a record, empty lines (counted), lower case digits.
        {"HexLineEndsAndBlankLines",
         Reader::Hex,
         Hex(0, 0x10, {0xAB}) + "\r\n\r\n" + Lower(Hex(0, 0x11, {0xCD})) + " \t\n\n" +
             Hex(0, 0x12, {0xEF}) + "\r\n" + Hex(0x0B, 0, {}) + "\n",
         KLDR_ERR_RECORD_TYPE,
         6,
         0x10,
         0x12,
         {{0x10, {0xAB, 0xCD, 0xEF}}}},
        {"HexLastLineWithoutLineEnd",
         Reader::Hex,
         Hex(0, 0x7, {1, 2}),
         KLDR_OK,
         0,
         7,
         8,
         {{7, {1, 2}}}},
        {"HexOutOfOrderRecords",
         Reader::Hex,
         Lines({Hex(0, 0x900, {1}), Hex(0, 0x100, {2}), Hex(0, 0x500, {3})}),
         KLDR_OK,
         0,
         0x100,
         0x900,
         {{0x100, {2}}, {0x500, {3}}, {0x900, {1}}}},
        {"HexLaterRecordOverwrites",
         Reader::Hex,
         Lines({Hex(0, 0x10, {1, 2, 3}), Hex(0, 0x11, {9})}),
         KLDR_OK,
         0,
         0x10,
         0x12,
         {{0x10, {1, 9, 3}}}},

        // Motorola S-records.
        {"SAllRecordKinds",
         Reader::SRecord,
         Lines({SRec(0, 0, {'h', 'd', 'r'}), SRec(1, 0x0100, {1, 2}), SRec(2, 0x012345, {3}),
                SRec(3, 0x000ABCDE, {4, 5}), SRec(5, 3, {}), SRec(9, 0, {})}),
         KLDR_OK,
         0,
         0x100,
         0xABCDF,
         {{0x100, {1, 2}}, {0x12345, {3}}, {0xABCDE, {4, 5}}}},
        {"SCountOfLargeFiles",
         Reader::SRecord,
         Lines({SRec(1, 0x10, {7}), SRec(6, 70000, {})}),
         KLDR_OK,
         0,
         0x10,
         0x10,
         {{0x10, {7}}}},
        {"SReservedTypeFour",
         Reader::SRecord,
         Lines({SRec(1, 0, {1}), SRec(4, 0, {1})}),
         KLDR_ERR_RECORD_TYPE,
         2,
         0,
         0,
         {{0, {1}}}},
        {"SBadChecksum",
         Reader::SRecord,
         Lines({SRec(1, 0x20, {1}), sBadSum}),
         KLDR_ERR_CHECKSUM,
         2,
         0x20,
         0x20,
         {{0x20, {1}}}},
        {"SCountBelowAddress",
         Reader::SRecord,
         Lines({"S1020000FD"}),
         KLDR_ERR_LENGTH,
         1,
         0,
         0,
         {}},
        {"SShortLine",
         Reader::SRecord,
         Lines({SRec(1, 0x20, {1, 2, 3}).substr(0, 10)}),
         KLDR_ERR_LENGTH,
         1,
         0,
         0,
         {}},
        {"SMarkOnly", Reader::SRecord, Lines({"S1"}), KLDR_ERR_LENGTH, 1, 0, 0, {}},
        {"SDataBeyondImage",
         Reader::SRecord,
         Lines({SRec(3, 0x000FFFFF, {1}), SRec(3, 0x000FFFFE, {1, 2, 3})}),
         KLDR_ERR_ADDRESS,
         2,
         0xFFFFF,
         0xFFFFF,
         {{0xFFFFF, {1}}}},
        {"SFarAddress",
         Reader::SRecord,
         Lines({SRec(3, 0xFFFFFFFF, {1})}),
         KLDR_ERR_ADDRESS,
         1,
         0,
         0,
         {}},
        {"SLowerCaseMark",
         Reader::SRecord,
         Lines({Lower(SRec(1, 0, {1}))}),
         KLDR_ERR_SYNTAX,
         1,
         0,
         0,
         {}},
        {"SLowerCaseDigits",
         Reader::SRecord,
         Lines({"S" + Lower(SRec(1, 0x0A, {0xBC}).substr(1))}),
         KLDR_OK,
         0,
         0x0A,
         0x0A,
         {{0x0A, {0xBC}}}},
        {"STypeNotDigit", Reader::SRecord, Lines({"SX030000FC"}), KLDR_ERR_SYNTAX, 1, 0, 0, {}},
        {"SNonHexDigit", Reader::SRecord, Lines({"S1040000Z1FA"}), KLDR_ERR_SYNTAX, 1, 0, 0, {}},
        {"SLinesAfterEndNotRead",
         Reader::SRecord,
         Lines({SRec(2, 0x10000, {6}), SRec(8, 0, {}), "junk"}),
         KLDR_OK,
         0,
         0x10000,
         0x10000,
         {{0x10000, {6}}}},
        {"SHeaderAndEndOnly",
         Reader::SRecord,
         Lines({SRec(0, 0, {'x'}), SRec(9, 0, {})}),
         KLDR_ERR_EMPTY,
         0,
         0,
         0,
         {}},
        {"SCrLf",
         Reader::SRecord,
         SRec(1, 0x33, {1}) + "\r\n" + SRec(7, 0, {}) + "\r\n",
         KLDR_OK,
         0,
         0x33,
         0x33,
         {{0x33, {1}}}},
    };
}

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class LoaderFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoaderFiles, CodeLineAndStoredBytes) {
    const FileCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.File("input");
    WriteFile(path, c.content);

    GuardedImage image;
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    uint32_t start = 0xDEADBEEF;
    uint32_t end = 0xDEADBEEF;
    int result = 0;
    switch (c.reader) {
        case Reader::Hex:
            result = DoOpenFile_HEX_Routine(path.c_str(), image.data(), &start, &end);
            break;
        case Reader::SRecord:
            result = DoOpenFile_S19_Routine(path.c_str(), image.data(), &start, &end);
            break;
        case Reader::Binary:
            start = 0;
            result = DoOpenFile_BIN_Routine(path.c_str(), image.data(), &end);
            break;
    }
    EXPECT_EQ(KLDR_CODE(result), c.code);
    EXPECT_EQ(KLDR_LINE(result), c.line);
    EXPECT_EQ(result, c.code | (c.line << 8));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_TRUE(image.GuardsIntact());

    std::vector<uint8_t> expected(kImage, 0xFF);
    for (const auto& placed : c.stored) {
        std::copy(placed.bytes.begin(), placed.bytes.end(), expected.begin() + placed.address);
    }
    const std::vector<uint8_t> actual = image.Image();
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == actual.end())
        << "first difference at 0x" << std::hex << (mismatch.first - actual.begin());
}

INSTANTIATE_TEST_SUITE_P(Loader, LoaderFiles, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Binary files by size.
struct BinaryCase {
    const char* name;
    size_t size;
    int code;
    uint32_t end;
    bool stored;
};

TEST(LoaderBinaryFiles, SizesUpToTheImage) {
    const BinaryCase cases[] = {
        {"one byte", 1, KLDR_OK, 0, true},
        {"exactly the image", kImage, KLDR_OK, kImage - 1, true},
        {"one byte over the image", kImage + 1, KLDR_ERR_TOO_LARGE, 0, false},
        {"twice the image", 2 * kImage, KLDR_ERR_TOO_LARGE, 0, false},
        {"empty", 0, KLDR_ERR_EMPTY, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.File("data.bin");
        const Bytes data = RandomBytes(c.size, static_cast<uint32_t>(c.size));
        WriteBytes(path, data);
        GuardedImage image;
        InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
        uint32_t end = 0xDEADBEEF;
        EXPECT_EQ(DoOpenFile_BIN_Routine(path.c_str(), image.data(), &end), c.code);
        EXPECT_EQ(end, c.end);
        EXPECT_TRUE(image.GuardsIntact());
        std::vector<uint8_t> expected(kImage, 0xFF);
        if (c.stored) std::copy(data.begin(), data.end(), expected.begin());
        EXPECT_TRUE(image.Image() == expected);
    }
}

// Files that cannot be read and null arguments, for all three readers.
TEST(LoaderUnreadable, OpenFailuresAndNullArguments) {
    ScratchDir dir;
    const std::string missing = dir.File("does-not-exist.hex");
    const std::string folder = dir.Path().string();
    GuardedImage image;
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    const std::vector<uint8_t> before = image.Image();

    struct Case {
        std::string path;
        int code;
    };
    // Only regular files are read: a folder or a device is refused before anything is read.
    const Case cases[] = {
        {missing, KLDR_ERR_OPEN},
        {folder, KLDR_ERR_NOT_REGULAR},
        {"/dev/null", KLDR_ERR_NOT_REGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const char* path = c.path.c_str();
        uint32_t start = 7;
        uint32_t end = 7;
        EXPECT_EQ(KLDR_CODE(DoOpenFile_HEX_Routine(path, image.data(), &start, &end)), c.code);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u);
        EXPECT_EQ(KLDR_CODE(DoOpenFile_S19_Routine(path, image.data(), &start, &end)), c.code);
        end = 7;
        EXPECT_EQ(DoOpenFile_BIN_Routine(path, image.data(), &end), c.code);
        EXPECT_EQ(end, 0u);
    }

    const std::string good = dir.File("good.hex");
    WriteFile(good, Lines({Hex(0, 0, {1})}));
    const char* name = good.c_str();
    uint8_t* buffer = image.data();
    uint32_t start = 0;
    uint32_t end = 0;
    EXPECT_EQ(DoOpenFile_HEX_Routine(nullptr, buffer, &start, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_HEX_Routine(name, nullptr, &start, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_HEX_Routine(name, buffer, nullptr, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_HEX_Routine(name, buffer, &start, nullptr), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_S19_Routine(nullptr, buffer, &start, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_S19_Routine(name, nullptr, &start, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_S19_Routine(name, buffer, nullptr, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_S19_Routine(name, buffer, &start, nullptr), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_BIN_Routine(nullptr, buffer, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_BIN_Routine(name, nullptr, &end), KLDR_ERR_ARGUMENT);
    EXPECT_EQ(DoOpenFile_BIN_Routine(name, buffer, nullptr), KLDR_ERR_ARGUMENT);
    EXPECT_TRUE(image.Image() == before);
    EXPECT_TRUE(image.GuardsIntact());
}

// A pipe without a writer would hold an ordinary open (and the window with it) for ever.
TEST(LoaderUnreadable, PipeIsRefusedAtOnce) {
    ScratchDir dir;
    const Fifo fifo(dir.File("pipe.hex"));
    ASSERT_TRUE(fifo.Ok());
    GuardedImage image;
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    const std::vector<uint8_t> before = image.Image();
    int results[3] = {-1, -1, -1};
    const bool returned = ReturnsWithin(std::chrono::seconds(5), fifo, [&] {
        uint32_t start = 0;
        uint32_t end = 0;
        results[0] = DoOpenFile_HEX_Routine(fifo.Path().c_str(), image.data(), &start, &end);
        results[1] = DoOpenFile_S19_Routine(fifo.Path().c_str(), image.data(), &start, &end);
        results[2] = DoOpenFile_BIN_Routine(fifo.Path().c_str(), image.data(), &end);
    });
    ASSERT_TRUE(returned) << "a reader waited on the pipe";
    for (const int result : results) EXPECT_EQ(result, KLDR_ERR_NOT_REGULAR);
    EXPECT_TRUE(image.Image() == before);
}

}  // namespace
}  // namespace kelvor::testing::loader

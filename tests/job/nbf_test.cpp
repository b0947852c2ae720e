// Si4010 NBF files: the record and text parsers over the image and the job record, and the
// Load flow through faked dialogs, log and hex viewer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "job/ImageView.h"
#include "job/NbfFile.h"
#include "loader/KelvorLDR.h"
#include "loader/LoaderTestSupport.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace kelvor::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using job::NbfEndRule;

// The mask keeps the low byte, so callers may pass a whole 16-bit address, or 0x100 from the
// checksum step, and still get two digits. The buffer holds those two digits and the terminator.
std::string Pair(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// An NBF record with a correct checksum.
std::string Record(uint8_t type, uint16_t address, const Bytes& data) {
    // The sum runs over count, both address bytes, type and data. Its negative goes last, so that
    // the record's bytes add up to 0 modulo 256. For {1, 2, 3} at 0x10 the sum is 0x19 and the
    // checksum 0xE7, giving ":03001000010203E7".
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    // The count field has two digits, so data must not be longer than 255 bytes.
    std::string line = ":" + Pair(static_cast<unsigned>(data.size())) + Pair(address >> 8u) +
                       Pair(address) + Pair(type);
    for (uint8_t b : data) {
        line += Pair(b);
        sum += b;
    }
    // When the low byte of the sum is 0 this passes 0x100, which Pair cuts to "00".
    return line + Pair(0x100u - (sum & 0xFFu));
}

// Data records of 16 bytes from offset 0.
std::vector<std::string> Records(const Bytes& data) {
    std::vector<std::string> lines;
    // The last record may be shorter: 100 bytes give six records of 16 and one of 4 at offset 96.
    // Empty data gives no records.
    for (size_t at = 0; at < data.size(); at += 16) {
        const size_t n = std::min<size_t>(16, data.size() - at);
        lines.push_back(Record(
            0, static_cast<uint16_t>(at),
            Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n))));
    }
    return lines;
}

// Each line gets the ending, the last one too; a test that needs an unfinished last line appends
// it afterwards.
std::string Text(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const auto& l : lines) text += l + end;
    return text;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The standard fixes the sequence of mt19937 for a given seed, so the same seed gives the same
// bytes on each run and platform.
Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Bitwise CRC-16/CCITT-FALSE and the byte sum, for expected values.
uint16_t Crc(const uint8_t* bytes, size_t n) {
    // For no bytes at all this returns the start value 0xFFFF, whereas a load reports 0 for an
    // empty image. Tests with empty images therefore expect a literal 0.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            // The shift is done in a wider int; the cast drops the bit that leaves the 16-bit
            // register.
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}
uint16_t Sum16(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    // The sum is cut to 16 bits, matching the width of the NbfAcc entries it is compared with.
    return static_cast<uint16_t>(sum);
}

// ---------------------------------------------------------------------------------------
TEST(NbfHexPair, CharactersAsDigitsWithoutCheck) {
    struct Case {
        char high, low;
        uint8_t value;
    };
    // Each character becomes a number without a range check and the pair is high * 16 + low, cut
    // to 8 bits. 'G' counts as 16, so 256 becomes 0. Upper and lower case letters count alike, 'Z'
    // and 'z' both as 35. The 0xE9 row is (233 - 48) * 16 = 2960, which leaves 144.
    const Case cases[] = {
        {'0', '0', 0x00},
        {'F', 'F', 0xFF},
        {'a', 'b', 0xAB},
        {'9', 'c', 0x9C},
        {'G', '0', 0x00},                     // 16 * 16
        {'Z', 'z', 83},                       // (35 * 16 + 35) mod 256
        {' ', '0', 0x00},                     // (-16) * 16
        {'/', '1', 241},                      // -15 mod 256
        {'0', ':', 10},                       // ':' is '0' + 10
        {static_cast<char>(0xE9), '0', 144},  // codes above 127 count unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(job::HexPairToByte(c.high, c.low), c.value) << c.high << c.low;
    }
}

// ---------------------------------------------------------------------------------------
struct RecordCase {
    // The section counts from 0, so "[File 1]" is section 0. storedAt is an address in the whole
    // image, that is section * 5120 plus the record's own address.
    const char* name;
    std::string line;
    uint8_t image;  // section
    int code;
    uint32_t storedAt;
    Bytes stored;
    std::array<uint16_t, 4> sizes;  // NbfSize afterwards, from {7, 7, 7, 7}
};

// Swaps the last digit for a different one. Count, address, type and data stay valid, so the
// checksum is the only thing that can be objected to.
std::string WithBadSum(std::string line) {
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

// Code 0 is accepted, 1 lacks the ':', 2 is too short, 4 has a wrong checksum, 5 an unsupported
// type, 6 a destination above 0xFFFF and 7 data past the slot. The size becomes address plus
// length of a stored record. Code 4 still stores data and size. The slot limit is exact: 5100 + 20
// = 5120 fits, 5101 + 20 does not. Address 0xC400 in section 3 gives 50176 + 15360 = 0x10000,
// reported as 6 although it also leaves the slot.
const std::vector<RecordCase>& RecordCases() {
    static const std::vector<RecordCase> cases = {
        {"data in slot 1", Record(0, 0x10, {1, 2, 3}), 0, 0, 0x10, {1, 2, 3}, {0x13, 7, 7, 7}},
        {"data in slot 3",
         Record(0, 0x10, {1, 2, 3}),
         2,
         0,
         10240 + 0x10,
         {1, 2, 3},
         {7, 7, 0x13, 7}},
        {"lower case digits",
         ":02000500abcd" + Pair(0x100 - ((2 + 5 + 0xAB + 0xCD) & 0xFF)),
         1,
         0,
         5120 + 5,
         {0xAB, 0xCD},
         {7, 7, 7, 7}},
        {"end of file record", ":00000001FF", 0, 0, 0, {}, {7, 7, 7, 7}},
        {"start segment record", Record(3, 0, {0, 0, 0, 0}), 0, 0, 0, {}, {7, 7, 7, 7}},
        {"start linear record", Record(5, 0, {0, 0, 0, 0}), 0, 0, 0, {}, {7, 7, 7, 7}},
        {"extended segment address", Record(2, 0, {0x10, 0}), 0, 5, 0, {}, {7, 7, 7, 7}},
        {"extended linear address", Record(4, 0, {0, 1}), 0, 5, 0, {}, {7, 7, 7, 7}},
        {"type 6", Record(6, 0, {1}), 0, 5, 0, {}, {7, 7, 7, 7}},
        {"bad checksum keeps data",
         WithBadSum(Record(0, 0x20, {9, 8})),
         1,
         4,
         5120 + 0x20,
         {9, 8},
         {7, 0x22, 7, 7}},
        {"empty data record sets size", Record(0, 0x30, {}), 3, 0, 0, {}, {7, 7, 7, 0x30}},
        {"data ends at the slot end",
         Record(0, 5100, Bytes(20, 0x5A)),
         0,
         0,
         5100,
         Bytes(20, 0x5A),
         {5120, 7, 7, 7}},
        {"data past the slot end", Record(0, 5101, Bytes(20, 0x5A)), 0, 7, 0, {}, {7, 7, 7, 7}},
        {"address past the slot", Record(0, 0x2000, {1}), 1, 7, 0, {}, {7, 7, 7, 7}},
        {"destination beyond 0xFFFF", Record(0, 0xC400, {1}), 3, 6, 0, {}, {7, 7, 7, 7}},
        {"not a record", "01020304", 0, 1, 0, {}, {7, 7, 7, 7}},
        {"header cut short", ":0300", 0, 2, 0, {}, {7, 7, 7, 7}},
        {"data cut short", Record(0, 0x10, {1, 2, 3}).substr(0, 13), 0, 2, 0, {}, {7, 7, 7, 7}},
        {"checksum missing", Record(0, 0x10, {1, 2, 3}).substr(0, 15), 0, 2, 0, {}, {7, 7, 7, 7}},
    };
    return cases;
}

TEST(NbfRecord, CodesStoredBytesAndSizes) {
    for (const auto& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        // The image is about a megabyte, so it lives on the heap and not on the test's stack.
        auto image = std::make_unique<job::ImageBuffer>();
        // 0xEE occurs in none of the stored data, so a write to a wrong place cannot go unnoticed.
        image->fill(0xEE);
        job::JobSettings settings;
        // 7 stands for "not touched": a refused record must leave its own entry at 7, and an
        // accepted one must leave the other three.
        settings.NbfSize = {7, 7, 7, 7};
        // The section carries both the index for NbfSize and the image address where its slot
        // starts, for example 2 and 10240.
        const job::NbfSection section{c.image, c.image * job::kNbfSlotSize};
        EXPECT_EQ(job::ParseNbfRecord(c.line, section, *image, settings), c.code);
        EXPECT_EQ(settings.NbfSize, c.sizes);
        auto expected = std::make_unique<job::ImageBuffer>();
        expected->fill(0xEE);
        // For rows without stored bytes this copies nothing, so the image must come out exactly as
        // it was filled.
        std::copy(c.stored.begin(), c.stored.end(), expected->begin() + c.storedAt);
        EXPECT_TRUE(*image == *expected);
    }
}

// ---------------------------------------------------------------------------------------
struct TextCase {
    // declared is the number as parsed from the text, count the one used after bounding it to
    // 1..4. fileEnd is the last address of the last slot in use, so n slots give n * 5120 - 1.
    const char* name;
    std::string text;
    NbfEndRule rule;
    uint8_t declared;
    uint8_t count;
    uint32_t fileEnd;
    std::array<uint16_t, 4> sizes;
    std::vector<std::pair<uint32_t, int>> errors;  // line, code
};

// Different lengths and seeds make swapped images show up in both the sizes and the bytes.
const Bytes kData1 = RandomBytes(100, 1);
const Bytes kData2 = RandomBytes(50, 2);

// The rule matters when the last marker and the count disagree: with only file 1 of 2 present,
// LastMarker ends at 5119 and Count at 10239. A count outside 1..4 ends at the bounded count under
// either rule. Digits accumulate across "Files=" lines, so "1" and then "2" make 12, and "1A" is
// 10 + 17 = 27. The size follows the last data record, not the highest one: 0x100 and then 0x10
// leave 0x11.
std::vector<TextCase> TextCases() {
    const auto twoFiles =
        Join({{"Files=2", "[File 1]"}, Records(kData1), {"[File 2]"}, Records(kData2)});
    const auto fileOneOnly = Join({{"Files=2", "[File 1]"}, Records(kData1)});
    const std::vector<std::string> badLines = {"Files=2",
                                               "",
                                               "[File 1]",
                                               WithBadSum(Record(0, 0, {1})),
                                               "",
                                               Record(4, 0, {0, 1}),
                                               "[File 2]",
                                               Record(0, 0x1400, {1}),
                                               Record(0, 4, {2})};
    return {
        {"two files", Text(twoFiles), NbfEndRule::LastMarker, 2, 2, 10239, {100, 50, 0, 0}, {}},
        {"two files, LF only",
         Text(twoFiles, "\n"),
         NbfEndRule::LastMarker,
         2,
         2,
         10239,
         {100, 50, 0, 0},
         {}},
        {"last line without line end",
         Text(Join({{"Files=1", "[File 1]"}, Records(kData2)})) + Record(0, 50, {1}),
         NbfEndRule::LastMarker,
         1,
         1,
         5119,
         {51, 0, 0, 0},
         {}},
        {"only file 1, end from the last marker",
         Text(fileOneOnly),
         NbfEndRule::LastMarker,
         2,
         2,
         5119,
         {100, 0, 0, 0},
         {}},
        {"only file 1, end from the count",
         Text(fileOneOnly),
         NbfEndRule::Count,
         2,
         2,
         10239,
         {100, 0, 0, 0},
         {}},
        {"records out of order",
         Text({"Files=1", "[File 1]", Record(0, 0x100, {1, 2}), Record(0, 0x10, {3})}),
         NbfEndRule::LastMarker,
         1,
         1,
         5119,
         {0x11, 0, 0, 0},
         {}},
        // Every line counts, empty ones too; reading goes on after a bad line.
        {"bad lines are numbered",
         Text(badLines),
         NbfEndRule::LastMarker,
         2,
         2,
         10239,
         {1, 5, 0, 0},
         {{4, 4}, {6, 5}, {8, 7}}},
        {"bad lines are numbered, LF only",
         Text(badLines, "\n"),
         NbfEndRule::LastMarker,
         2,
         2,
         10239,
         {1, 5, 0, 0},
         {{4, 4}, {6, 5}, {8, 7}}},
        {"markers are exact and case-sensitive",
         Text({"Files=2", "[File 2]", "[file 1]", " [File 1]", "[File 1] ", "[File 5]",
               Record(0, 0, {1, 2})}),
         NbfEndRule::LastMarker,
         2,
         2,
         10239,
         {0, 2, 0, 0},
         {}},
        {"other lines are ignored",
         Text({"; made by hand", "files=3", "Files=1", "[File 1]", "Size=12", Record(0, 0, {1})}),
         NbfEndRule::LastMarker,
         1,
         1,
         5119,
         {1, 0, 0, 0},
         {}},
        // Counts outside 1..4.
        {"count above 4 is taken as 4",
         Text({"Files=9", "[File 1]", Record(0, 0, {1}), "[File 4]", Record(0, 0, {1, 2})}),
         NbfEndRule::LastMarker,
         9,
         4,
         20479,
         {1, 0, 0, 2},
         {}},
        {"second Files line continues the number",
         Text({"Files=1", "Files=2", "[File 1]", "[File 2]"}),
         NbfEndRule::LastMarker,
         12,
         4,
         20479,
         {0, 0, 0, 0},
         {}},
        {"count in 8-bit arithmetic",
         Text({"Files=300", "[File 2]"}),
         NbfEndRule::Count,
         44,
         4,
         20479,
         {0, 0, 0, 0},
         {}},
        {"non-digits count as digits",
         Text({"Files=1A", "[File 1]"}),
         NbfEndRule::Count,
         27,
         4,
         20479,
         {0, 0, 0, 0},
         {}},
        {"count 0 takes the highest section",
         Text({"Files=0", "[File 3]", Record(0, 0, {1}), "[File 2]", Record(0, 0, {1, 2})}),
         NbfEndRule::LastMarker,
         0,
         3,
         15359,
         {0, 2, 1, 0},
         {}},
        {"no Files line, end from the count",
         Text({"[File 1]", Record(0, 0, {5})}),
         NbfEndRule::Count,
         0,
         1,
         5119,
         {1, 0, 0, 0},
         {}},
        {"no Files line and no section",
         Text({Record(0, 0, {5, 6})}),
         NbfEndRule::LastMarker,
         0,
         1,
         5119,
         {2, 0, 0, 0},
         {}},
        {"empty text", "", NbfEndRule::Count, 0, 1, 5119, {0, 0, 0, 0}, {}},
    };
}

// GoogleTest finds this overload by the type of its argument and uses it to print the parameter,
// in place of a dump of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class NbfText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NbfText, CountSizesEndAndErrors) {
    const TextCase& c = GetParam();
    auto image = std::make_unique<job::ImageBuffer>();
    image->fill(0);
    job::JobSettings settings;
    // Slots without data must end at 0, so leftovers from a previous file have to be cleared by
    // the parser itself.
    settings.NbfSize = {9, 9, 9, 9};  // from an earlier file
    settings.FileStart = 77;
    const job::NbfReadResult result = job::ParseNbfText(c.text, c.rule, *image, settings);
    EXPECT_TRUE(result.Read);
    EXPECT_EQ(result.DeclaredCount, c.declared);
    EXPECT_EQ(result.Count, c.count);
    // For these files ReservedPages carries the number of images, after bounding.
    EXPECT_EQ(settings.ReservedPages, c.count);
    EXPECT_EQ(settings.FileStart, 0u);
    EXPECT_EQ(settings.FileEnd, c.fileEnd);
    EXPECT_EQ(settings.NbfSize, c.sizes);
    std::vector<std::pair<uint32_t, int>> errors;
    // Line and code are copied into plain pairs, so that the whole list can be compared at once,
    // order and length included.
    for (const auto& e : result.LineErrors) errors.emplace_back(e.Line, e.Code);
    EXPECT_EQ(errors, c.errors);
}

// Test names may hold only letters, digits and underscores, and must be unique. "two files, LF
// only" becomes "two_files__LF_only", so two case names must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Nbf, NbfText, ::testing::ValuesIn(TextCases()), [](const auto& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
});

TEST(NbfText, ImagesLandInTheirSlots) {
    auto image = std::make_unique<job::ImageBuffer>();
    image->fill(0);
    job::JobSettings settings;
    const std::string text =
        Text(Join({{"Files=2", "[File 1]"}, Records(kData1), {"[File 2]"}, Records(kData2)}));
    (void)job::ParseNbfText(text, NbfEndRule::LastMarker, *image, settings);
    auto expected = std::make_unique<job::ImageBuffer>();
    expected->fill(0);
    std::copy(kData1.begin(), kData1.end(), expected->begin());
    // The second image starts at its slot, not right behind the first, so bytes 100 to 5119 stay
    // 0.
    std::copy(kData2.begin(), kData2.end(), expected->begin() + 5120);
    EXPECT_TRUE(*image == *expected);
}

// ---------------------------------------------------------------------------------------
class TempFiles {
  public:
    // Each object gets a folder with a random name, which keeps tests running at the same time out
    // of each other's files.
    TempFiles() {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() / ("kelvor-nbf-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
    }
    ~TempFiles() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, so cleaning up cannot throw
        // out of the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps "\r\n" and "\n" exactly as given. The unnamed stream is destroyed at
        // the end of this statement, so the file is written and closed before its path is handed
        // out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Creates nothing, so it also serves for files that must be missing. An empty name gives the
    // folder itself.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  private:
    std::filesystem::path dir_;
};

TEST(NbfFileRead, FileGivesWhatItsTextGives) {
    TempFiles files;
    const std::string text =
        Text(Join({{"Files=2", "", "[File 1]"},
                   Records(kData1),
                   {WithBadSum(Record(0, 90, Bytes(kData1.begin() + 90, kData1.end())))},
                   {"[File 2]"},
                   Records(kData2)}));
    // A record line longer than the line limit is read by its first characters.
    const std::string longLine = Record(0, 0x200, {0x42}) + std::string(3000, 'Z');
    // If the cut-off rest of the long line were taken as further lines, file and text would no
    // longer agree.
    const std::string all = text + longLine + "\r\n";
    const std::string path = files.Write("two.nbf", all);

    auto fromFile = std::make_unique<job::ImageBuffer>();
    auto fromText = std::make_unique<job::ImageBuffer>();
    fromFile->fill(0);
    fromText->fill(0);
    job::JobSettings a;
    job::JobSettings b;
    const auto fileResult = job::ParseNbfFile(path, NbfEndRule::LastMarker, *fromFile, a);
    const auto textResult = job::ParseNbfText(all, NbfEndRule::LastMarker, *fromText, b);
    ASSERT_TRUE(fileResult.Read);
    EXPECT_TRUE(*fromFile == *fromText);
    EXPECT_EQ(a.NbfSize, b.NbfSize);
    EXPECT_EQ(a.NbfSize, (std::array<uint16_t, 4>{100, 0x201, 0, 0}));
    EXPECT_EQ((*fromFile)[5120 + 0x200], 0x42);
    EXPECT_EQ(a.FileEnd, b.FileEnd);
    ASSERT_EQ(fileResult.LineErrors.size(), 1u);
    EXPECT_EQ(fileResult.LineErrors[0].Line, 11u);
    EXPECT_EQ(fileResult.LineErrors[0].Code, job::kNbfChecksum);
}

TEST(NbfFileRead, UnreadableFileChangesNoJobField) {
    TempFiles files;
    // The first path does not exist and the second is the folder itself; both must give Read ==
    // false without touching sizes, count, end or image.
    for (const std::string& path : {files.Path("missing.nbf"), files.Path("")}) {
        SCOPED_TRACE(path);
        auto image = std::make_unique<job::ImageBuffer>();
        image->fill(0);
        job::JobSettings settings;
        settings.NbfSize = {1, 2, 3, 4};
        settings.ReservedPages = 3;
        settings.FileEnd = 15359;
        const auto result = job::ParseNbfFile(path, NbfEndRule::LastMarker, *image, settings);
        EXPECT_FALSE(result.Read);
        EXPECT_EQ(settings.NbfSize, (std::array<uint16_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(settings.ReservedPages, 3);
        EXPECT_EQ(settings.FileEnd, 15359u);
        EXPECT_TRUE(std::all_of(image->begin(), image->end(), [](uint8_t v) { return v == 0; }));
    }
}

// ---------------------------------------------------------------------------------------
class RecordingView : public job::ImageView {
  public:
    // Both ends are inclusive, so 10240 loaded bytes are recorded as 0 to 10239.
    struct Fill {
        uint32_t first, last;
    };
    // The text is copied into a string, because a string_view need not stay valid after the call.
    void SetFilePath(std::string_view v) override { path = v; }
    void SetImageName(std::string_view v) override { name = v; }
    void SetImageVersion(std::string_view) override {}
    void SetImageDate(std::string_view v) override { date = v; }
    void SetFileLabel(std::string_view v) override { label = v; }
    void FillHexViewer(const job::ImageBuffer&, uint32_t first, uint32_t last,
                       job::HexLayout) override {
        // Each call adds an entry, which lets a test tell one fill from a repeated one or from
        // none.
        fills.push_back({first, last});
    }
    void RefreshHexRows(const job::ImageBuffer&, uint32_t) override {}
    void RefreshHexCell(const job::ImageBuffer&, uint32_t) override {}
    std::string path, name, date, label;
    std::vector<Fill> fills;
};

class NbfLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = std::make_unique<ops::AppContext>();
        ctx->Log = &log;
        ctx->Boxes = &boxes;
        ctx->ImageUi = &view;
        // Family 240 with a selected chip is the state these loads start from.
        ctx->Job.FamilyCode = 240;
        ctx->Job.ChipSelected = true;
        ctx->Job.ChipName = "Si4010xx";
        // Nonzero bytes make it visible whether a load clears the old image or leaves it alone.
        ctx->Image.fill(0xC3);  // a previous image
    }
    // Checks from first to the very end of the image, so remains of a previous image behind the
    // loaded range are found.
    bool ImageIsZeroFrom(uint32_t first) const {
        return std::all_of(ctx->Image.begin() + first, ctx->Image.end(),
                           [](uint8_t v) { return v == 0; });
    }
    TempFiles files;
    FakeLog log;
    FakeDialogs boxes;
    RecordingView view;
    std::unique_ptr<ops::AppContext> ctx;
};

// Hex4 and Hex8 pad to a minimum width but do not cut, so the caller has to mask a value to 16
// bits first.
std::string Hex4(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}
std::string Hex8(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

TEST_F(NbfLoad, TwoFilesAreReportedFileByFile) {
    const std::string text = Text(Join({{"Files=2", "[File 1]"},
                                        Records(kData1),
                                        {"[File 2]"},
                                        Records(kData2),
                                        {":00000001FF"}}));
    // The fake dialog hands out the paths queued here. Queue one before each load that is meant to
    // choose a file.
    boxes.openPaths.push_back(files.Write("Remote Key.nbf", text));
    job::OpenNbfFile(*ctx);

    EXPECT_EQ(boxes.lastFilter, "All NBF Files (*.nbf)|*.nbf");
    const job::JobSettings& j = ctx->Job;
    EXPECT_TRUE(j.ImageLoaded);
    EXPECT_EQ(j.ImageName, "Remote Key.nbf");
    EXPECT_EQ(j.ImagePath, files.Path("Remote Key.nbf"));
    EXPECT_EQ(view.path, j.ImagePath);
    EXPECT_EQ(j.ReservedPages, 2);
    EXPECT_EQ(j.NbfSize, (std::array<uint16_t, 4>{100, 50, 0, 0}));
    // Each image takes 5 KB, so two of them make 10 KB and the last address 10239, although only
    // 150 bytes are filled.
    EXPECT_EQ(j.FlashSizeKB, 10);
    EXPECT_EQ(j.FileStart, 0u);
    EXPECT_EQ(j.FlashStart, 0u);
    EXPECT_EQ(j.RangeStart, 0u);
    EXPECT_EQ(j.FileEnd, 10239u);
    EXPECT_EQ(j.FlashEnd, 10239u);
    EXPECT_EQ(j.RangeEnd, 10239u);

    const uint16_t crc1 = Crc(kData1.data(), kData1.size());
    const uint16_t crc2 = Crc(kData2.data(), kData2.size());
    const uint16_t acc1 = Sum16(kData1.data(), kData1.size());
    const uint16_t acc2 = Sum16(kData2.data(), kData2.size());
    // Slots without an image report 0 in both lists.
    EXPECT_EQ(j.NbfCrc, (std::array<uint16_t, 4>{crc1, crc2, 0, 0}));
    EXPECT_EQ(j.NbfAcc, (std::array<uint16_t, 4>{acc1, acc2, 0, 0}));

    // The whole working range, with the unfilled bytes at 0x00.
    std::vector<uint8_t> range(10240, 0);
    std::copy(kData1.begin(), kData1.end(), range.begin());
    std::copy(kData2.begin(), kData2.end(), range.begin() + 5120);
    // The main sum is the negative of the byte sum modulo 0x10000, unlike the per-file sums, which
    // are the plain byte sum. The mask turns 0x10000 into 0 when the byte sum is 0.
    const unsigned imageAcc = (0x10000u - Sum16(range.data(), range.size())) & 0xFFFFu;
    // Covers the whole 10240 bytes with their zero gaps, so it is not a combination of the two
    // per-file values.
    const unsigned imageCrc = Crc(range.data(), range.size());
    const std::string dots(43, '.');
    const std::vector<std::string> expected = {
        dots,
        ">Flash Start Address = 0x0000.",
        ">Flash End Address = 0x27FF.",
        dots,
        ">File Start Address = 0x0000.",
        ">File End Address   = 0x27FF.",
        dots,
        ">Main Flash ACC CheckSum = 0x" + Hex8(imageAcc),
        ">Main Flash CRC CheckSum = 0x" + Hex8(imageCrc),
        dots,
        "> Total nbr file is 2",
        "",
        "> NBF File 1 Total Byte is 100.",
        "> NBF File 1 CRC Sum is  0x" + Hex4(crc1) + ".",
        "> NBF File 1 ACC Sum is  0x" + Hex4(acc1) + ".",
        "",
        "> NBF File 2 Total Byte is 50.",
        "> NBF File 2 CRC Sum is  0x" + Hex4(crc2) + ".",
        "> NBF File 2 ACC Sum is  0x" + Hex4(acc2) + ".",
        dots,
    };
    // Compares the entire log, so order, empty lines and spacing are part of what the load must
    // keep.
    EXPECT_EQ(log.lines, expected);
    EXPECT_TRUE(boxes.infos.empty());
    EXPECT_TRUE(boxes.errors.empty());
    ASSERT_EQ(view.fills.size(), 1u);
    EXPECT_EQ(view.fills[0].first, 0u);
    EXPECT_EQ(view.fills[0].last, 10239u);
    EXPECT_TRUE(std::equal(range.begin(), range.end(), ctx->Image.begin()));
    EXPECT_TRUE(ImageIsZeroFrom(10240));
}

TEST_F(NbfLoad, CancelChangesNothing) {
    // No path is queued, which the fake dialog answers like a cancelled one. The load must then
    // return before it clears the image.
    job::OpenNbfFile(*ctx);
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    EXPECT_EQ(ctx->Job.ImageName, "?????????");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(ctx->Image[0], 0xC3);
    EXPECT_EQ(ctx->Image[0xFFFFF], 0xC3);
}

TEST_F(NbfLoad, ExtensionMustBeNbf) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Upper and lower case count alike, the dot is required and only the last extension matters,
    // so "nbf" and "g.nbf.txt" are refused.
    const Case cases[] = {{"a.nbf", true},  {"b.NBF", true}, {"c.NbF", true}, {"d.nbfx", false},
                          {"e.hex", false}, {"nbf", false},  {"f.nb", false}, {"g.nbf.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        // Filled again for each case, because the case before left its own result in the image.
        ctx->Image.fill(0xC3);
        boxes.openPaths.push_back(
            files.Write(c.name, Text({"Files=1", "[File 1]", Record(0, 0, {0x11})})));
        job::OpenNbfFile(*ctx);
        EXPECT_EQ(ctx->Job.ImageLoaded, c.accepted);
        EXPECT_EQ(view.label, c.accepted ? "" : "File not loaded!");
        // The name is taken over even for a refused file.
        EXPECT_EQ(ctx->Job.ImageName, c.name);
        if (c.accepted) {
            EXPECT_EQ(ctx->Image[0], 0x11);
            EXPECT_TRUE(ImageIsZeroFrom(1));
            ASSERT_FALSE(log.lines.empty());
            EXPECT_EQ(log.lines.back(), std::string(43, '.'));
        } else {
            EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid File!"});
            // A refused file does not bring the old image back; the buffer is already all zeros.
            EXPECT_TRUE(ImageIsZeroFrom(0));
        }
    }
}

TEST_F(NbfLoad, BadLinesGiveOneBoxEachAndTheReportFollows) {
    const std::string text =
        Text({"Files=1", "[File 1]", Record(0, 0, {1, 2}), WithBadSum(Record(0, 2, {3})),
              Record(2, 0, {0, 0}), Record(0, 0x1500, {4})});
    boxes.openPaths.push_back(files.Write("bad.nbf", text));
    job::OpenNbfFile(*ctx);
    EXPECT_EQ(boxes.infos,
              (std::vector<std::string>{"Line 4 Data Error : 4.", "Line 5 Data Error : 5.",
                                        "Line 6 Data Error : 7."}));
    // Two bytes come from the good record and the third from the one with the bad checksum, which
    // is stored all the same.
    EXPECT_EQ(ctx->Job.NbfSize[0], 3);
    ASSERT_GE(log.lines.size(), 5u);
    // The report ends with total, CRC, ACC and the dotted line, so the total is the fourth line
    // from the end.
    EXPECT_EQ(log.lines[log.lines.size() - 4], "> NBF File 1 Total Byte is 3.");
    // Reported, but an image with bad records must not reach a chip.
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    EXPECT_EQ(view.label, "File not loaded!");
}

// A file full of bad lines: ten boxes, then one line with the rest of the count.
TEST_F(NbfLoad, AtMostTenErrorBoxesThenOneLine) {
    struct Case {
        const char* name;
        int badLines;
        size_t boxes;
        const char* moreLine;  // nullptr: none
    };
    // The line tells only the errors beyond the boxes: 5000 - 10 = 4990. At exactly ten there is
    // nothing left to tell and the line is absent.
    const Case cases[] = {
        {"ten", 10, 10, nullptr},
        {"eleven", 11, 10, "> 1 more data errors in this file"},
        {"many", 5000, 10, "> 4990 more data errors in this file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.infos.clear();
        log.lines.clear();
        std::vector<std::string> lines = {"Files=1", "[File 1]", Record(0, 0, {1, 2})};
        for (int i = 0; i < c.badLines; ++i) lines.push_back(WithBadSum(Record(0, 2, {3})));
        boxes.openPaths.push_back(files.Write(std::string(c.name) + ".nbf", Text(lines)));
        job::OpenNbfFile(*ctx);

        ASSERT_EQ(boxes.infos.size(), c.boxes);
        EXPECT_EQ(boxes.infos.front(), "Line 4 Data Error : 4.");
        EXPECT_EQ(boxes.infos.back(), "Line 13 Data Error : 4.");
        const auto more = std::find_if(log.lines.begin(), log.lines.end(), [](const auto& l) {
            return l.find("more data errors") != std::string::npos;
        });
        if (c.moreLine == nullptr) {
            EXPECT_EQ(more, log.lines.end());
        } else {
            // Has to be an ASSERT, because the next line dereferences the iterator.
            ASSERT_NE(more, log.lines.end());
            EXPECT_EQ(*more, c.moreLine);
            EXPECT_EQ(more, log.lines.begin());  // before the report
        }
        EXPECT_EQ(log.lines.back(), std::string(43, '.'));
        EXPECT_FALSE(ctx->Job.ImageLoaded);
    }
}

TEST(NbfFileRead, KeepsTheFirstTenErrorsAndCountsThemAll) {
    TempFiles files;
    std::vector<std::string> lines = {"Files=1", "[File 1]"};
    // A line that does not begin with ':' is skipped as other text. It adds no error but still
    // counts as a line.
    for (int i = 0; i < 100000; ++i) lines.push_back("XX" + Record(0, 0, {1}));  // no ':'
    for (int i = 0; i < 100000; ++i) lines.push_back(":0");                      // short
    auto image = std::make_unique<job::ImageBuffer>();
    job::JobSettings settings;
    const job::NbfReadResult read = job::ParseNbfFile(files.Write("flood.nbf", Text(lines)),
                                                      NbfEndRule::LastMarker, *image, settings);
    ASSERT_TRUE(read.Read);
    EXPECT_EQ(read.ErrorCount, 100000u);
    ASSERT_EQ(read.LineErrors.size(), job::kNbfMaxLineErrors);
    EXPECT_EQ(read.LineErrors.front().Line, 100003u);
    EXPECT_EQ(read.LineErrors.back().Line, 100012u);
    EXPECT_EQ(read.LineErrors.back().Code, job::kNbfShortRecord);
}

// Only a regular file is read: the rest is refused at once with a line naming it.
TEST_F(NbfLoad, PipeFolderAndDeviceAreRefusedAtOnce) {
    const loader::Fifo fifo(files.Path("pipe.nbf"));
    ASSERT_TRUE(fifo.Ok());
    std::filesystem::create_directory(files.Path("folder.nbf"));
    // A link to a device, named so that it passes the extension check; the refusal must come from
    // what the path leads to.
    std::filesystem::create_symlink("/dev/null", files.Path("device.nbf"));
    for (const char* name : {"pipe.nbf", "folder.nbf", "device.nbf"}) {
        SCOPED_TRACE(name);
        log.lines.clear();
        ctx->Job.ImageLoaded = true;  // from an earlier load
        boxes.openPaths.push_back(files.Path(name));
        // Opening a pipe for reading normally waits until someone opens it for writing. The time
        // limit turns such a wait into a failure instead of a test run that hangs.
        ASSERT_TRUE(loader::ReturnsWithin(std::chrono::seconds(5), fifo, [&] {
            job::OpenNbfFile(*ctx);
        })) << "the load waited on the file";
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{"> File Error : " + std::string(name) +
                                           " is not a regular file (a folder, a device or a "
                                           "pipe)!"});
        // These refusals are told in the log alone, whereas a missing file gives an error box and
        // no log line.
        EXPECT_TRUE(boxes.errors.empty());
        EXPECT_TRUE(boxes.infos.empty());
        EXPECT_FALSE(ctx->Job.ImageLoaded);
        EXPECT_EQ(view.label, "File not loaded!");
        EXPECT_TRUE(view.fills.empty());
    }
}

TEST_F(NbfLoad, CountOutOfRangeIsLoggedAndBounded) {
    struct Case {
        const char* name;
        std::string text;
        std::string note;
        int count;
        uint32_t end;
    };
    // 7 is cut to 4, which ends at 4 * 5120 - 1 = 20479. 0 is replaced by the highest section
    // seen, here 2, which ends at 10239.
    const Case cases[] = {
        {"seven", Text({"Files=7", "[File 1]", Record(0, 0, {1}), "[File 2]"}),
         "> NBF file count 7 is out of range, 4 is used.", 4, 20479},
        {"zero", Text({"Files=0", "[File 1]", Record(0, 0, {1}), "[File 2]", Record(0, 0, {2})}),
         "> NBF file count 0 is out of range, 2 is used.", 2, 10239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        boxes.openPaths.push_back(files.Write(std::string(c.name) + ".nbf", c.text));
        job::OpenNbfFile(*ctx);
        ASSERT_FALSE(log.lines.empty());
        // The note must come before the report, so that the numbers below it are read with the
        // corrected count in mind.
        EXPECT_EQ(log.lines.front(), c.note);
        EXPECT_EQ(ctx->Job.ReservedPages, c.count);
        EXPECT_EQ(ctx->Job.FlashSizeKB, 5 * c.count);
        EXPECT_EQ(ctx->Job.FileEnd, c.end);
        EXPECT_EQ(ctx->Job.RangeEnd, c.end);
        const auto blocks = std::count_if(log.lines.begin(), log.lines.end(), [](const auto& l) {
            // The capital F in the prefix keeps the "> NBF file count" note out of this tally. One
            // block is expected per counted image, empty ones included.
            return l.rfind("> NBF File ", 0) == 0 && l.find("Total Byte") != std::string::npos;
        });
        EXPECT_EQ(blocks, c.count);
    }
}

// A file that holds only empty images reports zero sums.
TEST_F(NbfLoad, EmptyImagesHaveZeroSums) {
    // Old sums from a previous load must be overwritten with 0, not left standing.
    ctx->Job.NbfCrc = {1, 2, 3, 4};
    ctx->Job.NbfAcc = {1, 2, 3, 4};
    boxes.openPaths.push_back(files.Write("empty.nbf", Text({"Files=2", "[File 2]"})));
    job::OpenNbfFile(*ctx);
    EXPECT_EQ(ctx->Job.NbfSize, (std::array<uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(ctx->Job.NbfCrc, (std::array<uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(ctx->Job.NbfAcc, (std::array<uint16_t, 4>{0, 0, 0, 0}));
    // A checksum started at 0xFFFF over no bytes would print FFFF, so an empty image needs its own
    // rule to come out as 0000.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "> NBF File 2 CRC Sum is  0x0000."),
              log.lines.end());
}

TEST_F(NbfLoad, UnreadableFileShowsAnErrorAndStops) {
    // Values of an earlier file: a failed read must keep them, although the image itself is
    // cleared.
    ctx->Job.FileEnd = 1234;
    ctx->Job.NbfSize = {5, 6, 7, 8};
    const std::string missing = files.Path("gone.nbf");
    boxes.openPaths.push_back(missing);
    job::OpenNbfFile(*ctx);
    // The box names the full path, and the empty log and fill list below show that no report
    // follows.
    EXPECT_EQ(boxes.errors, std::vector<std::string>{"Can not read the NBF file " + missing + "!"});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(view.fills.empty());
    EXPECT_EQ(ctx->Job.FileEnd, 1234u);
    EXPECT_EQ(ctx->Job.NbfSize, (std::array<uint16_t, 4>{5, 6, 7, 8}));
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    EXPECT_TRUE(ImageIsZeroFrom(0));
}

}  // namespace
}  // namespace kelvor::testing

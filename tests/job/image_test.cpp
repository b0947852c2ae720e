/*
 * Tests an object file's way through the image job: choosing and reading it, taking out the lock
 * bytes, summing, reporting, showing and saving. The fixture wires a new AppContext to a fake log,
 * fake dialogs and a recording view. A typical test sets a chip with Choose, runs Load, then
 * compares log lines, job settings, image bytes and view calls. Choose has to come before Load
 * where the report should know the chip, because the load works with the settings as they stand.
 * Tables of cases feed the parameterised suites; the plain tests follow one scenario or loop over
 * a small local table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "job/ImageJob.h"
#include "job/LoaderMessages.h"
#include "job/image_support.h"
#include "loader/KelvorLDR.h"
#include "loader/LoaderTestSupport.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace {

using namespace kelvor;
namespace loader = kelvor::testing::loader;
using kelvor::testing::IntelHexFile;
using kelvor::testing::Pattern;
using kelvor::testing::S19File;

const std::string kSep(43, '.');

// Names each test instance after its case, so the name fields must be unique within a table and
// hold only letters and digits, as GoogleTest demands of test names.
struct NameOfCaseFn {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};
constexpr NameOfCaseFn NameOfCase{};
// Compared as a whole with what the dialog was given. Captions and patterns alternate, and several
// patterns under one caption are joined with semicolons.
const std::string kOpenFilter =
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files (*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S)|"
    "*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S|"
    "All Hex/Binary Files (*.Hex,*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S,*.Bin)|"
    "*.Hex;*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S;*.Bin";
const std::string kFitWarning = "File Address is not compatible with selected Flash Chip!";

struct Chip {
    bool selected;
    uint8_t family;
    uint16_t kb;
    uint8_t reservedPages;
};
// The 16 KB have no effect on the flash range: Choose sets FlashEnd to 0 when selected is false.
constexpr Chip kNoChip{false, 0, 16, 0};
constexpr Chip kF340{true, 71, 64, 4};  // lock byte at 0xFBFF
constexpr Chip kF343{true, 71, 64, 4};  // same lock position
constexpr Chip kSiM3U1M{true, 250, 1024, 0};
constexpr Chip kCpt{true, 224, 1, 0};

// digits is a least width, not a limit: Hex(0x1DD, 8) gives 000001DD, while a longer value keeps
// all its digits.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The two sum lines the report must show for first..last of the image as it stands.
std::vector<std::string> SumLines(const job::ImageBuffer& image, uint32_t first, uint32_t last,
                                  const char* accCaption, const char* crcCaption) {
    // Only the low 16 bits count. The mask on the next line matters when raw is 0, where 0x10000
    // would otherwise be shown as 00010000 and not 00000000. The expected values come from the
    // loader's own functions, so this checks the range and the moment of summing; SumsOfAKnownFile
    // pins the figures themselves.
    const uint32_t raw = GetBinaryCheckSum(image.data(), first, last) & 0xFFFFu;
    const uint32_t acc = (0x10000u - raw) & 0xFFFFu;
    const uint32_t crc = GetDrumonCheckSum(image.data(), first, last) & 0xFFFFu;
    return {std::string(accCaption) + Hex(acc, 8), std::string(crcCaption) + Hex(crc, 8)};
}

// GoogleTest builds a new fixture for each test, so image, settings, log and folder start afresh.
// The rounds of a loop inside one test share them, which is why such loops clear the log, and the
// fills where they count them.
class ImageJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = std::make_unique<ops::AppContext>();
        ctx->Log = &log;
        ctx->Boxes = &boxes;
        ctx->ImageUi = &view;
    }

    // Writes to the settings only; the image, the file range and the working range stay as they
    // are until a load or a recheck runs. FlashEnd is inclusive: 64 KB give 64 * 1024 - 1 =
    // 0xFFFF.
    void Choose(const Chip& chip) {
        job::JobSettings& job = ctx->Job;
        job.ChipSelected = chip.selected;
        job.FamilyCode = chip.family;
        job.FlashSizeKB = chip.kb;
        job.ReservedPages = chip.reservedPages;
        job.FlashStart = 0;
        job.FlashEnd = chip.selected ? uint32_t{chip.kb} * 1024u - 1u : 0u;
        // Family 224 is reported and shown by its own area of 0x200 bytes from 0x1C00, not by its
        // flash range.
        if (chip.family == 224) {
            job.ConfigAreaStart = 0x1C00;
            job.ConfigAreaEnd = 0x1DFF;
        }
    }

    // Queues the path as the open dialog's answer, then runs the whole load. Calling
    // OpenObjectFile with nothing queued stands for a cancelled dialog.
    void Load(const std::string& path) {
        boxes.openPaths.push_back(path);
        job::OpenObjectFile(*ctx);
    }

    std::unique_ptr<ops::AppContext> ctx;
    kelvor::testing::FakeLog log;
    kelvor::testing::FakeDialogs boxes;
    kelvor::testing::RecordingImageView view;
    kelvor::testing::TempFolder files;
};

// --- Report lines --------------------------------------------------------------------------

struct ReportCase {
    const char* name;
    Chip chip;
    uint32_t fileAt;
    size_t fileSize;
    std::vector<std::string> head;  // every line before the two sums
    // Without a chip the sums cover the file; with one they cover the whole flash up to FlashEnd,
    // erased bytes included.
    uint32_t sumFirst, sumLast;
    uint32_t lockFirst, lockLast;  // bytes the lock step must have erased (none: first > last)
};
// GoogleTest finds this overload by argument lookup and shows the name in failures in place of the
// struct's raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

// Without a chip the flash lines drop out, so two separators meet. Addresses have at least four
// digits and grow to five, as in 0x3FFF0. The file for the 1 MB chip crosses 0x40000, so its data
// come under two upper address records, and its lock bytes are the last four below that boundary.
const ReportCase kReportCases[] = {
    {"NoChip",
     kNoChip,
     0x0100,
     0x100,
     {kSep, kSep, ">File Start Address = 0x0100.", ">File End Address   = 0x01FF.", kSep},
     0x0100,
     0x01FF,
     1,
     0},
    {"Chip64K",
     kF340,
     0xFB00,
     0x400,
     {kSep, ">Flash Start Address = 0x0000.", ">Flash End Address = 0xFFFF.", kSep,
      ">File Start Address = 0xFB00.", ">File End Address   = 0xFEFF.", kSep},
     0x0000,
     0xFFFF,
     0xFBFF,
     0xFEFF},
    {"Chip1M",
     kSiM3U1M,
     0x3FFF0,
     0x20,
     {kSep, ">Flash Start Address = 0x0000.", ">Flash End Address = 0xFFFFF.", kSep,
      ">File Start Address = 0x3FFF0.", ">File End Address   = 0x4000F.", kSep},
     0x0000,
     0xFFFFF,
     0x3FFFC,
     0x3FFFF},
};

class ReportLines : public ImageJobTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportLines, ShowsRangesAndSumsOfTheImageAfterTheLockStep) {
    const ReportCase& c = GetParam();
    Choose(c.chip);
    // Seed 0x11 reaches 0xFF at index 34, as 17 + 34 * 7 = 255, so the two longer files would hold
    // that value without the replacement below.
    std::vector<uint8_t> bytes = Pattern(c.fileSize, 0x11);
    // Nothing of the file is already erased, so a lock step after the sums would show.
    std::replace(bytes.begin(), bytes.end(), uint8_t{0xFF}, uint8_t{0xFE});
    Load(files.Write("report.hex", IntelHexFile(c.fileAt, bytes)));

    std::vector<std::string> expected = c.head;
    // Summed from the image as the load left it, with the lock bytes already erased. A report that
    // summed earlier would have counted other bytes and shown other figures.
    for (auto& line : SumLines(ctx->Image, c.sumFirst, c.sumLast, ">Main Flash ACC CheckSum = 0x",
                               ">Main Flash CRC CheckSum = 0x")) {
        expected.push_back(line);
    }
    expected.push_back(kSep);
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(ctx->Job.ImageAcc,
              (0x10000u - (GetBinaryCheckSum(ctx->Image.data(), c.sumFirst, c.sumLast) & 0xFFFF)) &
                  0xFFFF);

    // For Chip64K, indexes 0 to 0xFE must hold the file's bytes, and those from 0xFF on, address
    // 0xFBFF, must read 0xFF: the lock step takes the rest of this file with it, not the lock byte
    // alone.
    for (uint32_t i = 0; i < c.fileSize; ++i) {
        const uint32_t a = c.fileAt + i;
        const bool erased = a >= c.lockFirst && a <= c.lockLast;
        ASSERT_EQ(ctx->Image[a], erased ? 0xFF : bytes[i]) << "address 0x" << Hex(a, 5);
    }
    // An ASSERT, because the lines below would index an empty vector if no fill had come.
    ASSERT_EQ(view.fills.size(), 1u);
    EXPECT_EQ(view.fills[0].first, ctx->Job.RangeStart);
    EXPECT_EQ(view.fills[0].last, ctx->Job.RangeEnd);
    EXPECT_EQ(view.fills[0].layout, job::HexLayout::Flash);
}

INSTANTIATE_TEST_SUITE_P(Image, ReportLines, ::testing::ValuesIn(kReportCases), NameOfCase);

TEST_F(ImageJobTest, CptReportCoversTwiceTheAreaAndFillsTheCptView) {
    Choose(kCpt);
    // Marker values that match neither the file nor the chip, so that any write to the working
    // range shows.
    ctx->Job.RangeStart = 0x12;
    ctx->Job.RangeEnd = 0x34;
    Load(files.Write("cpt.hex", IntelHexFile(0x1C00, Pattern(512, 3))));

    std::vector<std::string> expected{kSep, ">File Start Address = 0x1C00.",
                                      ">File End Address   = 0x1DFF.", kSep};
    // The area is 0x200 bytes long, 0x1C00 to 0x1DFF, but the sums run on to 0x1FFF, over 0x400
    // bytes. The file lines and the viewer still end at 0x1DFF.
    for (auto& line : SumLines(ctx->Image, 0x1C00, 0x1FFF, ">Main Flash CheckSum 1 = 0x",
                               ">Main Flash CheckSum 2 = 0x")) {
        expected.push_back(line);
    }
    expected.push_back(kSep);
    EXPECT_EQ(log.lines, expected);
    // No fit check and no new working range, although the file lies beyond FlashEnd.
    EXPECT_TRUE(boxes.warnings.empty());
    EXPECT_EQ(ctx->Job.RangeStart, 0x12u);
    EXPECT_EQ(ctx->Job.RangeEnd, 0x34u);
    ASSERT_EQ(view.fills.size(), 1u);
    EXPECT_EQ(view.fills[0].first, 0x1C00u);
    EXPECT_EQ(view.fills[0].last, 0x1DFFu);
    EXPECT_EQ(view.fills[0].layout, job::HexLayout::Cpt);
    // 512 bytes at 16 per row give 32 rows, the last one starting at 0x1C00 + 31 * 16 = 0x1DF0.
    EXPECT_EQ(view.grid.RowCount(), 32u);
    EXPECT_EQ(view.grid.Cell(0, 0).View(), "0x001C00");
    EXPECT_EQ(view.grid.Cell(31, 0).View(), "0x001DF0");
}

// The figures are literals here, independent of the functions that SumLines calls. A name without
// an extension is read as binary from address 0, so the nine digits lie at 0 to 8, and with no
// chip chosen just these are summed.
TEST_F(ImageJobTest, SumsOfAKnownFile) {
    // Byte sum 0x1DD, whose two's complement is 0xFE23; CRC-16 of "123456789" is 0x29B1.
    Load(files.Write("digits", "123456789"));
    const std::vector<std::string> expected{kSep,
                                            kSep,
                                            ">File Start Address = 0x0000.",
                                            ">File End Address   = 0x0008.",
                                            kSep,
                                            ">Main Flash ACC CheckSum = 0x0000FE23",
                                            ">Main Flash CRC CheckSum = 0x000029B1",
                                            kSep};
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(ctx->Job.ImageAcc, 0xFE23);
    EXPECT_EQ(ctx->Job.ImageCrc, 0x29B1);
}

// --- Loader failures -----------------------------------------------------------------------

TEST_F(ImageJobTest, LoaderFailureIsLoggedTheReportFollowsAndNoImageIsLeft) {
    struct Case {
        const char* name;
        std::string fileName;
        bool exists;
        std::string content;
        int result;  // what the loader answers
    };
    std::string badSum = IntelHexFile(0x100, Pattern(32, 1));
    // The last checksum digit stands two places before the first LF, with the CR between them. The
    // record's bytes sum to 0x369, so its checksum is 97; flipping the lowest bit of the character
    // 7 turns that into 96.
    badSum[badSum.find('\n') - 2] ^= 0x01;  // first record's checksum digit
    // The checksum result carries a 1 above its low byte, matching the damaged first record. An
    // S-record file with nothing but its end record counts as empty, just like a binary of no
    // bytes.
    const Case cases[] = {
        {"checksum", "bad.hex", true, badSum, KLDR_ERR_CHECKSUM | (1 << 8)},
        {"missing", "missing.hex", false, "", KLDR_ERR_OPEN},
        {"empty binary", "empty.bin", true, "", KLDR_ERR_EMPTY},
        {"no data", "nodata.s19", true, "S9030000FC\r\n", KLDR_ERR_EMPTY},
    };
    for (const Case& c : cases) {
        log.Clear();
        view.fills.clear();
        const std::string path =
            c.exists ? files.Write(c.fileName, c.content) : files.PathOf(c.fileName);
        Choose(kF340);
        Load(path);
        // One loader line, then the ten lines of a normal chip report: seven of the head, two sums
        // and the closing separator. A failed load still reports and fills the viewer, but
        // ImageLoaded stays false.
        ASSERT_EQ(log.lines.size(), 11u) << c.name;
        EXPECT_EQ(log.lines[0], job::LoaderMessage(c.result, c.fileName)) << c.name;
        // A result of 0 from rfind with position 0 means that the line starts with this text.
        EXPECT_EQ(log.lines[0].rfind(">", 0), 0u) << c.name;
        EXPECT_EQ(log.lines[1], kSep) << c.name;
        EXPECT_EQ(log.lines[2], ">Flash Start Address = 0x0000.") << c.name;
        EXPECT_EQ(log.lines[10], kSep) << c.name;
        EXPECT_FALSE(ctx->Job.ImageLoaded) << c.name;
        EXPECT_EQ(view.label, "File not loaded!") << c.name;
        EXPECT_EQ(view.fills.size(), 1u) << c.name;
    }
}

// A pipe, a folder or a device is refused at once with a line naming it; nothing waits.
TEST_F(ImageJobTest, OnlyRegularFilesAreRead) {
    // One pipe for each file format, so that the way into each reader is tried.
    const loader::Fifo hexPipe(files.PathOf("pipe.hex"));
    const loader::Fifo binPipe(files.PathOf("pipe.bin"));
    const loader::Fifo srecPipe(files.PathOf("pipe.s19"));
    ASSERT_TRUE(hexPipe.Ok() && binPipe.Ok() && srecPipe.Ok());
    // A folder with the extension of an object file, and a link to a device that yields zeros
    // without end. The check has to look at the link's target, or reading would never finish.
    std::filesystem::create_directories(files.PathOf("folder.hex/inside"));
    std::filesystem::create_symlink("/dev/zero", files.PathOf("device.bin"));
    struct Case {
        const char* name;
        const loader::Fifo* pipe;  // the one that would hold the load
    };
    // The folder and the device have no pipe of their own; they name hexPipe just to fill the
    // field.
    const Case cases[] = {{"pipe.hex", &hexPipe},
                          {"pipe.bin", &binPipe},
                          {"pipe.s19", &srecPipe},
                          {"folder.hex", &hexPipe},
                          {"device.bin", &hexPipe}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Choose(kF340);
        // Opening a pipe for reading normally blocks until a writer appears. The load therefore
        // runs under a limit of five seconds, so that a hang shows as a failed check.
        ASSERT_TRUE(loader::ReturnsWithin(std::chrono::seconds(5), *c.pipe, [&] {
            Load(files.PathOf(c.name));
        })) << "the load waited on the file";
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0], "> File Error : " + std::string(c.name) +
                                    " is not a regular file (a folder, a device or a pipe)!");
        EXPECT_FALSE(ctx->Job.ImageLoaded);
        EXPECT_EQ(view.label, "File not loaded!");
        // A refused file leaves the image wholly erased: the count of 0xFF bytes equals the image
        // size.
        EXPECT_EQ(std::count(ctx->Image.begin(), ctx->Image.end(), uint8_t{0xFF}),
                  static_cast<long>(job::kImageSize));
    }
}

// --- Fit check -----------------------------------------------------------------------------

struct FitCase {
    const char* name;
    Chip chip;
    uint32_t fileAt;
    size_t fileSize;
    bool warns;
};
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

// With 64 KB, FlashEnd is 0xFFFF: 16 bytes from 0xFFF0 end exactly there, while a 17th lands on
// 0x10000 and brings the warning. The same 17 bytes pass without a chip, as there is no flash to
// compare them with.
const FitCase kFitCases[] = {
    {"EndsAtFlashEnd", kF340, 0xFFF0, 16, false},
    {"OneByteBeyondFlashEnd", kF340, 0xFFF0, 17, true},
    {"StartsBeyondFlashEnd", kF340, 0x10000, 16, true},
    {"NoChipNoCheck", kNoChip, 0xFFF0, 17, false},
    {"EndsAtEndOf1M", kSiM3U1M, 0xFFFF0, 16, false},
};

class FitCheck : public ImageJobTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitCheck, WarnsOnlyBeyondTheChipAndReportsAnyway) {
    const FitCase& c = GetParam();
    Choose(c.chip);
    Load(files.Write("fit.hex", IntelHexFile(c.fileAt, Pattern(c.fileSize, 0x21))));

    EXPECT_EQ(boxes.warnings,
              c.warns ? std::vector<std::string>{kFitWarning} : std::vector<std::string>{});
    EXPECT_EQ(ctx->Job.FileStart, c.fileAt);
    EXPECT_EQ(ctx->Job.FileEnd, c.fileAt + c.fileSize - 1);
    // The working range is the chip's even when the file runs beyond it. A warning does not stop
    // the load: the report, the viewer fill and ImageLoaded come out as for a file that fits.
    const uint32_t rangeEnd = c.chip.selected ? ctx->Job.FlashEnd : ctx->Job.FileEnd;
    EXPECT_EQ(ctx->Job.RangeEnd, rangeEnd);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), kSep);
    EXPECT_EQ(view.fills.size(), 1u);
    EXPECT_TRUE(ctx->Job.ImageLoaded);
}

INSTANTIATE_TEST_SUITE_P(Image, FitCheck, ::testing::ValuesIn(kFitCases), NameOfCase);

struct RangeCase {
    const char* name;
    bool chipSelected, imageLoaded;
    uint32_t flashStart, flashEnd, fileStart, fileEnd;
    bool warns;
    uint32_t rangeStart, rangeEnd;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Bounds are inclusive, so a file equal to the flash fits. In these cases the file's end decides:
// 0x800 to 0x1800 starts below the flash but ends inside it and gives no warning, while an end at
// 0xFFF or 0x2000 does. Without a chip the range follows the file, and without a loaded image the
// file's range is ignored.
const RangeCase kRangeCases[] = {
    {"NoChipTakesTheFile", false, true, 0x1000, 0x1FFF, 0x0, 0x3000, false, 0x0, 0x3000},
    {"NoImageNoCheck", true, false, 0x1000, 0x1FFF, 0x0, 0x3000, false, 0x1000, 0x1FFF},
    {"Inside", true, true, 0x1000, 0x1FFF, 0x1000, 0x1FFF, false, 0x1000, 0x1FFF},
    {"BothBelow", true, true, 0x1000, 0x1FFF, 0x0, 0xFFF, true, 0x1000, 0x1FFF},
    {"OnlyStartBelow", true, true, 0x1000, 0x1FFF, 0x800, 0x1800, false, 0x1000, 0x1FFF},
    {"EndAbove", true, true, 0x1000, 0x1FFF, 0x1000, 0x2000, true, 0x1000, 0x1FFF},
    {"StartAbove", true, true, 0x1000, 0x1FFF, 0x2000, 0x2000, true, 0x1000, 0x1FFF},
};

class WorkingRange : public ImageJobTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(WorkingRange, ComesFromChipOrFileAndWarnsOutside) {
    const RangeCase& c = GetParam();
    // The fields are set by hand and the check runs alone, so a flash that starts at 0x1000 can be
    // tried; Choose always starts it at 0.
    job::JobSettings& job = ctx->Job;
    job.ChipSelected = c.chipSelected;
    job.ImageLoaded = c.imageLoaded;
    job.FlashStart = c.flashStart;
    job.FlashEnd = c.flashEnd;
    job.FileStart = c.fileStart;
    job.FileEnd = c.fileEnd;
    job::CheckImageRange(*ctx);
    EXPECT_EQ(job.RangeStart, c.rangeStart);
    EXPECT_EQ(job.RangeEnd, c.rangeEnd);
    EXPECT_EQ(boxes.warnings.size(), c.warns ? 1u : 0u);
    // The warning goes to a dialog and leaves no line in the log.
    EXPECT_TRUE(log.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(Image, WorkingRange, ::testing::ValuesIn(kRangeCases), NameOfCase);

// --- Extensions ----------------------------------------------------------------------------

enum class Content { IntelHex, S19, Binary };

struct ExtensionCase {
    const char* name;
    const char* fileName;  // inside the test folder
    // What is written into the file. The reader is picked by the name alone, which is why valid
    // Intel HEX text in prog.txt is refused.
    Content content;
    uint32_t at;  // where the content's data lie (0 for binary)
    bool accepted;
};
void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

// Hex and S19 match by their first letters, so Hexfile and S19x pass, whereas srec must match as a
// whole: sre and srecord are refused. Upper and lower case are equal. A dot in a folder name makes
// no extension, but one at the end of the file name counts as an unknown extension. The S28 and
// S37 cases hold S1 records too, so they try the choice of reader, not wider addresses.
const ExtensionCase kExtensionCases[] = {
    {"NoExtension", "prog", Content::Binary, 0, true},
    {"NoExtensionDotInFolder", "release.v2/prog", Content::Binary, 0, true},
    {"BinUpper", "PROG.BIN", Content::Binary, 0, true},
    {"BinLower", "prog.bin", Content::Binary, 0, true},
    {"Hex", "prog.hex", Content::IntelHex, 0x200, true},
    {"HexLongerExtension", "prog.Hexfile", Content::IntelHex, 0x200, true},
    {"S19", "prog.s19", Content::S19, 0x300, true},
    {"S19LongerExtension", "prog.S19x", Content::S19, 0x300, true},
    // The S-record family by its other usual names, in any case, with the same reader.
    {"S28", "prog.s28", Content::S19, 0x300, true},
    {"S37Upper", "PROG.S37", Content::S19, 0x300, true},
    {"Srec", "prog.srec", Content::S19, 0x300, true},
    {"SrecMixed", "prog.SReC", Content::S19, 0x300, true},
    {"Mot", "prog.mot", Content::S19, 0x300, true},
    {"MotUpper", "prog.MOT", Content::S19, 0x300, true},
    {"SAlone", "prog.s", Content::S19, 0x300, true},
    {"SAloneUpper", "prog.S", Content::S19, 0x300, true},
    {"UnknownTxt", "prog.txt", Content::IntelHex, 0x200, false},
    {"UnknownShort", "prog.he", Content::IntelHex, 0x200, false},
    {"UnknownS2", "prog.s2", Content::S19, 0x300, false},
    {"UnknownSre", "prog.sre", Content::S19, 0x300, false},
    {"UnknownSrecord", "prog.srecord", Content::S19, 0x300, false},
    {"TrailingDot", "prog.", Content::Binary, 0, false},
};

class Extensions : public ImageJobTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(Extensions, ChooseTheReaderOrRejectTheFile) {
    const ExtensionCase& c = GetParam();
    // Seed 0x30 does not reach 0xFF within 40 bytes, so no data byte can be taken for an erased
    // one.
    const std::vector<uint8_t> bytes = Pattern(40, 0x30);
    std::string content;
    switch (c.content) {
        case Content::IntelHex:
            content = IntelHexFile(c.at, bytes);
            break;
        case Content::S19:
            content = S19File(static_cast<uint16_t>(c.at), bytes);
            break;
        case Content::Binary:
            content.assign(bytes.begin(), bytes.end());
            break;
    }
    const std::string path = files.Write(c.fileName, content);
    // A previous job, so that what is kept and what is replaced shows.
    std::fill(ctx->Image.begin(), ctx->Image.end(), uint8_t{0x5A});
    ctx->Job.FileStart = 0x1234;
    ctx->Job.FileEnd = 0x5678;
    ctx->Job.ImageAcc = 0x4321;

    Load(path);

    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(ctx->Job.ImageLoaded, c.accepted);
    EXPECT_EQ(ctx->Job.ImageName, name);
    EXPECT_EQ(view.name, name);
    EXPECT_EQ(view.path, path);
    EXPECT_EQ(ctx->Job.ImagePath, path);
    // A refused file has still replaced part of the old job: name and path are new, the image is
    // erased and its sum is 0. The previous file range stays, and neither report, fit warning nor
    // viewer fill is reached.
    if (!c.accepted) {
        EXPECT_EQ(view.label, "Invalid file format!");
        EXPECT_TRUE(log.lines.empty());
        EXPECT_TRUE(view.fills.empty());
        EXPECT_TRUE(boxes.warnings.empty());
        EXPECT_EQ(ctx->Job.FileStart, 0x1234u);
        EXPECT_EQ(ctx->Job.FileEnd, 0x5678u);
        EXPECT_EQ(ctx->Job.ImageAcc, 0u);
        EXPECT_EQ(std::count(ctx->Image.begin(), ctx->Image.end(), uint8_t{0xFF}),
                  static_cast<long>(job::kImageSize));
        return;
    }
    EXPECT_EQ(view.label, "");
    EXPECT_EQ(ctx->Job.FileStart, c.at);
    EXPECT_EQ(ctx->Job.FileEnd, c.at + bytes.size() - 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(ctx->Image[c.at + i], bytes[i]) << i;
    }
    // Erased neighbours on both sides show that the old 0x5A is gone and that nothing was written
    // beyond the data. At address 0 there is no byte below, and c.at - 1 would wrap to 0xFFFFFFFF.
    if (c.at > 0) {
        EXPECT_EQ(ctx->Image[c.at - 1], 0xFF);
    }
    EXPECT_EQ(ctx->Image[c.at + bytes.size()], 0xFF);
    EXPECT_EQ(ctx->Image[job::kImageSize - 1], 0xFF);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), kSep);
    EXPECT_EQ(view.fills.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Image, Extensions, ::testing::ValuesIn(kExtensionCases), NameOfCase);

TEST(ImageFileNames, FormatAndNameFromThePath) {
    struct Case {
        const char* path;
        job::ObjectFormat format;
        const char* name;
    };
    // The paths are only text here; the test creates no files. The last dot of the last path part
    // decides, so prog.s.hex is Intel HEX. A name that is nothing but .hex counts as having that
    // extension, where std::filesystem would see none.
    const Case cases[] = {
        {"/data/prog.hex", job::ObjectFormat::IntelHex, "prog.hex"},
        {"/data/prog.HEXA", job::ObjectFormat::IntelHex, "prog.HEXA"},
        {"/data/prog.tar.bin", job::ObjectFormat::Binary, "prog.tar.bin"},
        {"/data/.hex", job::ObjectFormat::IntelHex, ".hex"},
        {"/data.d/prog", job::ObjectFormat::Binary, "prog"},
        {"prog", job::ObjectFormat::Binary, "prog"},
        {"/data/prog.S19", job::ObjectFormat::MotorolaSRecord, "prog.S19"},
        {"/data/prog.S1", job::ObjectFormat::Unknown, "prog.S1"},
        {"/data/prog.srec", job::ObjectFormat::MotorolaSRecord, "prog.srec"},
        {"/data/prog.s.hex", job::ObjectFormat::IntelHex, "prog.s.hex"},
        {"/data.s/prog", job::ObjectFormat::Binary, "prog"},
        {"/data/prog.", job::ObjectFormat::Unknown, "prog."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(job::ObjectFormatOf(c.path), c.format) << c.path;
        EXPECT_EQ(job::FileNameOf(c.path), c.name) << c.path;
    }
}

TEST_F(ImageJobTest, CancelledOpenDialogChangesNothing) {
    // 0x5A differs from the erased value, so an erase as well as a load would lower the count
    // checked below.
    std::fill(ctx->Image.begin(), ctx->Image.end(), uint8_t{0x5A});
    job::OpenObjectFile(*ctx);
    EXPECT_EQ(boxes.lastFilter, kOpenFilter);
    EXPECT_EQ(boxes.lastSelected, 3);
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    // The texts a job has before its first file; a cancelled dialog must leave them in place.
    EXPECT_EQ(ctx->Job.ImageName, "?????????");
    EXPECT_EQ(ctx->Job.ImageDate, "???????????");
    EXPECT_EQ(std::count(ctx->Image.begin(), ctx->Image.end(), uint8_t{0x5A}),
              static_cast<long>(job::kImageSize));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(view.fills.empty());
    EXPECT_EQ(view.path, "");
}

TEST_F(ImageJobTest, Si4010LoadsAnNbfFileInstead) {
    // Family 240 takes the same entry point to a different dialog, recognised by its filter. No
    // path is queued, so the dialog is cancelled and the marker byte at address 0 survives.
    Choose({true, 240, 8, 0});
    std::fill(ctx->Image.begin(), ctx->Image.end(), uint8_t{0x5A});
    job::OpenObjectFile(*ctx);  // the operator cancels the NBF dialog
    EXPECT_NE(boxes.lastFilter, kOpenFilter);
    EXPECT_NE(boxes.lastFilter.find("*.nbf"), std::string::npos);
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    EXPECT_EQ(ctx->Image[0], 0x5A);
}

TEST_F(ImageJobTest, FileLabelStaysUntilALoadSucceeds) {
    // Three loads run on one context: an unknown extension, a file that does not exist and a good
    // file. Each failure puts up its own text, and the success clears it. The good file has two
    // bytes, so it ends at address 1.
    Load(files.Write("first.xyz", "junk"));
    ASSERT_EQ(view.label, "Invalid file format!");
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    // Another failure keeps a red text up; the image stays unusable.
    Load(files.PathOf("missing.hex"));
    EXPECT_EQ(view.label, "File not loaded!");
    EXPECT_FALSE(ctx->Job.ImageLoaded);
    Load(files.Write("second.bin", "\x01\x02"));
    EXPECT_EQ(view.label, "");
    EXPECT_TRUE(ctx->Job.ImageLoaded);
    EXPECT_EQ(ctx->Job.FileEnd, 1u);
}

// The date shown is the file's modification time in local time; UTC makes it predictable.
TEST_F(ImageJobTest, DateIsTheFileTimeAsLocalText) {
    const char* oldTz = std::getenv("TZ");
    // Copied before setenv, which may overwrite the storage that getenv points to. From then on
    // oldTz serves only to tell whether TZ was set at all.
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "UTC0", 1);
    tzset();

    const std::string path = files.Write("dated.bin", "\x10");
    using namespace std::chrono;
    const auto when = sys_days{year{2021} / 3 / 4} + hours{5} + minutes{6} + seconds{7};
    // The file clock may count from another epoch than the system clock, so the time goes through
    // from_sys and not through a plain cast.
    std::filesystem::last_write_time(path, file_clock::from_sys(when));
    const std::string text = job::FileDateText(path);
    const std::string missing = job::FileDateText(files.PathOf("no-such-file.bin"));

    // The time zone belongs to the whole process, so it is put back for later tests once both
    // texts are taken. An unset TZ is not the same as an empty one, hence unsetenv.
    if (oldTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    EXPECT_EQ(text, "2021-03-04 05:06:07");
    EXPECT_EQ(missing, "");
}

TEST_F(ImageJobTest, UnreadableFileTimeShowsTheUnknownDate) {
    // No such file was written, so there is no time to read, and the date shows the same text as
    // before any load.
    Load(files.PathOf("vanished.bin"));
    EXPECT_EQ(ctx->Job.ImageDate, "???????????");
    EXPECT_EQ(view.date, "???????????");
    EXPECT_FALSE(ctx->Job.ImageLoaded);
}

// --- Chip change ---------------------------------------------------------------------------

TEST_F(ImageJobTest, ChipChangeReportsTheLoadedImageAgainstTheNewChip) {
    std::vector<uint8_t> bytes = Pattern(0x400, 0x40);
    bytes[0xFF] = 0x7F;  // lands on F340's lock byte 0xFBFF
    Load(files.Write("change.hex", IntelHexFile(0xFB00, bytes)));
    ASSERT_EQ(log.lines.size(), 8u);      // no chip: no flash lines
    EXPECT_EQ(ctx->Image[0xFBFF], 0x7F);  // no lock step before a chip is chosen

    struct Step {
        Chip chip;
        uint8_t lockByte;  // LockByte1 after the re-report
    };
    // The second chip has the same lock position: the value was already taken out.
    const Step steps[] = {{kF340, 0x7F}, {kF343, 0xFF}};
    // The order of the steps counts, as the image is not loaded again between them. The first
    // moves 0x7F into LockByte1 and leaves 0xFF in the image; the second reads that 0xFF from the
    // same address.
    for (const Step& step : steps) {
        log.Clear();
        view.fills.clear();
        Choose(step.chip);
        job::RecheckImageAfterChipChange(*ctx);
        // Two lines more than the eight of the load without a chip: the flash start and end now
        // stand between the first two separators.
        ASSERT_EQ(log.lines.size(), 10u);
        EXPECT_EQ(log.lines[2], ">Flash End Address = 0xFFFF.");
        EXPECT_EQ(log.lines[5], ">File End Address   = 0xFEFF.");
        EXPECT_EQ(ctx->Job.LockByte1, step.lockByte);
        EXPECT_EQ(ctx->Image[0xFBFF], 0xFF);
        EXPECT_EQ(ctx->Job.RangeStart, 0u);
        EXPECT_EQ(ctx->Job.RangeEnd, 0xFFFFu);
        ASSERT_EQ(view.fills.size(), 1u);
        EXPECT_EQ(view.fills[0].last, 0xFFFFu);
        // 0x10000 bytes in rows of 16 make 0x1000 rows.
        EXPECT_EQ(view.grid.RowCount(), 0x1000u);
    }
}

TEST_F(ImageJobTest, ChipChangeWithoutImageDoesNothing) {
    Choose(kF340);
    // ImageLoaded is still false, so the call has to end before the fit check, the report and the
    // viewer fill.
    job::RecheckImageAfterChipChange(*ctx);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(view.fills.empty());
    EXPECT_TRUE(boxes.warnings.empty());
}

TEST_F(ImageJobTest, ChipChangeToCptReportsTheConfigurationArea) {
    Load(files.Write("tocpt.hex", IntelHexFile(0x1C00, Pattern(16, 9))));
    log.Clear();
    view.fills.clear();
    Choose(kCpt);
    job::RecheckImageAfterChipChange(*ctx);
    // Seven lines, as in a load with this chip: separator, file start, file end, separator, two
    // sums, separator. The first sum is therefore at index 4.
    ASSERT_EQ(log.lines.size(), 7u);
    EXPECT_EQ(log.lines[4].rfind(">Main Flash CheckSum 1 = 0x", 0), 0u);
    ASSERT_EQ(view.fills.size(), 1u);
    EXPECT_EQ(view.fills[0].layout, job::HexLayout::Cpt);
}

// --- Save ----------------------------------------------------------------------------------

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take each byte as it is, without skipping white space. A file that
    // cannot be opened gives an empty vector, which the size check in the caller then catches.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SaveCase {
    const char* name;
    Chip chip;
    size_t savedSize;
};
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

// A save runs from 0 to FlashEnd inclusive, whatever the file's own range. Without a chip FlashEnd
// is 0, which leaves a single byte although the file's data start at 0xFB00.
const SaveCase kSaveCases[] = {
    {"NoChipWritesOneByte", kNoChip, 1},
    {"ChipWritesTheWholeFlash", kF340, 0x10000},
    {"OneMegabyteChip", kSiM3U1M, 0x100000},
};

class SaveImage : public ImageJobTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveImage, WritesAddressZeroToFlashEndAsTheImageStands) {
    const SaveCase& c = GetParam();
    Choose(c.chip);
    std::vector<uint8_t> bytes = Pattern(0x400, 0x50);
    Load(files.Write("save.hex", IntelHexFile(0xFB00, bytes)));
    boxes.savePath = files.PathOf("saved.bin");
    job::SaveImageAsBinary(*ctx);

    EXPECT_EQ(boxes.lastFilter, "All Binary Files(*.BIN)|*.BIN");
    const std::vector<uint8_t> saved = ReadAll(boxes.savePath);
    ASSERT_EQ(saved.size(), c.savedSize);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), ctx->Image.begin()));
    // The one-byte file has no such index. The 1 MB chip keeps its lock bytes at another address,
    // so its file still has the pattern value there: 0x50 + 255 * 7 = 0x749, low byte 0x49.
    if (c.savedSize > 0xFBFF) {
        // The lock byte went out of the image with the report, so the file has it erased too.
        EXPECT_EQ(saved[0xFBFF], c.chip.family == 71 ? 0xFF : bytes[0xFF]);
    }
}

INSTANTIATE_TEST_SUITE_P(Image, SaveImage, ::testing::ValuesIn(kSaveCases), NameOfCase);

TEST_F(ImageJobTest, SaveNeedsALoadedImageAndAChosenName) {
    // Set before the call, so that a save which went ahead would leave a file to be found.
    boxes.savePath = files.PathOf("never.bin");
    job::SaveImageAsBinary(*ctx);
    EXPECT_EQ(boxes.lastFilter, "");  // no dialog without an image
    EXPECT_FALSE(std::filesystem::exists(boxes.savePath));

    Load(files.Write("tiny.bin", "\x01\x02\x03"));
    boxes.savePath.clear();  // the operator cancels
    job::SaveImageAsBinary(*ctx);
    EXPECT_EQ(boxes.lastFilter, "All Binary Files(*.BIN)|*.BIN");
    EXPECT_FALSE(std::filesystem::exists(files.PathOf("never.bin")));
}

TEST_F(ImageJobTest, FailedSaveIsLogged) {
    Load(files.Write("ok.bin", "\x01"));
    log.Clear();
    // Unlike Write, PathOf creates no folders, so the output file cannot be opened here.
    boxes.savePath = files.PathOf("no-such-folder/out.bin");
    job::SaveImageAsBinary(*ctx);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], job::LoaderMessage(KLDR_ERR_WRITE, "out.bin"));
    EXPECT_FALSE(std::filesystem::exists(boxes.savePath));
}

// --- Checksums and hex viewer entry points --------------------------------------------------

TEST_F(ImageJobTest, ChecksumsStayWithinTheImage) {
    struct Case {
        uint32_t first, last;
        uint32_t sumFirst, sumLast;  // what must be summed; first > last: nothing
    };
    // Both ends are inclusive. The second case ends far beyond the image and must give the same
    // sums as 0x100 to 0xFFFFF, without reading past the buffer.
    const Case cases[] = {
        {0, 0xFFFFF, 0, 0xFFFFF},
        {0x100, 0xFFFFFFFF, 0x100, 0xFFFFF},  // a wild end is cut to the image
        {0x200, 0x1FF, 1, 0},                 // nothing to sum
        {0x100000, 0x100010, 1, 0},           // wholly beyond the image
    };
    // As 13 is odd, each block of 256 bytes holds every value once and sums to 0x7F80. The whole
    // image sums to 0x1000 * 0x7F80 = 0x7F80000, whose low 16 bits are 0, so acc is 0. Starting at
    // 0x100 the sum is 0x7F80 less and ends in 0x8080, so acc is 0x7F80, which tells the two
    // ranges apart.
    for (uint32_t i = 0; i < job::kImageSize; ++i) ctx->Image[i] = static_cast<uint8_t>(i * 13);
    for (const Case& c : cases) {
        job::ComputeImageChecksums(ctx->Job, ctx->Image, c.first, c.last);
        uint16_t acc = 0;
        uint16_t crc = 0;
        // With nothing to sum, both results must be set to 0. The case before leaves acc at
        // 0x7F80, so a value merely left standing would show.
        if (c.sumFirst <= c.sumLast) {
            acc = static_cast<uint16_t>(
                (0x10000u -
                 (GetBinaryCheckSum(ctx->Image.data(), c.sumFirst, c.sumLast) & 0xFFFF)) &
                0xFFFF);
            crc =
                static_cast<uint16_t>(GetDrumonCheckSum(ctx->Image.data(), c.sumFirst, c.sumLast));
        }
        EXPECT_EQ(ctx->Job.ImageAcc, acc) << c.first << ".." << c.last;
        EXPECT_EQ(ctx->Job.ImageCrc, crc) << c.first << ".." << c.last;
    }
}

TEST_F(ImageJobTest, SerialRowsReachTheViewer) {
    Choose(kF340);
    Load(files.Write("serial.bin", std::string(0x2000, '\x11')));
    // Writes straight into the image, so the grid keeps showing 11 until the refresh calls below
    // bring the new bytes over.
    for (uint32_t k = 0; k < 4; ++k) ctx->Image[0x1000 + k] = static_cast<uint8_t>(0xA0 + k);
    job::RefreshHexCell(*ctx, 0x1000);
    job::RefreshHexRows(*ctx, 0x1000);
    EXPECT_EQ(view.refreshedCells, std::vector<uint32_t>{0x1000});
    EXPECT_EQ(view.refreshedRows, std::vector<uint32_t>{0x1000});
    // The grid starts at address 0, so 0x1000 is in row 0x1000 / 16 = 0x100. Column 0 holds the
    // address, so byte k of a row stands in column k + 1. Column 5 is address 0x1004, just past
    // the four changed bytes.
    EXPECT_EQ(view.grid.Cell(0x100, 1).View(), "A0");
    EXPECT_EQ(view.grid.Cell(0x100, 4).View(), "A3");
    EXPECT_EQ(view.grid.Cell(0x100, 5).View(), "11");
}

}  // namespace

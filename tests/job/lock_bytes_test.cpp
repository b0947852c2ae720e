/*
 * Checks how lock values move between the flash image, the lock cells of the option window and the
 * lock fields of the job. Taking a value reads it out of the image, erases its place to 0xFF and
 * shows it in the cells or the tick box; collecting the settings then builds the job fields from
 * what the window shows. The fixture wires a context to a fake window and fake dialogs. Table
 * tests call SetUp themselves before each case, because a take changes image, job and cells
 * together. Expected images are compared byte by byte, so a stray write outside the erased range
 * fails too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "job/JobOptions.h"
#include "job/LockBytes.h"
#include "job/options_fakes.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace kelvor::job {
namespace {

using testing::options::FakeOptionView;

class LockBytesTest : public ::testing::Test {
  protected:
    // Also run again by the table tests, one fresh start per case.
    void SetUp() override {
        // A new view puts the cells back to "1", the state that the toggle test and the untouched
        // write/erase panel rely on.
        view = FakeOptionView();
        ctx = std::make_unique<ops::AppContext>();
        ctx->Options = &view;
        ctx->Boxes = &boxes;
        // A pattern without 0xFF, so every erased byte shows.
        for (uint32_t a = 0; a < kImageSize; ++a) {
            // The remainder is at most 250 (0xFA), so the pattern cannot produce 0xFF by itself.
            ctx->Image[a] = static_cast<uint8_t>(a % 251);
        }
    }
    // FlashEnd is the last address inside the flash, not its size: 64 KB gives 0xFFFF and 2 KB
    // gives 0x07FF.
    void ChooseChip(uint8_t family, uint16_t sizeKB, uint8_t pages) {
        ctx->Job.FamilyCode = family;
        ctx->Job.FlashSizeKB = sizeKB;
        ctx->Job.ReservedPages = pages;
        ctx->Job.FlashStart = 0;
        ctx->Job.FlashEnd = uint32_t{sizeKB} * 1024 - 1;
        ctx->Job.ChipSelected = true;
    }
    // Cell index equals bit number, so counting down from 7 yields a string that reads like a
    // binary literal: 0x7F appears as "01111111".
    std::string Cells(LockPanel panel) const {
        const auto& cells = panel == LockPanel::Read ? view.state.RdLock : view.state.WtErsLock;
        std::string shown;  // b7 first, as the window shows them
        for (int bit = 7; bit >= 0; --bit) shown += cells[bit];
        return shown;
    }
    std::unique_ptr<ops::AppContext> ctx;
    FakeOptionView view;
    testing::FakeDialogs boxes;
};

// The fill range is inclusive at both ends and starts one byte above lockAddress.
struct TakeCase {
    const char* chip;
    uint8_t family;
    uint16_t sizeKB;
    uint8_t pages;
    uint32_t lockAddress;
    uint32_t fillFirst;
    uint32_t fillLast;
};

TEST_F(LockBytesTest, TakeLockByteFromImagePerChip) {
    // The lock byte lies 0x100 bytes below FlashEnd per reserved page for counts 2, 3 and 4:
    // 0xFFFF - 0x400 = 0xFBFF, 0x7FFF - 0x200 = 0x7DFF. With 0 or 5 pages it is FlashEnd itself.
    // In each row 0x400 bytes after the lock byte are erased, even where that runs past the end of
    // the flash, as in 0x7E00 to 0x81FF for 32 KB.
    const TakeCase cases[] = {
        {"C8051F340-GQ", 71, 64, 4, 0xFBFF, 0xFC00, 0xFFFF},
        {"C8051F000", 16, 32, 2, 0x7DFF, 0x7E00, 0x81FF},
        {"C8051F130", 32, 128, 4, 0x1FBFF, 0x1FC00, 0x1FFFF},
        {"C8051F341-GQ", 71, 32, 0, 0x7FFF, 0x8000, 0x83FF},
        {"C8051F305-GM", 64, 2, 0, 0x07FF, 0x0800, 0x0BFF},
        {"Si1000xx", 0, 64, 4, 0xFBFF, 0xFC00, 0xFFFF},
        {"three pages", 0, 16, 3, 0x3CFF, 0x3D00, 0x40FF},
        {"five: not a page count", 0, 16, 5, 0x3FFF, 0x4000, 0x43FF},
    };
    for (const auto& c : cases) {
        SetUp();
        ChooseChip(c.family, c.sizeKB, c.pages);
        ctx->Image[c.lockAddress] = 0x7F;
        // Copied after the lock byte is planted and before the take, so the loop below can demand
        // that bytes outside the erased places are unchanged.
        const ImageBuffer before = ctx->Image;

        TakeLockByteFromImage(*ctx);

        EXPECT_EQ(LockPositionFor(ctx->Job).Address, c.lockAddress) << c.chip;
        EXPECT_EQ(ctx->Job.LockByte1, 0x7F) << c.chip;
        EXPECT_EQ(Cells(LockPanel::Read), "01111111") << c.chip;
        // Only the read panel receives the taken value; the write/erase cells keep their starting
        // "1".
        EXPECT_EQ(Cells(LockPanel::WriteErase), "11111111") << c.chip;
        for (uint32_t a = 0; a < kImageSize; ++a) {
            const bool erased = a == c.lockAddress || (a >= c.fillFirst && a <= c.fillLast);
            const uint8_t want = erased ? 0xFF : before[a];
            if (ctx->Image[a] != want) {
                ADD_FAILURE() << c.chip << ": byte 0x" << std::hex << a;
                // One report per chip is enough; without the break a shifted fill would print a
                // failure for a long run of bytes.
                break;
            }
        }
    }
}

TEST_F(LockBytesTest, CellsShowTheBitsOfTheLockByte) {
    struct CellCase {
        uint8_t value;
        const char* cells;  // b7 .. b0
    };
    // 0x01 and 0x80 are the rows that expose a reversed bit order, since the other four values
    // read the same from either end.
    const CellCase cases[] = {
        {0x00, "00000000"}, {0xFF, "11111111"}, {0x01, "00000001"},
        {0x80, "10000000"}, {0xA5, "10100101"}, {0x3C, "00111100"},
    };
    for (const auto& c : cases) {
        SetUp();
        ChooseChip(71, 64, 4);
        ctx->Image[0xFBFF] = c.value;
        TakeLockByteFromImage(*ctx);
        EXPECT_EQ(Cells(LockPanel::Read), c.cells) << int{c.value};
        // Reading the cells back must return the same byte, because the settings step gets the
        // lock value from the cells and not from the image.
        EXPECT_EQ(LockByteFromCells(view.state.RdLock), c.value);
    }
}

TEST_F(LockBytesTest, LockPositionsOutsideTheImageLeaveItAlone) {
    struct OutsideCase {
        const char* name;
        uint32_t flashEnd;
        uint8_t pages;
        uint8_t lockByte;              // LockByte1 afterwards
        uint32_t fillFirst, fillLast;  // erased bytes, empty when first > last
    };
    // The wrapped rows come from unsigned subtraction: 0 - 0x200 and 0x2FF - 0x400 both end near
    // the top of the 32-bit range, far above kImageSize. LockByte1 is then 0xFF, the value of an
    // erased byte. In the last row the lock byte sits at 0xFFFFF - 0x200 = 0xFFDFF.
    const OutsideCase cases[] = {
        // The lock row wraps below address 0: nothing in the image is touched.
        {"wrapped below zero", 0, 2, 0xFF, 1, 0},
        {"wrapped, four pages", 0x2FF, 4, 0xFF, 1, 0},
        // A 1 MB chip without reserved pages: the fill after the lock row lies beyond the image.
        {"1 MB, no pages", 0xFFFFF, 0, 0x7F, 1, 0},
        // Two pages below a 1 MB end: the fill is cut at the image end.
        {"1 MB, two pages", 0xFFFFF, 2, 0x7F, 0xFFE00, 0xFFFFF},
    };
    for (const auto& c : cases) {
        SetUp();
        ctx->Job.FlashEnd = c.flashEnd;
        ctx->Job.ReservedPages = c.pages;
        const LockPosition at = LockPositionFor(ctx->Job);
        // A wrapped address must not be used as an index, so the byte is planted only when it
        // falls inside the image.
        if (at.Address < kImageSize) ctx->Image[at.Address] = 0x7F;
        const ImageBuffer before = ctx->Image;

        TakeLockByteFromImage(*ctx);

        EXPECT_EQ(ctx->Job.LockByte1, c.lockByte) << c.name;
        for (uint32_t a = 0; a < kImageSize; ++a) {
            // Where the row's range is 1 to 0 the second condition cannot hold, which leaves at
            // most the lock byte itself as erased.
            const bool erased = (at.Address < kImageSize && a == at.Address) ||
                                (a >= c.fillFirst && a <= c.fillLast);
            if (ctx->Image[a] != (erased ? 0xFF : before[a])) {
                ADD_FAILURE() << c.name << ": byte 0x" << std::hex << a;
                break;
            }
        }
    }
}

TEST_F(LockBytesTest, ChipChangeToTheSameLockPositionDropsTheTakenValue) {
    // "C8051F341-GQ" then "C8051F343-GQ": both 32 KB without reserved pages.
    ChooseChip(71, 32, 0);
    ctx->Image[0x7FFF] = 0x12;
    TakeLockByteFromImage(*ctx);
    EXPECT_EQ(Cells(LockPanel::Read), "00010010");
    ChooseChip(71, 32, 0);
    // The first take left 0xFF at 0x7FFF, so taking again at the same address reads that 0xFF. The
    // earlier 0x12 is gone from the image, the job and the cells.
    TakeLockByteFromImage(*ctx);
    EXPECT_EQ(ctx->Job.LockByte1, 0xFF);
    EXPECT_EQ(Cells(LockPanel::Read), "11111111");
}

TEST_F(LockBytesTest, TakeSiM3LockWord) {
    struct WordCase {
        uint32_t word;
        bool locked;
    };
    // All zeros and all ones both mean unlocked. One differing bit at either end, as in 0x00000001
    // or 0xFFFFFFFE, already means locked.
    const WordCase cases[] = {
        {0x00000000, false}, {0xFFFFFFFF, false}, {0x12345678, true},
        {0x00000001, true},  {0x80000000, true},  {0xFFFFFFFE, true},
    };
    for (const auto& c : cases) {
        SetUp();
        ChooseChip(248, 256, 0);
        view.state.ChkBoxLockSiM3x = !c.locked;  // the opposite, so a missed write shows
        // The word is stored with its low byte first: 0x12345678 becomes 78 56 34 12 from
        // kSiM3LockAddress upwards.
        for (uint32_t i = 0; i < 4; ++i) {
            ctx->Image[kSiM3LockAddress + i] = static_cast<uint8_t>(c.word >> (8 * i));
        }
        const ImageBuffer before = ctx->Image;

        TakeSiM3LockFromImage(*ctx);

        EXPECT_EQ(ctx->Job.LockByte1, c.locked ? 0x5A : 0xFF) << std::hex << c.word;
        EXPECT_EQ(view.state.ChkBoxLockSiM3x, c.locked) << std::hex << c.word;
        for (uint32_t a = 0; a < kImageSize; ++a) {
            // The four bytes are erased whether or not the word meant locked, so a word of zeros
            // also turns into 0xFF bytes.
            const bool erased = a >= kSiM3LockAddress && a < kSiM3LockAddress + 4;
            if (ctx->Image[a] != (erased ? 0xFF : before[a])) {
                ADD_FAILURE() << std::hex << c.word << ": byte 0x" << a;
                break;
            }
        }
    }
}

// ---- The lock step ----------------------------------------------------------------------

struct StepCase {
    const char* name;
    uint8_t family;
    uint8_t readCells;   // RdLockB7..B0
    uint8_t writeCells;  // WtErsLockB7..B0
    bool siM3Ticked;
    uint8_t siM3Before;
    LockFields expected;
};

void ShowCells(std::array<std::string, kLockCellCount>& cells, uint8_t value) {
    for (uint8_t bit = 0; bit < kLockCellCount; ++bit) cells[bit] = (value >> bit) & 1 ? "1" : "0";
}

TEST_F(LockBytesTest, LockStepPerFamilyClass) {
    // Families 16, 32 and 64 send two bytes, one per panel. From 65 up to 247 a single byte is
    // sent: LockByte2 repeats LockByte1 and the write/erase cells are ignored. Families 248 to 250
    // ignore the cells and use the tick box, giving 0x5A with flag 1 or 0xFF with flag 0. The last
    // row shows that other families leave SiM3Flags as it was.
    const StepCase cases[] = {
        {"Si10xx", 0, 0x3C, 0xA5, false, 0, {0x3C, 0x3C, 1, 0}},
        {"C8051F00xx, two bytes", 16, 0x3C, 0xA5, false, 0, {0x3C, 0xA5, 2, 0}},
        {"C8051F13xx", 32, 0x01, 0x80, false, 0, {0x01, 0x80, 2, 0}},
        {"C8051F30xx, last with two", 64, 0x7F, 0xFF, false, 0, {0x7F, 0xFF, 2, 0}},
        {"C8051F31xx, first with one", 65, 0x7F, 0x00, false, 0, {0x7F, 0x7F, 1, 0}},
        {"C8051F34xx", 71, 0x7F, 0x00, true, 0, {0x7F, 0x7F, 1, 0}},
        {"C8051F98xx", 135, 0x55, 0x00, false, 0, {0x55, 0x55, 1, 0}},
        {"CPT", 224, 0xC3, 0x00, false, 0, {0xC3, 0xC3, 1, 0}},
        {"Si4010", 240, 0x0F, 0x00, false, 0, {0x0F, 0x0F, 1, 0}},
        {"no entry uses 247", 247, 0x0F, 0x00, true, 0, {0x0F, 0x0F, 1, 0}},
        {"SiM3C1 locked", 248, 0x00, 0x00, true, 0, {0x5A, 0xFF, 1, 1}},
        {"SiM3L1 unlocked", 249, 0x00, 0x00, false, 1, {0xFF, 0xFF, 1, 0}},
        {"SiM3U1 locked", 250, 0x12, 0x34, true, 0, {0x5A, 0xFF, 1, 1}},
        {"SiM3Flags kept elsewhere", 16, 0xFF, 0xFF, false, 1, {0xFF, 0xFF, 2, 1}},
    };
    for (const auto& c : cases) {
        SetUp();
        ctx->Job.FamilyCode = c.family;
        ctx->Job.SiM3Flags = c.siM3Before;
        ShowCells(view.state.RdLock, c.readCells);
        ShowCells(view.state.WtErsLock, c.writeCells);
        view.state.ChkBoxLockSiM3x = c.siM3Ticked;
        ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok) << c.name;
        EXPECT_EQ(ctx->Job.LockByte1, c.expected.LockByte1) << c.name;
        EXPECT_EQ(ctx->Job.LockByte2, c.expected.LockByte2) << c.name;
        EXPECT_EQ(ctx->Job.LockByteCount, c.expected.LockByteCount) << c.name;
        EXPECT_EQ(ctx->Job.SiM3Flags, c.expected.SiM3Flags) << c.name;
    }
}

TEST(LockCells, CaptionsOtherThanZeroCountAsOne) {
    // Cell 0 is listed first. Cells 1, 2, 3, 4 and 6 hold something other than "0", an empty
    // caption included, so those bits are set: 2 + 4 + 8 + 16 + 64 = 0x5E.
    std::array<std::string, kLockCellCount> cells{"0", "", "1", "x", "00", "0", " ", "0"};
    EXPECT_EQ(LockByteFromCells(cells), 0b01011110);
}

// From the image to the lock fields a command sends: the lock value taken at load time
// reaches the settings through the cells.
TEST_F(LockBytesTest, LockValueTakenFromTheImageIsSent) {
    struct SentCase {
        const char* chip;
        uint8_t family;
        uint16_t sizeKB;
        uint8_t pages;
        uint32_t lockAddress;
        LockFields expected;
    };
    // The two-byte families get 0xFF as second byte from the untouched write/erase cells, while
    // the one-byte family repeats 0x7F.
    const SentCase cases[] = {
        {"C8051F340-GQ", 71, 64, 4, 0xFBFF, {0x7F, 0x7F, 1, 0}},
        {"C8051F000", 16, 32, 2, 0x7DFF, {0x7F, 0xFF, 2, 0}},
        {"C8051F130", 32, 128, 4, 0x1FBFF, {0x7F, 0xFF, 2, 0}},
    };
    for (const auto& c : cases) {
        SetUp();
        ChooseChip(c.family, c.sizeKB, c.pages);
        ctx->Image[c.lockAddress] = 0x7F;
        TakeLockByteFromImage(*ctx);
        ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok) << c.chip;
        EXPECT_EQ(ctx->Job.LockByte1, c.expected.LockByte1) << c.chip;
        EXPECT_EQ(ctx->Job.LockByte2, c.expected.LockByte2) << c.chip;
        EXPECT_EQ(ctx->Job.LockByteCount, c.expected.LockByteCount) << c.chip;
        // The value now travels only in the lock fields; its place in the image is blank.
        EXPECT_EQ(ctx->Image[c.lockAddress], 0xFF) << c.chip;
    }
}

// ---- Cell toggling ----------------------------------------------------------------------

TEST(LockCells, SingleClickToggle) {
    struct ToggleCase {
        const char* before;
        const char* after;
    };
    // Only the exact caption "1" turns into "0". Anything else, even "11" or an empty caption,
    // becomes "1".
    const ToggleCase cases[] = {{"1", "0"}, {"0", "1"}, {"", "1"}, {"x", "1"}, {"11", "1"}};
    for (const auto& c : cases) EXPECT_EQ(ToggledCaption(c.before), c.after) << c.before;
}

TEST_F(LockBytesTest, ToggleLockCellChangesOnlyThatCell) {
    struct CellClick {
        LockPanel panel;
        uint8_t bit;
        const char* read;   // b7 .. b0 afterwards
        const char* write;  // b7 .. b0 afterwards
    };
    // The clicks build on each other, as there is no SetUp between rows: the fourth click restores
    // the bit that the first one cleared. Reordering rows changes the expected strings.
    const CellClick clicks[] = {
        {LockPanel::Read, 3, "11110111", "11111111"},
        {LockPanel::Read, 7, "01110111", "11111111"},
        {LockPanel::WriteErase, 0, "01110111", "11111110"},
        {LockPanel::Read, 3, "01111111", "11111110"},
        {LockPanel::Read, 8, "01111111", "11111110"},  // no such cell: ignored
    };
    for (const auto& c : clicks) {
        ToggleLockCell(*ctx, c.panel, c.bit);
        EXPECT_EQ(Cells(LockPanel::Read), c.read) << int{c.bit};
        EXPECT_EQ(Cells(LockPanel::WriteErase), c.write) << int{c.bit};
    }
}

}  // namespace
}  // namespace kelvor::job

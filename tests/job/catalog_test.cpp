/*
 * Checks the chip catalog from its raw table up to the effect of a choice on the job and the main
 * window. The first tests read the table, the SiM3 caption rule, the menu list and the family
 * set-up directly, as plain data and functions on a bare JobSettings. The fixture tests then drive
 * the same data through ChipEntryClick and DevButtonClick on an AppContext whose window is a
 * recording fake, and compare both the Job fields and the recorded window calls. Fields are often
 * filled with odd values first, so that a field left unwritten shows up as a failure.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editions/CatalogTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/catalog_fakes.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace kelvor::job {
namespace {

using testing::FakeDialogs;
using testing::FakeLog;
using testing::catalog::FakeChipView;

// Turns a caption into the index that ChipEntryClick takes, by the entry's distance from the start
// of the table. An unknown caption fails the test and gives the table's size, an index that
// ChipEntryClick ignores. EXPECT is needed here because ASSERT cannot be used in a function that
// returns a value.
size_t IndexOf(std::string_view caption) {
    const ChipEntry* entry = FindChipEntry(caption);
    EXPECT_NE(entry, nullptr) << caption;
    return entry ? static_cast<size_t>(entry - ChipEntries().data()) : ChipEntries().size();
}

// Joins the group names from the outermost inwards, for example "C8051F3xxxx > C8051F34xx". An
// entry at the top of the menu has Depth 0 and gives an empty string.
std::string PathText(const ChipEntry& entry) {
    const ChipGroupPath path = GroupPathOf(entry);
    std::string text;
    // Depth bounds the loop because it tells how many of the Names are in use.
    for (uint8_t i = 0; i < path.Depth; ++i) {
        if (i) text += " > ";
        text += path.Names[i];
    }
    return text;
}

// The logic with a recording window, reset as at start-up.
class ChipSetupTest : public ::testing::Test {
  protected:
    // Some tests call this again inside their loops to get a fresh context. It leaves view, log
    // and boxes as they are, so a test that counts recorded calls must clear them itself.
    void SetUp() override {
        ctx = std::make_unique<ops::AppContext>();
        ctx->Chip = &view;
        ctx->Log = &log;
        ctx->Boxes = &boxes;
        // The pointers have to be set before this call, since the reset writes the start text
        // through the view.
        InitJobSetup(*ctx);
    }
    // Stands for the click on an entry alone. What DevButtonClick does before and after the
    // window, clearing Si4010Mark and setting the final ChipVariantFlags, does not happen on this
    // path.
    void Choose(std::string_view caption) { ChipEntryClick(*ctx, IndexOf(caption)); }
    // The chip button, with the operator choosing caption in the chip window.
    void ChooseThroughButton(std::string_view caption) {
        // The fake view calls this from inside ShowChipSelect, so the choice takes place while
        // DevButtonClick is still running, as with a modal window.
        view.whileShown = [this, caption] { Choose(caption); };
        DevButtonClick(*ctx);
        // Without this a later DevButtonClick would repeat the choice instead of acting as a
        // dismissed window.
        view.whileShown = nullptr;
    }

    FakeChipView view;
    FakeLog log;
    FakeDialogs boxes;
    // Declared last so that it is destroyed first, while the fakes it points to still exist.
    std::unique_ptr<ops::AppContext> ctx;
};

// ---------------------------------------------------------------------------------------
// The table

TEST(CatalogTable, HoldsEveryEntryOnceWithAShortCaption) {
    const auto entries = ChipEntries();
    // The exact count makes an added or lost row fail here; it has to be changed together with the
    // table.
    ASSERT_EQ(entries.size(), 396u);
    std::set<std::string_view> captions;
    for (const ChipEntry& entry : entries) {
        // insert reports false in its second member when the caption is already in the set.
        // Captions must be unique because FindChipEntry looks entries up by them.
        EXPECT_TRUE(captions.insert(entry.Caption).second) << "twice: " << entry.Caption;
        EXPECT_LE(entry.Caption.size(), 16u) << entry.Caption;
        EXPECT_FALSE(entry.Caption.empty());
        EXPECT_GT(entry.FlashSizeKB, 0u) << entry.Caption;
        EXPECT_LE(entry.FlashSizeKB, 1024u) << entry.Caption;  // fits the image
    }
    // A lookup that finds nothing gives a null pointer, for the empty caption too, and IndexOf
    // relies on that.
    EXPECT_EQ(FindChipEntry("C8051F999"), nullptr);
    EXPECT_EQ(FindChipEntry(""), nullptr);
}

// Every entry carries the family code of its menu group.
TEST(CatalogTable, FamilyCodeFollowsTheMenuGroup) {
    // The keys are a mix of levels: "C8051F34xx" is an inner group, while "C8051F8xxxx" and
    // "Si10xx RF MCUs" are outer ones whose inner groups share one code and are not listed.
    const std::map<std::string_view, int> familyOfGroup = {
        {"Si10xx RF MCUs", 0},    {"C8051F00xx", 16},       {"C8051F01xx", 16},
        {"C8051F02xx", 16},       {"C8051F04xx", 21},       {"C8051F13xx", 32},
        {"C8051F30xx", 64},       {"C8051F31xx", 65},       {"C8051F32xx", 65},
        {"C8051F33xx", 69},       {"C8051F34xx", 71},       {"C8051F35xx", 73},
        {"C8051F36xx", 74},       {"C8051F37xx", 75},       {"C8051F38xx", 76},
        {"C8051F39xx", 77},       {"C8051F4xxxx", 80},      {"C8051F50xx", 96},
        {"C8051F51xx", 96},       {"C8051F52xx", 96},       {"C8051F53xx", 96},
        {"C8051F54xx", 101},      {"C8051F55xx", 103},      {"C8051F56xx", 107},
        {"C8051F57xx", 107},      {"C8051F58xx", 109},      {"C8051F59xx", 109},
        {"C8051F8xxxx", 112},     {"C8051F90xx", 128},      {"C8051F91xx", 128},
        {"C8051F92xx", 131},      {"C8051F93xx", 131},      {"C8051F96xxx", 133},
        {"C8051F97xx", 134},      {"C8051F98xx", 135},      {"C8051F99xx", 135},
        {"CPTxxx Series", 224},   {"SiM3C1xxx Chips", 248}, {"SiM3L1xxx Chips", 249},
        {"SiM3U1xxx Chips", 250},
    };
    for (const ChipEntry& entry : ChipEntries()) {
        const ChipGroupPath path = GroupPathOf(entry);
        // Zero is a real family code, so -1 marks "not found". No entry can carry it, so a group
        // that is missing from the map fails the comparison below.
        int expected = -1;
        if (path.Depth == 0) {
            // Si4010xx is the one entry accepted outside every group; another one there would keep
            // -1 and fail.
            expected = entry.Caption == "Si4010xx" ? 240 : -1;
        } else {
            // The innermost group that the family table names decides.
            for (int level = path.Depth - 1; level >= 0 && expected < 0; --level) {
                // For Si1000xx the path is "Si10xx RF MCUs", "Si100xxx": level 1 is not in the
                // map, level 0 is, and the code becomes 0, which also ends the loop.
                auto it = familyOfGroup.find(path.Names[static_cast<size_t>(level)]);
                if (it != familyOfGroup.end()) expected = it->second;
            }
        }
        EXPECT_EQ(entry.FamilyCode, expected) << entry.Caption;
    }
}

// One expected outcome of choosing a chip through the chip button, from a job whose fields held
// other values before.
struct ChosenEntry {
    const char* caption;
    const char* path;
    uint8_t family;
    uint16_t flashKB;
    uint8_t reserved;
    // When set, the choice must also write the configuration area 0x1C00 to 0x1DFF, which is 512
    // bytes; otherwise that area must stay untouched.
    bool cpt;
    bool si4010;
    // The last address, inclusive: FlashSizeKB * 1024 - 1, so 64 KB gives 0xFFFF and 96 KB gives
    // 0x17FFF.
    uint32_t flashEnd;
    // Follows the size except for the CPT family, which shows "512 Bytes" although its entries
    // hold a size of 1 KB.
    const char* label;
    uint8_t variantFlags;  // after the chip window has closed
};

const ChosenEntry kChosenEntries[] = {
    {"C8051F340-GQ", "C8051F3xxxx > C8051F34xx", 71, 64, 4, false, false, 0xFFFF, "64 KB.", 0x01},
    {"C8051F341-GQ", "C8051F3xxxx > C8051F34xx", 71, 32, 0, false, false, 0x7FFF, "32 KB.", 0x01},
    {"C8051F34D-GQ", "C8051F3xxxx > C8051F34xx", 71, 64, 4, false, false, 0xFFFF, "64 KB.", 0x01},
    {"SiM3L134-C-Gx", "SiM3L1xxx Chips", 249, 32, 0, false, false, 0x7FFF, "32 KB.", 0},
    {"SiM3U167-B-Gx", "SiM3U1xxx Chips", 250, 256, 0, false, false, 0x3FFFF, "256 KB.", 0},
    {"SiM3C154-B-Gx", "SiM3C1xxx Chips", 248, 128, 0, false, false, 0x1FFFF, "128 KB.", 0},
    {"CPT212B-A01-GM", "CPTxxx Series", 224, 1, 0, true, false, 0x3FF, "512 Bytes", 0x40},
    {"CPT007B-A02-GU", "CPTxxx Series", 224, 1, 0, true, false, 0x3FF, "512 Bytes", 0x40},
    {"Si4010xx", "", 240, 8, 0, false, true, 0x1FFF, "8 KB.", 0},
    {"Si1000xx", "Si10xx RF MCUs > Si100xxx", 0, 64, 4, false, false, 0xFFFF, "64 KB.", 0},
    {"Si1061xx", "Si10xx RF MCUs > Si106xxxx", 0, 32, 4, false, false, 0x7FFF, "32 KB.", 0},
    {"Si1063xx", "Si10xx RF MCUs > Si106xxxx", 0, 32, 0, false, false, 0x7FFF, "32 KB.", 0},
    {"Si1085xx", "Si10xx RF MCUs > Si108xxxx", 0, 8, 0, false, false, 0x1FFF, "8 KB.", 0},
    {"C8051F000", "C8051F0xxxx > C8051F00xx", 16, 32, 2, false, false, 0x7FFF, "32 KB.", 0},
    {"C8051F047", "C8051F0xxxx > C8051F04xx", 21, 32, 0, false, false, 0x7FFF, "32 KB.", 0},
    {"C8051F131", "C8051F1xxxx > C8051F13xx", 32, 128, 4, false, false, 0x1FFFF, "128 KB.", 0},
    {"C8051F305-GS", "C8051F3xxxx > C8051F30xx", 64, 2, 0, false, false, 0x7FF, "2 KB.", 0},
    {"C8051F330D", "C8051F3xxxx > C8051F33xx", 69, 8, 2, false, false, 0x1FFF, "8 KB.", 0},
    {"C8051F38C-GQ", "C8051F3xxxx > C8051F38xx", 76, 16, 0, false, false, 0x3FFF, "16 KB.", 0},
    {"C8051F412-GQ", "C8051F4xxxx", 80, 16, 0, false, false, 0x3FFF, "16 KB.", 0},
    {"C8051F589-IM", "C8051F5xxxx > C8051F58xx", 109, 96, 0, false, false, 0x17FFF, "96 KB.", 0},
    {"C8051F80x-XX", "C8051F8xxxx > C8051F80xxx", 112, 16, 0, false, false, 0x3FFF, "16 KB.", 0},
    {"C8051F985-GM", "C8051F9xxxx > C8051F98xx", 135, 2, 0, false, false, 0x7FF, "2 KB.", 0},
    {"C8051F997-GU", "C8051F9xxxx > C8051F99xx", 135, 8, 0, false, false, 0x1FFF, "8 KB.", 0},
};

TEST_F(ChipSetupTest, ChosenEntriesWriteTheirFields) {
    for (const ChosenEntry& c : kChosenEntries) {
        SCOPED_TRACE(c.caption);
        // The recorded calls have to go before SetUp runs, because the test expects exactly one
        // family set-up for each row.
        view = FakeChipView{};
        SetUp();
        // Fields a choice must overwrite, and fields only some entries write.
        ctx->Job.ChipCode = 0x5A;
        // None of these values is a right answer for a row, so a match after the choice proves
        // that the field was written.
        ctx->Job.FlashSizeKB = 0x4321;
        ctx->Job.ReservedPages = 0x77;
        ctx->Job.ConfigAreaStart = 0x1111;
        ctx->Job.ConfigAreaEnd = 0x2222;
        ctx->Job.Si4010Mark = 0x33;
        ctx->Job.FlashStart = 0x99;

        // Goes through the button and not through Choose, since the expected variant flags appear
        // when the window closes.
        ChooseThroughButton(c.caption);

        const JobSettings& job = ctx->Job;
        const ChipEntry* entry = FindChipEntry(c.caption);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(PathText(*entry), c.path);
        EXPECT_EQ(job.FamilyCode, c.family);
        EXPECT_EQ(job.ChipCode, 0);
        EXPECT_EQ(job.FlashSizeKB, c.flashKB);
        EXPECT_EQ(job.ReservedPages, c.reserved);
        // For other chips the preset 0x1111 must survive, which shows that the choice does not
        // clear the area either.
        EXPECT_EQ(job.ConfigAreaStart, c.cpt ? 0x1C00 : 0x1111);
        EXPECT_EQ(job.ConfigAreaEnd, c.cpt ? 0x1DFF : 0x2222);
        // The preset 0x33 turns into 0 for other chips because DevButtonClick clears the mark
        // before the window opens; the Si4010 entry then sets it to 0xF0.
        EXPECT_EQ(job.Si4010Mark, c.si4010 ? 0xF0 : 0);
        EXPECT_EQ(job.FlashStart, 0u);
        EXPECT_EQ(job.FlashEnd, c.flashEnd);
        EXPECT_EQ(job.ChipVariantFlags, c.variantFlags);
        EXPECT_TRUE(job.ChipSelected);
        EXPECT_EQ(job.ChipName, c.caption);
        EXPECT_EQ(view.editText, c.caption);
        EXPECT_EQ(view.flashLabel, c.label);
        EXPECT_TRUE(view.flashLabelVisible);
        // Has to be an ASSERT, as the next line reads the first element.
        ASSERT_EQ(view.setups.size(), 1u);
        // Compares the whole structure, so the window must have received the set-up of the chosen
        // family unchanged.
        EXPECT_EQ(view.setups[0], FamilySetupFor(c.family));
    }
}

// The Chinese edition gives four Si106x entries no reserved pages; nothing else changes.
TEST(CatalogTable, EditionValueOfTheSi106xReservedPages) {
    // A separate copy with one value changed; the texts that other tests read through
    // catalogTexts() stay as they are.
    editions::CatalogTexts zh = editions::catalogTexts();
    zh.Si106xReservedPages = 0;
    struct Case {
        const char* caption;
        int english;
        int chinese;
    };
    // Besides the four affected entries there are Si106x entries that already have 0 pages, and
    // chips of other groups whose 4 or 2 pages must not change.
    const Case cases[] = {
        {"Si1060xx", 4, 0}, {"Si1061xx", 4, 0},     {"Si1062xx", 4, 0},     {"Si1064xx", 4, 0},
        {"Si1063xx", 0, 0}, {"Si1000xx", 4, 4},     {"C8051F340-GQ", 4, 4}, {"C8051F000", 2, 2},
        {"Si1065xx", 0, 0}, {"C8051F912-GU", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const ChipEntry* entry = FindChipEntry(c.caption);
        ASSERT_NE(entry, nullptr);
        JobSettings job;
        SelectChipEntry(job, *entry, editions::catalogTexts());
        EXPECT_EQ(job.ReservedPages, c.english);
        // Clears away the result of the first selection, so that an entry expected to keep its 4
        // pages must have them written again.
        job.ReservedPages = 0x55;
        SelectChipEntry(job, *entry, zh);
        EXPECT_EQ(job.ReservedPages, c.chinese);
    }
}

// ---------------------------------------------------------------------------------------
// SiM3: one rule from the caption

TEST(CatalogSiM3, RuleAgreesWithEveryTableRow) {
    int sim3Rows = 0;
    for (const ChipEntry& entry : ChipEntries()) {
        const bool sim3Family = entry.FamilyCode >= 248 && entry.FamilyCode <= 250;
        // Checked in both directions: a SiM3 row without the flag fails, and so does a flagged row
        // of another family.
        EXPECT_EQ(sim3Family, (entry.Flags & kEntrySiM3Rule) != 0) << entry.Caption;
        if (!sim3Family) continue;
        ++sim3Rows;
        JobSettings job;
        // The value 9 shows that the rule itself writes both fields and does not rely on a fresh
        // job.
        job.ChipCode = 9;
        job.ReservedPages = 9;
        // The rule gets the caption alone, so agreement with the row means that the row's numbers
        // can be derived from its name.
        SelectSiM3Entry(job, entry.Caption);
        EXPECT_EQ(job.FamilyCode, entry.FamilyCode) << entry.Caption;
        EXPECT_EQ(job.FlashSizeKB, entry.FlashSizeKB) << entry.Caption;
        EXPECT_EQ(job.ReservedPages, entry.ReservedPages) << entry.Caption;
        EXPECT_EQ(job.ChipCode, 0) << entry.Caption;
    }
    // Keeps the loop from passing with nothing compared, should the family test above stop
    // matching rows.
    EXPECT_EQ(sim3Rows, 29);
}

// The rule reads the 5th and 7th characters; anything else falls to its last branch.
TEST(CatalogSiM3, RuleReadsSeriesAndSizeCharacters) {
    struct Case {
        const char* caption;
        int family;
        int flashKB;
    };
    // The 5th character picks the family: C is 248, L is 249, and anything else is 250, including
    // a lower-case c. The 7th picks the size, doubling from 16 KB at 2 up to 512 KB at 7; an 8,
    // another character or none gives 1024 KB. The short captions at the end check that a missing
    // character takes the same last branch and is not read past the end of the text.
    const Case cases[] = {
        {"SiM3C124-B-Gx", 248, 16},
        {"SiM3L134-C-Gx", 249, 32},
        {"SiM3U144-B-Gx", 250, 64},
        {"SiM3X154-B-Gx", 250, 128},
        {"SiM3c164-B-Gx", 250, 256},
        {"SiM3C174-B-Gx", 248, 512},
        {"SiM3L184-B-Gx", 249, 1024},
        {"SiM3L1x4-B-Gx", 249, 1024},
        {"SiM3C", 248, 1024},
        {"SiM3", 250, 1024},
        {"", 250, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        JobSettings job;
        job.ChipCode = 3;
        job.ReservedPages = 4;
        job.Si4010Mark = 0xF0;
        SelectSiM3Entry(job, c.caption);
        EXPECT_EQ(job.FamilyCode, c.family);
        EXPECT_EQ(job.FlashSizeKB, c.flashKB);
        EXPECT_EQ(job.ChipCode, 0);
        EXPECT_EQ(job.ReservedPages, 0);
        EXPECT_EQ(job.Si4010Mark, 0xF0);  // not the rule's to touch
    }
}

// ---------------------------------------------------------------------------------------
// The menu

std::vector<std::string> TopLevelMenu() {
    std::vector<std::string> items;
    for (const ChipMenuItem& item : ChipMenuItems()) {
        // The menu is one flat list in which Depth gives the nesting; entries and separators
        // inside groups are skipped here.
        if (item.Depth != 0) continue;
        items.emplace_back(item.Kind == ChipMenuItemKind::Separator ? "-" : CaptionOf(item));
    }
    return items;
}

// The captions directly inside a group, in menu order ("-" for a separator).
std::vector<std::string> ChildrenOf(std::string_view group) {
    std::vector<std::string> children;
    const auto items = ChipMenuItems();
    // The scan goes on after a match, so a second group of the same name would add its children
    // and break the comparison. An unknown name gives an empty list.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Kind != ChipMenuItemKind::Group || CaptionOf(items[i]) != group) continue;
        // A group's content is the run of deeper items right behind it, and the first item at the
        // group's own depth or above ends it.
        for (size_t j = i + 1; j < items.size() && items[j].Depth > items[i].Depth; ++j) {
            // Keeps direct children only: for "Si10xx RF MCUs" at depth 0 this takes "Si100xxx" at
            // depth 1 and passes over "Si1000xx" at depth 2.
            if (items[j].Depth != items[i].Depth + 1) continue;
            children.emplace_back(
                items[j].Kind == ChipMenuItemKind::Separator ? "-" : CaptionOf(items[j]));
        }
    }
    return children;
}

TEST(CatalogMenu, TopLevelOrderAndSeparators) {
    const std::vector<std::string> expected = {
        "Si4010xx",        "Si10xx RF MCUs",  "-",           "SiM3C1xxx Chips",
        "SiM3L1xxx Chips", "SiM3U1xxx Chips", "-",           "C8051F0xxxx",
        "C8051F1xxxx",     "C8051F3xxxx",     "C8051F4xxxx", "C8051F5xxxx",
        "C8051F8xxxx",     "C8051F9xxxx",     "-",           "CPTxxx Series",
    };
    EXPECT_EQ(TopLevelMenu(), expected);
    // Counts separators at every depth. The top level already accounts for three, so a total of
    // three means that no group contains one.
    int separators = 0;
    for (const ChipMenuItem& item : ChipMenuItems()) {
        separators += item.Kind == ChipMenuItemKind::Separator ? 1 : 0;
    }
    EXPECT_EQ(separators, 3);
}

TEST(CatalogMenu, GroupsHoldTheirChildrenInOrder) {
    struct Case {
        const char* group;
        std::vector<std::string> children;
    };
    // Some groups hold further groups, others hold entries directly, and both are listed in the
    // order in which the menu shows them.
    const Case cases[] = {
        {"Si10xx RF MCUs",
         {"Si100xxx", "Si101xxx", "Si102xxxx", "Si103xxxx", "Si106xxxx", "Si108xxxx"}},
        {"C8051F0xxxx", {"C8051F00xx", "C8051F01xx", "C8051F02xx", "C8051F04xx"}},
        {"C8051F1xxxx", {"C8051F13xx"}},
        {"C8051F3xxxx",
         {"C8051F30xx", "C8051F31xx", "C8051F32xx", "C8051F33xx", "C8051F34xx", "C8051F35xx",
          "C8051F36xx", "C8051F37xx", "C8051F38xx", "C8051F39xx"}},
        {"C8051F4xxxx", {"C8051F410-GQ", "C8051F411-GM", "C8051F412-GQ", "C8051F413-GM"}},
        {"C8051F5xxxx",
         {"C8051F50xx", "C8051F51xx", "C8051F52xx", "C8051F53xx", "C8051F54xx", "C8051F55xx",
          "C8051F56xx", "C8051F57xx", "C8051F58xx", "C8051F59xx"}},
        {"C8051F8xxxx",
         {"C8051F80xxx", "C8051F81xxx", "C8051F82xxx", "C8051F83xxx", "C8051F85xxx",
          "C8051F86xxx"}},
        {"C8051F9xxxx",
         {"C8051F90xx", "C8051F91xx", "C8051F92xx", "C8051F93xx", "C8051F96xxx", "C8051F97xx",
          "C8051F98xx", "C8051F99xx"}},
        {"CPTxxx Series",
         {"CPT112S-A02-GM", "CPT112S-A02-GU", "CPT007B-A02-GM", "CPT007B-A02-GU",
          "CPT212B-A01-GM"}},
        {"Si106xxxx", {"Si1060xx", "Si1061xx", "Si1062xx", "Si1063xx", "Si1064xx", "Si1065xx"}},
        {"C8051F34xx",
         {"C8051F340-GQ", "C8051F341-GQ", "C8051F342-GQ", "C8051F342-GM", "C8051F343-GQ",
          "C8051F343-GM", "C8051F344-GQ", "C8051F345-GQ", "C8051F346-GQ", "C8051F346-GM",
          "C8051F347-GQ", "C8051F347-GM", "C8051F348-GQ", "C8051F349-GQ", "C8051F34A-GQ",
          "C8051F34A-GM", "C8051F34B-GQ", "C8051F34B-GM", "C8051F34C-GQ", "C8051F34D-GQ"}},
        {"SiM3L1xxx Chips",
         {"SiM3L167-C-Gx", "SiM3L166-C-Gx", "SiM3L164-C-Gx", "SiM3L156-C-Gx", "SiM3L154-C-Gx",
          "SiM3L146-C-Gx", "SiM3L144-C-Gx", "SiM3L136-C-Gx", "SiM3L134-C-Gx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(ChildrenOf(c.group), c.children);
    }
}

// Walking the menu meets every entry once, in table order, inside the groups of its path.
TEST(CatalogMenu, EveryEntryOnceUnderItsPath) {
    std::vector<std::string_view> open;  // the groups enclosing the current item
    std::set<uint16_t> groupsSeen;
    size_t nextEntry = 0;
    for (const ChipMenuItem& item : ChipMenuItems()) {
        // An item may lie at most one level below the one before it, and only when that one was a
        // group. Otherwise the resize below would grow the stack with empty names.
        ASSERT_LE(item.Depth, open.size());
        // Leaves the groups that have ended. After the entries of "Si100xxx" at depth 2, the group
        // "Si101xxx" at depth 1 cuts the stack back to "Si10xx RF MCUs" before it is pushed.
        open.resize(item.Depth);
        if (item.Kind == ChipMenuItemKind::Group) {
            // Uses the group's index, so a group that appeared twice in the menu would be caught.
            EXPECT_TRUE(groupsSeen.insert(item.Index).second) << CaptionOf(item);
            open.push_back(CaptionOf(item));
        } else if (item.Kind == ChipMenuItemKind::Entry) {
            // Demanding the next index in sequence rules out gaps, repeats and a changed order in
            // one check.
            ASSERT_EQ(item.Index, nextEntry);
            const ChipEntry& entry = ChipEntries()[item.Index];
            const ChipGroupPath path = GroupPathOf(entry);
            // Must hold before the names are compared, as the loop below indexes the path by the
            // size of the stack.
            ASSERT_EQ(path.Depth, open.size()) << entry.Caption;
            for (size_t i = 0; i < open.size(); ++i) {
                EXPECT_EQ(path.Names[i], open[i]) << entry.Caption;
            }
            ++nextEntry;
        }
    }
    // Catches entries missing at the end of the menu, which the check of the sequence cannot see.
    EXPECT_EQ(nextEntry, ChipEntries().size());
    EXPECT_EQ(groupsSeen.size(), ChipGroups().size());
}

// ---------------------------------------------------------------------------------------
// Family set-up of the main window

enum Column { kSi10xx, kC8051F, kCpt, kSi4010, kSiM3, kColumns };

// One on/off property of the main window with its value for each class of chip.
struct FlagRow {
    const char* control;
    // A pointer to member, so one loop can read any flag as setup.*field, and a new control needs
    // only a new row.
    bool FamilySetup::*field;
    // Indexed by Column, so the order of the values has to match that enum.
    std::array<bool, kColumns> expected;  // Si10xx, C8051F, CPT, Si4010, SiM3
};

const FlagRow kFlagRows[] = {
    {"SpdBtnErase shown", &FamilySetup::SpdBtnEraseVisible, {1, 1, 0, 0, 1}},
    {"EraseChip1 shown", &FamilySetup::EraseChip1Visible, {1, 1, 0, 1, 1}},
    {"BlankCheck1 shown", &FamilySetup::BlankCheck1Visible, {1, 1, 0, 1, 1}},
    {"SpdBtnBlankChk shown", &FamilySetup::SpdBtnBlankChkVisible, {1, 1, 0, 1, 1}},
    {"SpdBtnVerify shown", &FamilySetup::SpdBtnVerifyVisible, {1, 1, 1, 0, 1}},
    {"VeriufyProg1 shown", &FamilySetup::VeriufyProg1Visible, {1, 1, 1, 0, 1}},
    {"AutoSpdBtn shown", &FamilySetup::AutoSpdBtnVisible, {1, 1, 1, 0, 1}},
    {"AutoProgram1 shown", &FamilySetup::AutoProgram1Visible, {1, 1, 1, 0, 1}},
    {"EnSecuChkBox shown", &FamilySetup::EnSecuChkBoxVisible, {1, 1, 0, 0, 1}},
    {"RadioGroupIF enabled", &FamilySetup::RadioGroupIFEnabled, {1, 1, 1, 0, 0}},
    {"RadioGpVolt enabled", &FamilySetup::RadioGpVoltEnabled, {1, 1, 1, 0, 1}},
    {"ChkBoxSnOrd ticked", &FamilySetup::ChkBoxSnOrdTicked, {0, 0, 0, 1, 1}},
    {"SecuLabel shown", &FamilySetup::SecuLabelVisible, {1, 0, 0, 0, 0}},
    {"PanelLA shown", &FamilySetup::PanelLAVisible, {1, 0, 0, 0, 0}},
    {"RdLkLabel shown", &FamilySetup::RdLkLabelVisible, {0, 1, 0, 0, 0}},
    {"WrEsLabel shown", &FamilySetup::WrEsLabelVisible, {0, 1, 0, 0, 0}},
    {"PanelLB shown", &FamilySetup::PanelLBVisible, {0, 1, 0, 0, 0}},
    {"LabelNote shown", &FamilySetup::LabelNoteVisible, {1, 1, 0, 0, 0}},
    {"ChkBoxLockSiM3x shown", &FamilySetup::ChkBoxLockSiM3xVisible, {0, 0, 0, 0, 1}},
    {"CheckBoxPIO shown", &FamilySetup::CheckBoxPIOVisible, {0, 0, 0, 0, 0}},
    {"CheckBoxPIO unticked", &FamilySetup::CheckBoxPIOUntick, {0, 0, 0, 1, 0}},
    {"CheckBoxSN enabled", &FamilySetup::CheckBoxSNEnabled, {1, 1, 1, 1, 1}},
    {"AutoSpdBtn enabled", &FamilySetup::AutoSpdBtnEnabled, {1, 1, 1, 1, 1}},
    {"SpdBtnBlankChk enabled", &FamilySetup::SpdBtnBlankChkEnabled, {1, 1, 1, 1, 1}},
    {"SpdBtnVerify enabled", &FamilySetup::SpdBtnVerifyEnabled, {1, 1, 1, 1, 1}},
};

// The same scheme for controls that hold a selected item and not an on/off state.
struct ChoiceRow {
    const char* control;
    int FamilySetup::*field;
    std::array<int, kColumns> expected;
};

// kKeepVoltage is not an item but tells the window to leave the operator's voltage as it is.
// Si4010 and SiM3 chips force kVoltage33 instead.
const ChoiceRow kChoiceRows[] = {
    {"RadioGroupIF item",
     &FamilySetup::RadioGroupIFIndex,
     {kInterfaceC2, kInterfaceJtagSwd, kInterfaceC2, kInterfaceC2, kInterfaceJtagSwd}},
    {"RadioGpVolt item",
     &FamilySetup::RadioGpVoltIndex,
     {kKeepVoltage, kKeepVoltage, kKeepVoltage, kVoltage33, kVoltage33}},
};

// Family codes and their column, including codes no entry uses.
const std::pair<int, Column> kFamilyColumns[] = {
    {0, kSi10xx},   {136, kSi10xx}, {200, kSi10xx}, {223, kSi10xx}, {1, kC8051F},
    {16, kC8051F},  {32, kC8051F},  {64, kC8051F},  {71, kC8051F},  {112, kC8051F},
    {135, kC8051F}, {224, kCpt},    {240, kSi4010}, {248, kSiM3},   {249, kSiM3},
    {250, kSiM3},   {225, kSiM3},   {239, kSiM3},   {241, kSiM3},   {247, kSiM3},
};

TEST(FamilySetupTable, EveryClassGetsItsColumn) {
    for (const auto& [code, column] : kFamilyColumns) {
        const FamilySetup setup = FamilySetupFor(static_cast<uint8_t>(code));
        for (const FlagRow& row : kFlagRows) {
            // The control and the family go into the message because the loops give no other hint
            // of which pair failed.
            EXPECT_EQ(setup.*row.field, row.expected[column])
                << row.control << " for family " << code;
        }
        for (const ChoiceRow& row : kChoiceRows) {
            EXPECT_EQ(setup.*row.field, row.expected[column])
                << row.control << " for family " << code;
        }
    }
}

// With the C8051F bound at 32, the codes above it come up as Si10xx.
TEST(FamilySetupTable, EditionBoundOfTheC8051FColumn) {
    editions::CatalogTexts zh = editions::catalogTexts();
    zh.C8051FSetupLast = 32;
    // The codes 32 and 33 sit on either side of the moved bound. Code 0 and those from 224 up are
    // there to show that it does not affect them.
    const std::pair<int, Column> cases[] = {
        {1, kC8051F},  {16, kC8051F},  {21, kC8051F}, {32, kC8051F}, {33, kSi10xx},  {64, kSi10xx},
        {71, kSi10xx}, {135, kSi10xx}, {0, kSi10xx},  {224, kCpt},   {240, kSi4010}, {249, kSiM3},
    };
    // One code that stands for each column under the normal bound, in the order of Column.
    const uint8_t columnCode[kColumns] = {0, 16, 224, 240, 248};
    for (const auto& [code, column] : cases) {
        // Compares whole set-ups, so code 64 under the moved bound must equal code 0 under the
        // normal one in every field, not just in those the tables above name.
        EXPECT_EQ(FamilySetupFor(static_cast<uint8_t>(code), zh),
                  FamilySetupFor(columnCode[column], editions::catalogTexts()))
            << "family " << code;
    }
}

// ---------------------------------------------------------------------------------------
// Choosing, re-choosing, start-up

TEST_F(ChipSetupTest, StartUpResetsTheJob) {
    JobSettings& job = ctx->Job;
    // From here to the chip name, each field gets a value that differs from its start value.
    job.ImageLoaded = true;
    job.ChipSelected = true;
    job.FlashSizeKB = 99;
    job.FamilyCode = 71;
    job.ChipCode = 5;
    job.FlashStart = 7;
    job.FlashEnd = 0xFFFF;
    job.ReservedPages = 4;
    job.ChipVariantFlags = 0x41;
    job.SNAddress = 0x1234;
    job.InterfaceFlags = 3;
    job.TargetFlags = 0x0F;
    job.SiM3Flags = 1;
    job.ChipName = "C8051F340-GQ";
    // The fixture has already run the reset once, so its window calls are dropped before the
    // second run is observed.
    view = FakeChipView{};

    InitJobSetup(*ctx);

    EXPECT_FALSE(job.ImageLoaded);
    EXPECT_FALSE(job.ChipSelected);
    EXPECT_EQ(job.FlashSizeKB, 16);
    EXPECT_EQ(job.FamilyCode, 0);
    EXPECT_EQ(job.ChipCode, 0);
    EXPECT_EQ(job.FlashStart, 0u);
    // The range is not derived at start-up: 16 KB would end at 0x3FFF, but the end stays 0 until a
    // chip is chosen.
    EXPECT_EQ(job.FlashEnd, 0u);
    EXPECT_EQ(job.ReservedPages, 0);
    EXPECT_EQ(job.ChipVariantFlags, 0);
    EXPECT_EQ(job.SNAddress, 0xFFFFu);
    EXPECT_EQ(job.InterfaceFlags, 0x10);
    EXPECT_EQ(job.TargetFlags, 0);
    EXPECT_EQ(job.SiM3Flags, 0);
    EXPECT_EQ(job.ChipName, "Please Select Chip Type...");
    EXPECT_EQ(view.editText, "Please Select Chip Type...");
    // Writing the start text is no chip choice.
    EXPECT_TRUE(view.setups.empty());
    // The flash label is left alone as well, since no size has been chosen yet.
    EXPECT_EQ(view.flashLabelWrites, 0);
}

// After an NBF load, choosing "Si4010xx" again rewrites the entry's fields only.
TEST_F(ChipSetupTest, ChoosingTheShownCaptionRunsNoSetUp) {
    Choose("Si4010xx");
    ASSERT_EQ(view.setups.size(), 1u);
    // Three images of 5 KB make 15 KB, and 15 * 1024 - 1 is the 0x3BFF set as the flash end below.
    ctx->Job.FlashSizeKB = 15;   // three NBF files
    ctx->Job.ReservedPages = 3;  // the file count
    ctx->Job.FlashEnd = 0x3BFF;
    ctx->Job.Si4010Mark = 0;

    Choose("Si4010xx");

    EXPECT_EQ(ctx->Job.FlashSizeKB, 8);
    EXPECT_EQ(ctx->Job.ReservedPages, 0);
    EXPECT_EQ(ctx->Job.Si4010Mark, 0xF0);
    // The range is recomputed in the set-up, which is skipped for an unchanged caption. The size
    // is therefore back at 8 KB while the end still belongs to 15 KB.
    EXPECT_EQ(ctx->Job.FlashEnd, 0x3BFFu);
    EXPECT_EQ(view.setups.size(), 1u);
    EXPECT_EQ(view.flashLabelWrites, 1);
    // The caption was not written again either; it is a change of this text that brings on the
    // set-up.
    EXPECT_EQ(view.editWrites, 2);  // the start text and the first choice
    EXPECT_EQ(view.flashLabel, "8 KB.");

    // Another caption runs everything again.
    Choose("C8051F340-GQ");
    // A different caption takes the full path: set-up, label and a new flash end.
    EXPECT_EQ(view.setups.size(), 2u);
    EXPECT_EQ(view.flashLabel, "64 KB.");
    EXPECT_EQ(ctx->Job.FlashEnd, 0xFFFFu);
    EXPECT_EQ(view.editText, "C8051F340-GQ");
}

TEST_F(ChipSetupTest, BeforeAnyChoiceNoChipIsSelected) {
    // The code 0 is also that of the Si10xx chips, so ChipSelected and not the family code tells
    // whether a choice was made.
    EXPECT_EQ(ctx->Job.FamilyCode, 0);
    EXPECT_FALSE(ctx->Job.ChipSelected);
    // Opening the chip window and dismissing it chooses nothing.
    DevButtonClick(*ctx);
    EXPECT_FALSE(ctx->Job.ChipSelected);
    EXPECT_TRUE(view.setups.empty());
    EXPECT_EQ(ctx->Job.ChipName, "Please Select Chip Type...");
}

TEST_F(ChipSetupTest, EntryOutsideTheCatalogDoesNothing) {
    // The first index past the table; the next call tries the largest possible one. Both must be
    // refused before the table is read.
    ChipEntryClick(*ctx, ChipEntries().size());
    ChipEntryClick(*ctx, static_cast<size_t>(-1));
    EXPECT_FALSE(ctx->Job.ChipSelected);
    EXPECT_EQ(ctx->Job.FlashSizeKB, 16);
    EXPECT_TRUE(view.setups.empty());
}

// ---------------------------------------------------------------------------------------
// The chip button

TEST_F(ChipSetupTest, ChipButtonOpensTheMenuBesideIt) {
    struct Case {
        ChipMenuGeometry geometry;
        ChipMenuPoint expected;
    };
    // The first three rows follow one sum: X is the first, third and fourth number plus 15, as in
    // 100 + 8 + 25 + 15 = 148, and Y is the second and fifth plus 70, as in 50 + 38 + 70 = 158. In
    // the last row both sums leave the 32-bit range and must stop at its limits instead of
    // wrapping round.
    const Case cases[] = {
        {{100, 50, 8, 25, 38}, {148, 158}},
        {{0, 0, 0, 0, 0}, {15, 70}},
        {{-300, -20, 313, 23, 38}, {51, 88}},
        {{INT32_MAX, INT32_MIN, 10, 10, -100}, {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        view.geometry = c.geometry;
        view.shownAt.clear();
        DevButtonClick(*ctx);
        ASSERT_EQ(view.shownAt.size(), 1u);
        EXPECT_EQ(view.shownAt[0], c.expected)
            << "got " << view.shownAt[0].X << "," << view.shownAt[0].Y;
    }
}

TEST_F(ChipSetupTest, ClosingTheChipWindowSetsTheVariantFlags) {
    struct Case {
        const char* before;  // chosen earlier, or nullptr
        const char* choice;  // chosen in the window, or nullptr when dismissed
        int family;
        // It is -1 when the window is dismissed, as nothing is sampled then.
        int flagsWhileOpen;  // right after the choice, with the window still open
        int flagsAfter;
        int si4010Mark;
    };
    // The flags can differ between the choice and the closing. Choosing SiM3L166-C-Gx after
    // C8051F340-GQ gives 0x03, the 0x01 left from the earlier chip plus 0x02, and closing the
    // window turns that into 0. Dismissing the window with Si4010xx chosen keeps family 240 but
    // loses the mark, since no choice writes it again.
    const Case cases[] = {
        {nullptr, "C8051F340-GQ", 71, 0x00, 0x01, 0},
        {nullptr, "CPT112S-A02-GU", 224, 0x00, 0x40, 0},
        {nullptr, "SiM3L134-C-Gx", 249, 0x02, 0x00, 0},
        {nullptr, "SiM3C167-B-Gx", 248, 0x00, 0x00, 0},
        {nullptr, "Si4010xx", 240, 0x00, 0x00, 0xF0},
        {"Si4010xx", nullptr, 240, -1, 0x00, 0},
        {"C8051F340-GQ", nullptr, 71, -1, 0x01, 0},
        {"CPT212B-A01-GM", nullptr, 224, -1, 0x40, 0},
        {"C8051F340-GQ", "SiM3L166-C-Gx", 249, 0x03, 0x00, 0},
        {"SiM3L134-C-Gx", "C8051F340-GQ", 71, 0x00, 0x01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "-") + " then " +
                     (c.choice ? c.choice : "dismissed"));
        SetUp();
        if (c.before) ChooseThroughButton(c.before);
        // A bit that no case expects afterwards, so closing the window must replace the whole byte
        // and not just add to it.
        ctx->Job.ChipVariantFlags = static_cast<uint8_t>(ctx->Job.ChipVariantFlags | 0x80);
        int whileOpen = -1;
        // Refers to locals of this pass, so it has to be replaced in the next pass before the
        // button is used again.
        view.whileShown = [&] {
            EXPECT_EQ(ctx->Job.Si4010Mark, 0);  // cleared before the window shows
            if (!c.choice) return;
            Choose(c.choice);
            // Masks out the extra bit set above; the case states just the bits that the choice
            // itself affects.
            whileOpen = ctx->Job.ChipVariantFlags & 0x7F;
        };
        DevButtonClick(*ctx);
        EXPECT_EQ(ctx->Job.FamilyCode, c.family);
        EXPECT_EQ(whileOpen, c.flagsWhileOpen);
        EXPECT_EQ(ctx->Job.ChipVariantFlags, c.flagsAfter);
        EXPECT_EQ(ctx->Job.Si4010Mark, c.si4010Mark);
    }
}

// ---------------------------------------------------------------------------------------
// The flash range

TEST(FlashRange, EndStaysInsideTheImage) {
    // The end is kb * 1024 - 1 with a ceiling of 0xFFFFF, the last byte of a 1 MB image: 1025 KB
    // would end at 0x1003FF and is cut back. Zero gives 0, where the plain formula would wrap
    // round to the largest value.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {1, 0x3FF},     {2, 0x7FF},      {8, 0x1FFF},     {64, 0xFFFF},      {96, 0x17FFF},
        {512, 0x7FFFF}, {1024, 0xFFFFF}, {1025, 0xFFFFF}, {0xFFFF, 0xFFFFF}, {0, 0},
    };
    for (const auto& [kb, end] : cases) {
        EXPECT_EQ(FlashEndOf(kb), end) << kb << " KB";
    }
}

TEST_F(ChipSetupTest, RefreshFlashRangeLabelAndBounds) {
    struct Case {
        int family;
        uint16_t kb;
        const char* label;
        uint32_t end;
    };
    // The two rows for family 224 show that its label ignores the size while the end follows it.
    // The last row shows the opposite split: the label keeps 2048 KB, but the end stops at the
    // image's limit.
    const Case cases[] = {
        {224, 1, "512 Bytes", 0x3FF},   {224, 8, "512 Bytes", 0x1FFF},
        {0, 1024, "1024 KB.", 0xFFFFF}, {71, 64, "64 KB.", 0xFFFF},
        {240, 15, "15 KB.", 0x3BFF},    {250, 2048, "2048 KB.", 0xFFFFF},
    };
    for (const Case& c : cases) {
        // The fields are set directly, without a choice, because RefreshFlashRange works from
        // whatever the job holds at the moment.
        ctx->Job.FamilyCode = static_cast<uint8_t>(c.family);
        ctx->Job.FlashSizeKB = c.kb;
        ctx->Job.FlashStart = 5;
        view.flashLabelVisible = false;
        RefreshFlashRange(*ctx);
        EXPECT_EQ(view.flashLabel, c.label);
        EXPECT_TRUE(view.flashLabelVisible);
        EXPECT_EQ(ctx->Job.FlashStart, 0u);
        EXPECT_EQ(ctx->Job.FlashEnd, c.end);
    }
}

// A chip change with an image loaded reports the image again against the new chip.
TEST_F(ChipSetupTest, ChipChangeReportsALoadedImageAgain) {
    // Without an image nothing is reported.
    Choose("C8051F340-GQ");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(boxes.warnings.empty());

    // Only the job's record of an image is set up; the report needs no file on disk here.
    ctx->Job.ImageLoaded = true;
    ctx->Job.FileStart = 0;
    ctx->Job.FileEnd = 0xBFFF;  // fits 64 KB, not 32 KB
    // An empty range away from both ends, so the values checked below must come from the chip
    // change.
    ctx->Job.RangeStart = 0x1234;
    ctx->Job.RangeEnd = 0x1234;

    Choose("C8051F341-GQ");
    EXPECT_EQ(ctx->Job.RangeStart, 0u);
    // The file ends at 0xBFFF, beyond the 32 KB chip, so the range is cut to the chip's last
    // address and one warning is shown.
    EXPECT_EQ(ctx->Job.RangeEnd, 0x7FFFu);
    EXPECT_EQ(boxes.warnings.size(), 1u);
    const size_t firstReport = log.lines.size();
    EXPECT_GT(firstReport, 0u);

    Choose("C8051F342-GQ");
    // The range grows to the end of the chip, not to the end of the file at 0xBFFF.
    EXPECT_EQ(ctx->Job.RangeEnd, 0xFFFFu);
    // The list is not cleared in between, so a count still at 1 means that the fitting image
    // brought no new warning, although it was reported in the log.
    EXPECT_EQ(boxes.warnings.size(), 1u);
    EXPECT_GT(log.lines.size(), firstReport);

    // Re-choosing the shown caption reports nothing.
    const size_t lines = log.lines.size();
    Choose("C8051F342-GQ");
    EXPECT_EQ(log.lines.size(), lines);
}

}  // namespace
}  // namespace kelvor::job

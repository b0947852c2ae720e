#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "editions/CatalogTexts.h"
#include "job/JobSettings.h"

namespace kelvor::job {

// The fixed catalog of target chips the operator chooses from. It is one table: every entry
// with its menu group, flash size, reserved pages and family; the chip menu is built from it.
//
// To add a chip: add its row to the entry table in ChipCatalog.cpp in menu order, inside the
// rows of its group. A new group also needs a row in the group table (and its id). A new
// family code also needs its set-up class (FamilySetupClassOf in ChipSetup).

inline constexpr size_t kChipEntryCount = 396;
inline constexpr size_t kChipGroupCount = 57;
inline constexpr uint8_t kTopLevel = 0xFF;  // group of an entry shown at the top of the menu

// Family codes that change what the rest of the job does.
inline constexpr uint8_t kFamilySi10xx = 0;
inline constexpr uint8_t kFamilyC8051FLast = 135;
inline constexpr uint8_t kFamilyC8051F34x = 71;
inline constexpr uint8_t kFamilyCpt = 224;
inline constexpr uint8_t kFamilySi4010 = 240;
inline constexpr uint8_t kFamilySiM3C = 248;
inline constexpr uint8_t kFamilySiM3L = 249;
inline constexpr uint8_t kFamilySiM3U = 250;

// The configuration area of the CPT chips.
inline constexpr uint16_t kCptConfigAreaStart = 0x1C00;
inline constexpr uint16_t kCptConfigAreaEnd = 0x1DFF;
inline constexpr uint8_t kSi4010MarkChosen = 0xF0;

// What choosing an entry writes besides its size, pages and family.
enum ChipEntryFlag : uint8_t {
    kEntryConfigArea = 0x01,       // writes ConfigAreaStart and ConfigAreaEnd
    kEntrySi4010Mark = 0x02,       // sets Si4010Mark
    kEntrySiM3Rule = 0x04,         // values come from the caption (SelectSiM3Entry)
    kEntryEditionReserved = 0x08,  // ReservedPages is the edition's Si106x value
};

struct ChipGroup {
    std::string_view Caption;
    uint8_t Parent;  // index of the enclosing group, kTopLevel for a top-level group
    bool SeparatorBefore;
};

struct ChipEntry {
    std::string_view Caption;  // menu text and the text of MCUNameEdit, at most 16 characters
    uint8_t Group;             // index into ChipGroups(), kTopLevel for a top-level entry
    uint8_t FamilyCode;
    uint16_t FlashSizeKB;
    uint8_t ReservedPages;
    uint8_t Flags;  // ChipEntryFlag bits
    uint16_t ConfigAreaStart = 0;
    uint16_t ConfigAreaEnd = 0;
};

[[nodiscard]] std::span<const ChipEntry> ChipEntries();
[[nodiscard]] std::span<const ChipGroup> ChipGroups();

// The entry with this caption, or nullptr.
[[nodiscard]] const ChipEntry* FindChipEntry(std::string_view caption);

// The menu path of an entry, outermost group first ("C8051F3xxxx", "C8051F34xx").
struct ChipGroupPath {
    std::array<std::string_view, 2> Names{};
    uint8_t Depth = 0;
};
[[nodiscard]] ChipGroupPath GroupPathOf(const ChipEntry& entry);

// The chip menu as a flat list in menu order (a pre-order walk of the tree): a group item
// opens a submenu that holds the items after it with a greater depth.
enum class ChipMenuItemKind : uint8_t { Entry, Group, Separator };
struct ChipMenuItem {
    ChipMenuItemKind Kind;
    uint8_t Depth;   // 0 for the top level
    uint16_t Index;  // entry index for an entry, group index for a group, 0 for a separator
};
[[nodiscard]] std::span<const ChipMenuItem> ChipMenuItems();
// The caption of a menu item; empty for a separator.
[[nodiscard]] std::string_view CaptionOf(const ChipMenuItem& item);

// The selection routine of every entry: writes the chip fields of the job. The caption is
// written into MCUNameEdit by the caller (ChipEntryClick).
void SelectChipEntry(JobSettings& job, const ChipEntry& entry,
                     const editions::CatalogTexts& edition = editions::catalogTexts());

// The shared selection of the SiM3 entries: family and flash size from the caption, which
// reads "SiM3" + series letter + three digits + "-" + revision + "-Gx".
void SelectSiM3Entry(JobSettings& job, std::string_view caption);

}  // namespace kelvor::job

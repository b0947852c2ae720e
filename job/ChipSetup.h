#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editions/CatalogTexts.h"
#include "job/ChipView.h"

namespace kelvor::job {

struct JobContext;

// ChipVariantFlags, as the chip window's closing sets them.
inline constexpr uint8_t kVariantC8051F34x = 0x01;  // family 71
inline constexpr uint8_t kVariantSiM3L = 0x02;      // family 249, see MCUNameEditChange
inline constexpr uint8_t kVariantCpt = 0x40;        // family 224

// Resets the job record at start-up, before anything else touches the job, and puts the
// start text into MCUNameEdit. (The hex viewer's header is the window's to write.)
void InitJobSetup(JobContext& ctx);

// The column of the family set-up a family code gets. Codes that no entry uses fall into
// the column of their neighbours: 136..223 (or, in an edition with a lower C8051F bound, the
// codes above it up to 223) are Si10xx, 225..239 and 241..255 are SiM3.
enum class FamilySetupClass : uint8_t { Si10xx, C8051F, Cpt, Si4010, SiM3 };
[[nodiscard]] FamilySetupClass FamilySetupClassOf(
    uint8_t familyCode, const editions::CatalogTexts& edition = editions::catalogTexts());

// The main window's state for a family: the common steps, then the family's branch.
[[nodiscard]] FamilySetup FamilySetupFor(
    uint8_t familyCode, const editions::CatalogTexts& edition = editions::catalogTexts());

// The action of one catalog entry (the entry's Click handler): writes the chip fields, then
// the caption into MCUNameEdit. A caption that differs from the shown text runs
// MCUNameEditChange at once; choosing the caption already shown runs neither the set-up
// nor RefreshFlashRange. An index outside the catalog does nothing.
void ChipEntryClick(JobContext& ctx, size_t entryIndex);

// The change event of MCUNameEdit: marks the chip chosen, applies the family set-up through
// the view and ends with RefreshFlashRange.
void MCUNameEditChange(JobContext& ctx, std::string_view caption);

// The flash size label and FlashStart/FlashEnd of the chosen chip; when an image is loaded
// it is checked and reported again against the chip.
void RefreshFlashRange(JobContext& ctx);

// The chip button beside MCUNameEdit: clears Si4010Mark, shows the chip window with its menu
// beside the button, and sets ChipVariantFlags from the family once the window has closed,
// whether a chip was chosen or not.
void DevButtonClick(JobContext& ctx);

// Where the chip menu opens for the main window's geometry.
[[nodiscard]] ChipMenuPoint ChipMenuPosition(const ChipMenuGeometry& geometry);

// ChipVariantFlags for a family, as set when the chip window closes (the whole byte).
[[nodiscard]] uint8_t ChipVariantFlagsOf(uint8_t familyCode);

// The last flash address of a chip of this size, bounded to the image.
[[nodiscard]] uint32_t FlashEndOf(uint16_t flashSizeKB);

}  // namespace kelvor::job

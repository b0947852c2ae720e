/*
 * Supplies the English chip-catalog wording, together with two numeric catalog values, as one
 * shared read-only table that lasts until the program ends.
 */
#include "editions/CatalogTexts.h"

namespace kelvor::editions {

const CatalogTexts& catalogTexts() {
    static const CatalogTexts texts{
        .ChipSelectCaption = "Chip Select",
        .ChipSelectLabel = "Click to Select Chip",
        .FlashSizeKB = "%d KB.",
        .FlashSize512Bytes = "512 Bytes",
        .MCUNameInitial = "Please Select Chip Type...",
        .C8051FSetupLast = 135,
        .Si106xReservedPages = 4,
    };
    return texts;
}

}  // namespace kelvor::editions

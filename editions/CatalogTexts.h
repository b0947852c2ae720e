#pragma once

#include <cstdint>

namespace kelvor::editions {

// Texts of the chip window and the chip fields of the main window, plus the two catalog
// values that differ between the editions.
struct CatalogTexts {
    const char* ChipSelectCaption;  // the chip window's caption
    const char* ChipSelectLabel;    // its only label
    const char* FlashSizeKB;        // lbFlashSize, "%d" is FlashSizeKB
    const char* FlashSize512Bytes;  // lbFlashSize for the CPT chips
    const char* MCUNameInitial;     // MCUNameEdit before a chip is chosen

    // Highest family code that gets the C8051F set-up of the main window.
    uint8_t C8051FSetupLast;
    // ReservedPages of the entries "Si1060xx", "Si1061xx", "Si1062xx" and "Si1064xx".
    uint8_t Si106xReservedPages;
};

const CatalogTexts& catalogTexts();

}  // namespace kelvor::editions

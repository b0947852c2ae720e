#include "editions/CatalogTexts.h"

namespace kelvor::editions {

const CatalogTexts& catalogTexts() {
    static const CatalogTexts texts{
        .ChipSelectCaption = "Chip Select",
        .ChipSelectLabel = "Click to Select Chip",
        .FlashSizeKB = "%d KB.",
        .FlashSize512Bytes = "512 Bytes",
        .MCUNameInitial = "请选择目标MCU的型号...",
        // This release sets up only the oldest C8051F groups as C8051F; the later ones
        // come up like the Si10xx parts.
        .C8051FSetupLast = 32,
        .Si106xReservedPages = 0,
    };
    return texts;
}

}  // namespace kelvor::editions

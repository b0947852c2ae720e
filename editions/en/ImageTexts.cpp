#include "editions/ImageTexts.h"

namespace kelvor::editions {

namespace {
constexpr ImageTexts kEnglish{
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files(*.S19,*.Sxx)|*.S19;*.Sx|"
    "All Hex/Binary Files (*.Hex,*.S1*,*.Bin)|*.Hex;*.S1*;*.Bin",
    3,
    "All Binary Files(*.BIN)|*.BIN",

    "Invalid file format!",
    "File Address is not compatible with selected Flash Chip!",
    "???????????",

    "...........................................",
    ">Flash Start Address = 0x%0.4x.",
    ">Flash End Address = 0x%0.4x.",
    ">File Start Address = 0x%0.4x.",
    ">File End Address   = 0x%0.4x.",
    ">Main Flash ACC CheckSum = 0x%0.8x",
    ">Main Flash CRC CheckSum = 0x%0.8x",
    ">Main Flash CheckSum 1 = 0x%0.8x",
    ">Main Flash CheckSum 2 = 0x%0.8x",
};
}  // namespace

const ImageTexts& imageTexts() {
    return kEnglish;
}

}  // namespace kelvor::editions

/*
 * Holds one constant table of English image texts and hands it out by reference through
 * imageTexts(), so callers share it without copying.
 */
#include "editions/ImageTexts.h"

namespace kelvor::editions {

namespace {
constexpr ImageTexts kEnglish{
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files (*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S)|"
    "*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S|"
    "All Hex/Binary Files (*.Hex,*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S,*.Bin)|"
    "*.Hex;*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S;*.Bin",
    3,
    "All Binary Files(*.BIN)|*.BIN",

    "Invalid file format!",
    "File Address is not compatible with selected Flash Chip!",
    "???????????",
    "File not loaded!",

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

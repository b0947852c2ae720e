/*
 * Holds the Chinese image texts in one constant table, which imageTexts() returns by reference.
 */
#include "editions/ImageTexts.h"

namespace kelvor::editions {

namespace {
// Position decides which text is which. The file filters and the number after them equal the
// English table's; within a filter, | separates each caption from its patterns, so translating a
// caption must leave the bars in place.
constexpr ImageTexts kChinese{
    "All Files (*.*)|*.*|All Binary Files (*.Bin)|*.Bin|All Intel Hex Files (*.Hex)|*.Hex|"
    "All Motorola Hex Files (*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S)|"
    "*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S|"
    "All Hex/Binary Files (*.Hex,*.S19,*.S28,*.S37,*.Srec,*.Mot,*.S,*.Bin)|"
    "*.Hex;*.S19;*.S28;*.S37;*.Srec;*.Mot;*.S;*.Bin",
    3,
    "All Binary Files(*.BIN)|*.BIN",

    "无效的文件格式!",
    "File Address is not compatible with selected Flash Chip!",
    "???????????",
    "文件未加载!",

    "...........................................",
    ">目标Flash首地址 = 0x%0.4x.",
    ">目标Flash尾地址 = 0x%0.4x.",
    ">目标文件首地址 = 0x%0.4x.",
    ">目标文件尾地址 = 0x%0.4x.",
    ">主 Flash ACC CheckSum = 0x%0.8x",
    ">主 Flash CRC CheckSum = 0x%0.8x",
    ">主 Flash CheckSum 1 = 0x%0.8x",
    ">主 Flash CheckSum 2 = 0x%0.8x",
};
}  // namespace

const ImageTexts& imageTexts() {
    return kChinese;
}

}  // namespace kelvor::editions

/*
 * Keeps the Chinese NBF file texts in one constant table shared by reference.
 */
#include "editions/NbfTexts.h"

namespace kelvor::editions {

namespace {
// Most lines equal the English ones. The translated last line keeps its single %d, so the same
// argument fits both editions.
constexpr NbfTexts kChinese{
    "All NBF Files (*.nbf)|*.nbf",
    "无效的文件!",
    "Line %d Data Error : %d.",
    "Can not read the NBF file %s!",
    "> NBF file count %d is out of range, %d is used.",
    "> Total nbr file is %d",
    "> NBF File %d Total Byte is %d.",
    "> NBF File %d CRC Sum is  0x%0.4x.",
    "> NBF File %d ACC Sum is  0x%0.4x.",
    "...........................................",
    "> 此文件中另有 %d 处数据错误",
};
}  // namespace

const NbfTexts& nbfTexts() {
    return kChinese;
}

}  // namespace kelvor::editions

/*
 * Keeps the English NBF file texts in one constant table shared by reference.
 */
#include "editions/NbfTexts.h"

namespace kelvor::editions {

namespace {
// Argument order matters: the count line takes the count found, then the one used, as in "count 9
// is out of range, 4 is used".
constexpr NbfTexts kEnglish{
    "All NBF Files (*.nbf)|*.nbf",
    "Invalid File!",
    "Line %d Data Error : %d.",
    "Can not read the NBF file %s!",
    "> NBF file count %d is out of range, %d is used.",
    "> Total nbr file is %d",
    "> NBF File %d Total Byte is %d.",
    "> NBF File %d CRC Sum is  0x%0.4x.",
    "> NBF File %d ACC Sum is  0x%0.4x.",
    "...........................................",
    "> %d more data errors in this file",
};
}  // namespace

const NbfTexts& nbfTexts() {
    return kEnglish;
}

}  // namespace kelvor::editions

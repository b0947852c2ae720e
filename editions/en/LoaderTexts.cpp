/*
 * Supplies the English loader error lines as one constant table, which loaderTexts() returns by
 * reference.
 */
#include "editions/LoaderTexts.h"

namespace kelvor::editions {

namespace {
// Placeholders differ between entries: %s takes a name, %d a line number or code, and a wrong
// argument type is undefined in printf-style formatting. The 1 MB limit is spelled out in the
// text, not passed in.
constexpr LoaderTexts kEnglish{
    "> File Error : Can not open or read the file %s!",
    "> File Error : Binary file is larger than 1 MB!",
    "> File Error : Line %d, invalid character in the record!",
    "> File Error : Line %d, record length does not match its byte count!",
    "> File Error : Line %d, record checksum error!",
    "> File Error : Line %d, unknown record type!",
    "> File Error : Line %d, address is beyond the 1 MB image!",
    "> File Error : No data in the file %s!",
    "> File Error : Address range is outside the image!",
    "> File Error : Can not write the file %s!",
    "> File Error : Invalid file name or buffer!",
    "> File Error : Loader error code %d!",
    "> File Error : %s is not a regular file (a folder, a device or a pipe)!",
};
}  // namespace

const LoaderTexts& loaderTexts() {
    return kEnglish;
}

}  // namespace kelvor::editions

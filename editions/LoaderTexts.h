#pragma once

namespace kelvor::editions {

// Log lines that explain a failed call of the loader library. "%d" is the line of the file
// where the fault was found, "%s" the file's name; a translation keeps each text's
// conversions in the same order.
struct LoaderTexts {
    const char* OpenFailed;  // %s
    const char* TooLarge;
    const char* BadCharacter;   // %d
    const char* BadLength;      // %d
    const char* BadChecksum;    // %d
    const char* BadRecordType;  // %d
    const char* BadAddress;     // %d
    const char* NoData;         // %s
    const char* BadSaveRange;
    const char* WriteFailed;  // %s
    const char* BadArgument;
    const char* OtherError;      // %d: the code
    const char* NotRegularFile;  // %s: a folder, a device or a pipe named for loading
};

[[nodiscard]] const LoaderTexts& loaderTexts();

}  // namespace kelvor::editions

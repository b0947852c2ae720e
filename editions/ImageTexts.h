#pragma once

namespace kelvor::editions {

// Texts of the object image: file dialogs, the load report and its warnings. Formats keep
// their printf-style conversions; "%x" prints upper-case hexadecimal digits.
struct ImageTexts {
    // Filter lists of the open and save dialogs ("Name|pattern;pattern|..." form).
    const char* OpenFilter;
    int OpenFilterSelected;  // 1-based
    const char* SaveFilter;

    const char* InvalidFileFormat;  // FileLabel
    const char* FitWarning;         // warning box of the fit check
    const char* UnknownDate;        // DateEdit when the file time cannot be read
    const char* LoadFailed;         // FileLabel after any other failed load

    const char* Separator;
    const char* FlashStartLine;
    const char* FlashEndLine;
    const char* FileStartLine;
    const char* FileEndLine;
    const char* AccLine;
    const char* CrcLine;
    const char* CptSum1Line;
    const char* CptSum2Line;
};

[[nodiscard]] const ImageTexts& imageTexts();

}  // namespace kelvor::editions

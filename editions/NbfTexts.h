#pragma once

namespace kelvor::editions {

// Texts of the Si4010 NBF load. Formats keep their printf-style conversions; "%x" prints
// upper-case hexadecimal digits.
struct NbfTexts {
    const char* OpenFilter;      // open dialog, "Name|pattern" form
    const char* InvalidFile;     // log line for a name not ending in ".NBF"
    const char* LineDataError;   // box: %d line, %d code
    const char* ReadError;       // error box: %s the file
    const char* CountAdjusted;   // log: %d the count written, %d the count taken
    const char* TotalFiles;      // %d
    const char* FileTotalBytes;  // %d file number, %d size
    const char* FileCrc;         // %d file number, %x sum
    const char* FileAcc;         // %d file number, %x sum
    const char* Separator;
    const char* MoreDataErrors;  // log: %d bad records beyond those shown in boxes
};

[[nodiscard]] const NbfTexts& nbfTexts();

}  // namespace kelvor::editions

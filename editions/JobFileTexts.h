#pragma once

namespace kelvor::editions {

// Texts about job files and the production log. Placeholders are %1, %2, ... (filled in
// order: the file first).
struct JobFileTexts {
    const char* Unreadable;    // %1 file, %2 reason
    const char* NotJson;       // %1 file, %2 parser's reason
    const char* WrongFormat;   // %1 file, %2 expected format name
    const char* NewerVersion;  // %1 file, %2 the file's version, %3 the newest we read
    const char* MissingField;  // %1 file, %2 field
    const char* BadValue;      // %1 file, %2 field, %3 value or reason
    const char* UnknownChip;   // %1 file, %2 caption
    const char* WriteFailed;   // %1 file, %2 reason

    const char* NotRegularFile;  // reason: a FIFO, device or folder
    const char* TooLarge;        // reason: over the size a job file can have

    const char* LogWriteFailed;  // %1 log file, %2 reason

    // printf-style, used by the logic without Qt.
    const char* ChangedOnDisk;    // %s the object file
    const char* ChangedSums;      // %s the object file
    const char* ChangedQuestion;  // asked after one of the two lines above
    const char* ChangedDeclined;  // %s the object file

    // The window's job controls (%1 style).
    const char* MenuOpenJob;
    const char* MenuSaveJob;
    const char* MenuSaveJobAs;
    const char* MenuRecentJobs;
    const char* MenuSaveLog;
    const char* JobFilter;  // "Name|pattern|..." form
    const char* LogFilter;
    const char* JobOpened;      // %1 job file
    const char* LastJobOpened;  // %1 job file
    const char* JobSaved;       // %1 job file
    const char* JobNeedsChipAndFile;
    const char* LogSaved;                 // %1 file
    const char* LogNotSaved;              // %1 file, %2 reason
    const char* TitleWithJob;             // %1 window caption, %2 job name
    const char* ObjectFileChangedOnDisk;  // %1 object file
    const char* StaleImageQuestion;
    const char* StaleImageRefused;  // a command not run on a stale image
    const char* MenuLogFolder;
    const char* LogFolderChosen;  // %1 folder

    // A series of serial numbers shared by several processes.
    const char* JobLockBusy;      // reason: another holder kept the job's lock too long
    const char* SeriesExhausted;  // reason: the numbers would pass 32 bits
    const char* SeriesLine;       // %1 job file, %2 series id, %3 next number
    // The production log: no part is made that cannot be traced.
    const char* LogNotReady;      // %1 log file, %2 reason
    const char* PartNotRecorded;  // %1 channel, %2 log file, %3 reason
    const char* NoLog;            // no log at all, bench use
    const char* WindowClosed;     // the cause of an interrupted part
    const char* SeriesCountedBy;  // %1 job file, %2 the station whose programmers count it
};

[[nodiscard]] const JobFileTexts& jobFileTexts();

}  // namespace kelvor::editions

/*
 * Supplies the English wording for job files and the production log as one constant table,
 * returned by reference. The texts mix two kinds of placeholder, numbered (%1) and printf-style
 * (%s), and each must be filled by the matching kind of formatter.
 */
#include "editions/JobFileTexts.h"

namespace kelvor::editions {

namespace {
// Entries go in by position: swapping two of the same type compiles and shows the wrong text.
// Neighbouring literals with no comma between them form one entry, as in the two-line text about a
// part's record; a comma there would push the later entries one place on. Lower-case texts without
// a full stop, such as "not a regular file", are worded as reasons to stand inside a longer
// message.
constexpr JobFileTexts kEnglish{
    "Cannot read job file %1: %2",
    "%1 is not a job file: %2",
    "%1 is not a job file: field \"format\" is not \"%2\"",
    "Job file %1 has version %2; this program reads versions up to %3",
    "Job file %1: field \"%2\" is missing or not of the right kind",
    "Job file %1: field \"%2\" has a bad value: %3",
    "Job file %1: field \"chip\": \"%2\" is not a chip of the catalog",
    "Cannot write job file %1: %2 (the old file is kept)",

    "not a regular file",
    "larger than a job file can be",

    "Cannot write production log %1: %2",

    "> Object file %s has changed since the job was saved (its size or time differ).",
    "> Object file %s has changed since the job was saved (its checksums differ).",
    "The object file has changed since the job was saved. Use it as it is now?",
    "> Object file %s not used: it changed since the job was saved.",

    "Open Job...",
    "Save Job...",
    "Save Job As...",
    "Recent Jobs",
    "Save Log...",
    "Job Files (*.kjob)|*.kjob|All Files (*.*)|*.*",
    "Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
    "> Job %1 opened.",
    "> Last job %1 opened again.",
    "> Job saved to %1.",
    "Choose a chip and load an object file before saving a job.",
    "> Information log saved to %1.",
    "Cannot save the information log to %1: %2",
    "%1 - %2",
    "> Object file %1 has changed on disk since it was loaded.",
    "The object file has changed on disk since it was loaded. Use the loaded image anyway?",
    "> Not run: the loaded image is older than its object file. Load the file again.",
    "Production Log Folder...",
    "> Production log folder: %1",
    "another run has held the job's lock for more than 10 s",
    "the series' numbers would pass 4294967295",
    "> Job %1: series %2, next S/N %3.",
    "The production log %1 cannot be written: %2. No part is programmed that could not be traced.",
    "> Channel %1: the part's record could not be written to %2 (%3): the part is not counted and "
    "no further part starts.",
    "> No production log is kept (--no-log): for bench use only, the parts are not traced.",
    "the window was closed",
    "The series of %1 is counted by the programmers of station %2 without a bound: a download here "
    "would hand out the same numbers. Use on-line S/N, or quantity control (each download then "
    "takes a block of its own).",
};
}  // namespace

const JobFileTexts& jobFileTexts() {
    // The table is constant-initialised, so this works even from the constructors of other static
    // objects.
    return kEnglish;
}

}  // namespace kelvor::editions

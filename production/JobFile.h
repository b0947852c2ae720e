#pragma once

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QString>

#include "job/JobRecord.h"

namespace kelvor::production {

inline constexpr const char* kJobFormatName = "kelvor840gpx-job";
inline constexpr int kJobFormatVersion = 1;

using job::ObjectFileStamp;
using job::SerialState;
using JobFile = job::JobRecord;

enum class JobFileError : uint8_t {
    None = 0,
    Unreadable,    // cannot be opened or read, or is not a regular file
    NotJson,       // not a JSON object
    WrongFormat,   // "format" is not ours
    NewerVersion,  // written by a newer program
    MissingField,  // a field is absent or of the wrong JSON type
    BadValue,      // a field's value is out of range or not one of the allowed words
    UnknownChip,   // the chip caption is not in the catalog
    WriteFailed,   // the file could not be written (the old one is left as it was)
};

struct JobFileProblem {
    JobFileError Code = JobFileError::None;
    std::string Field;   // dotted name, e.g. "options.serial.start"
    std::string Detail;  // system message or the offending value
};

// Operator's line for a problem with the job file at path.
[[nodiscard]] std::string DescribeProblem(const std::string& path, const JobFileProblem& problem);

// Parses a job file's bytes. Relative object paths are resolved against jobDir. On any
// problem returns false and leaves *out untouched.
[[nodiscard]] bool ParseJobFile(const QByteArray& bytes, const QString& jobDir, JobFile* out,
                                JobFileProblem* problem);
// The bytes of a job file; the object path is written relative to jobDir when the object
// file lies in that folder or below it.
[[nodiscard]] QByteArray SerializeJobFile(const JobFile& job, const QString& jobDir);

// Reads a regular file of at most 1 MB; never blocks on a FIFO or a device.
[[nodiscard]] bool ReadJobFile(const QString& path, JobFile* out, JobFileProblem* problem);
// Writes through a temporary file beside the target, synced to disk before it replaces the
// old one, so a crash leaves either the old or the new job, never a half-written one.
[[nodiscard]] bool WriteJobFile(const QString& path, const JobFile& job, JobFileProblem* problem);

// A series' identity: 1..64 letters, digits and '-'.
inline constexpr size_t kMaxSeriesIdLength = 64;
[[nodiscard]] bool IsSeriesId(const std::string& id);
// A new series' identity: 64 random bits in hex.
[[nodiscard]] std::string NewSeriesId();

// The stamp of the object file at path as it is on disk now (size and time only; the sums
// are the image's and are filled by the caller).
[[nodiscard]] bool StampObjectFile(const QString& path, ObjectFileStamp* stamp);

}  // namespace kelvor::production

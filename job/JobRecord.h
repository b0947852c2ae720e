#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "job/OptionView.h"

namespace kelvor::job {

// What a job remembers of its object file, to notice when the file changed since.
struct ObjectFileStamp {
    std::string Path;      // absolute once read
    int64_t Size = 0;      // bytes
    std::string Modified;  // ISO 8601, UTC, seconds
    uint16_t Crc = 0;      // ImageCrc of the loaded image
    uint16_t Acc = 0;      // ImageAcc of the loaded image
    bool operator==(const ObjectFileStamp&) const = default;
};

// Serialization state: the next serial number to hand out and the parts made with this job.
// What a programmer counts next by itself (programmer-side S/N), since its last download.
struct ProgrammerCount {
    uint32_t Next = 0;
    uint16_t Gain = 0;
    bool operator==(const ProgrammerCount&) const = default;
};

// A series has an identity of its own, so that records of two jobs that once were copies of
// each other can be told apart.
struct SerialState {
    uint32_t NextSerial = 0;
    uint64_t PartsProgrammed = 0;
    std::string SeriesId;  // empty: not yet given one
    // The station whose programmers count this series by themselves without a bound (a
    // download of programmer-side numbers without quantity control); empty: none.
    std::string CountedBy;
    // Each programmer's own count, by station and port, so that a later run records the
    // number the programmer writes.
    std::map<std::string, ProgrammerCount> Counting;
    bool operator==(const SerialState&) const = default;
};

// A saved job: the chip, the object file, the options as the window shows them and the
// serialization state.
struct JobRecord {
    std::string Chip;  // catalog caption
    ObjectFileStamp Object;
    OptionState Options;
    SerialState Serial;
    bool operator==(const JobRecord&) const = default;
};

// Whether the file on disk (size, time) or the image read from it (sums) differs from what
// the job recorded. The path does not count: a job may move with its files.
[[nodiscard]] inline bool FileOnDiskChanged(const ObjectFileStamp& recorded,
                                            const ObjectFileStamp& now) {
    return recorded.Size != now.Size || recorded.Modified != now.Modified;
}
[[nodiscard]] inline bool ImageSumsChanged(const ObjectFileStamp& recorded, uint16_t crc,
                                           uint16_t acc) {
    return recorded.Crc != crc || recorded.Acc != acc;
}

}  // namespace kelvor::job

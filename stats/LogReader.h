#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/LogTime.h"

namespace kelvor::stats {

// One production record as read from a log line. The texts point into the reader's buffers
// and last until the next record is handed on.
struct LogRecord {
    int64_t TimeMs = 0;     // milliseconds since 1970-01-01 UTC
    int OffsetSeconds = 0;  // the writer's zone offset
    int Channel = 0;
    int ResultCode = 0;
    bool Counted = false;
    std::string_view Port;
    std::string_view Identity;
    std::string_view Chip;
    std::string_view Command;
    std::string_view JobFile;
    std::string_view Result;
    std::string_view Station;
    std::string_view Series;
    std::string_view Operator;
};

struct ReadCounts {
    size_t Files = 0;
    size_t Records = 0;  // well-formed records handed on (before any filter)
    size_t Skipped = 0;  // torn or malformed lines left out
};

using RecordSink = std::function<void(const LogRecord&)>;

// Streams CSV production logs: columns are found by the header's names (extra columns are
// ignored), a record may span lines inside quotes, and a torn line (a crash in the middle of
// a write) is left out without taking the next record with it. Memory stays that of one
// read buffer and one record, however long the files.
class LogReader {
  public:
    // Reads one file. False, with the reason, when it cannot be opened or read.
    bool ReadFile(const std::string& path, const RecordSink& sink, std::string* problem);
    // Reads each daily file (production-YYYY-MM-DD.csv) of folder whose day may hold times
    // in [fromMs, toMs): the day is the writer's, whatever its zone.
    bool ReadFolder(const std::string& folder, int64_t fromMs, int64_t toMs, const RecordSink& sink,
                    std::string* problem);

    [[nodiscard]] const ReadCounts& Counts() const { return counts_; }

  private:
    struct Columns {
        int Time = -1, Channel = -1, ResultCode = -1, Counted = -1, Port = -1, Identity = -1,
            Chip = -1, Command = -1, JobFile = -1, Result = -1, Station = -1, Series = -1,
            Operator = -1;
        size_t Count = 0;
    };
    bool ReadHeader();
    [[nodiscard]] bool IsHeader() const;
    // A complete line (quotes balanced): a record, a header, or something left out.
    void TakeLine(std::string_view line, const RecordSink& sink);
    void TakeFields(const RecordSink& sink);
    // Splits into fields_, unquoting; false when the quoting is broken.
    bool Split(std::string_view line);
    bool ToRecord(LogRecord* record) const;
    bool Time(std::string_view text, int64_t* ms, int* offsetSeconds) const;
    void Line(std::string_view line, const RecordSink& sink);

    Columns columns_;
    bool haveHeader_ = false;
    std::vector<std::string_view> fields_;
    std::vector<std::string> unquoted_;  // storage of the fields that had quotes
    std::string pending_;                // a line ending inside quotes, waiting for the next
    int pendingLines_ = 0;
    ReadCounts counts_;
    struct TimeCache {
        bool Valid = false;
        char Prefix[13] = {};  // "YYYY-MM-DDTHH"
        char Zone[6] = {};     // "Z" or "+01:00"
        size_t ZoneLength = 0;
        int Offset = 0;
        int64_t HourLocal = 0;  // the hour's start, local seconds since 1970
    };
    mutable TimeCache time_;
};

}  // namespace kelvor::stats

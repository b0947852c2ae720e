#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "stats/LogReader.h"

namespace kelvor::stats {

// Which records count. Empty texts and channel 0 take every record.
struct Filter {
    // A job file's path (with a '/') or its name, or a serial series' id.
    std::string JobOrSeries;
    std::string Chip;
    std::string Station;
    int Channel = 0;
};

struct Query {
    int64_t FromMs = std::numeric_limits<int64_t>::min();  // inclusive
    int64_t ToMs = std::numeric_limits<int64_t>::max();    // exclusive
    Filter Only;
    // The zone the hours are counted in (seconds east of UTC).
    int DisplayOffsetSeconds = 0;
};

struct HourFigures {
    int64_t StartMs = 0;  // the hour's start, UTC
    uint64_t Good = 0;
    uint64_t Failed = 0;
};

struct Cause {
    int Code = 0;
    std::string Text;  // the first result text seen with the code, its channel prefix cut
    uint64_t Count = 0;
    double CumulativeShare = 0;  // of the failures, this cause and those before it (0..1)
};

// part / whole, 0 for an empty whole.
[[nodiscard]] inline double Ratio(uint64_t part, uint64_t whole) {
    return whole == 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole);
}

struct ProgrammerFigures {
    int Channel = 0;
    std::string Port;
    std::string Identity;
    uint64_t Parts = 0;
    uint64_t Failures = 0;
    [[nodiscard]] double Yield() const { return Ratio(Parts - Failures, Parts); }
};

struct Summary {
    Query Asked;
    uint64_t Started = 0;
    uint64_t Good = 0;
    uint64_t Failed = 0;
    // Good at their pass over started: each attempt at a part is a pass of its own.
    [[nodiscard]] double FirstPassYield() const { return Ratio(Good, Started); }
    std::vector<HourFigures> Hours;              // every hour from the first to the last, in order
    std::vector<Cause> Causes;                   // most frequent first
    std::vector<ProgrammerFigures> Programmers;  // by channel, port, identity
    ReadCounts Read;
};

// Adds records one at a time; memory grows with the hours, causes and programmers seen,
// never with the records.
class SummaryBuilder {
  public:
    explicit SummaryBuilder(Query query) : query_(std::move(query)) {}
    // Whether a record is in the period and passes the filters.
    [[nodiscard]] bool Accepts(const LogRecord& record) const;
    // Counts a record that Accepts (count of them alike, as a server's group hands them on).
    void Add(const LogRecord& record, uint64_t count = 1);
    [[nodiscard]] Summary Finish(const ReadCounts& read) const;

  private:
    struct HourCounts {
        uint64_t Good = 0, Failed = 0;
    };
    Query query_;
    uint64_t good_ = 0, failed_ = 0;
    std::map<int64_t, HourCounts> hours_;  // by hour number in the display zone
    int64_t lastHour_ = std::numeric_limits<int64_t>::min();
    HourCounts* lastCounts_ = nullptr;
    std::vector<Cause> causes_;
    std::vector<ProgrammerFigures> programmers_;
    size_t lastProgrammer_ = 0;
};

// A programmer that stands out: it fails twice as often as the whole line, and a point more.
[[nodiscard]] bool StandsOut(const ProgrammerFigures& programmer, const Summary& line);

// Whether a record is about a part: a download fills the programmer, not a chip.
[[nodiscard]] bool IsPartRecord(const LogRecord& record);
// Whether a result code is a success.
[[nodiscard]] bool IsGood(int code);

// Reads the log folder's days that the period may touch and sums them up. False, with the
// reason, when the folder or a file could not be read (the summary then holds what could).
bool SummarizeLogFolder(const std::string& folder, const Query& query, Summary* summary,
                        std::string* problem);

}  // namespace kelvor::stats

/*
 * Turns log records, taken one at a time, into the figures of a period. SummarizeLogFolder runs
 * the whole path: records go through Accepts, those accepted through Add, and Finish then sorts
 * the tallies and fills in empty hours. Add does not check the filter itself, so its caller asks
 * Accepts first. Add remembers the hour and programmer of the record before, so a run of similar
 * records skips the lookups. Finish is const and works on copies, so counting can go on after it.
 */
#include "stats/Summary.h"

#include <algorithm>
#include <tuple>

#include "operations/ChannelStatus.h"

namespace kelvor::stats {

namespace {

constexpr int64_t kMsPerHour = 3600000;
// Hours of a period shown even where no record fell; a longer period shows the hours from
// its first record to its last.
constexpr int64_t kMostFilledHours = 24 * 62;
constexpr size_t kMostCauseText = 200;

// Rounds down for negative values too, where plain division rounds towards zero: FloorDiv(-1,
// 3600000) gives -1, not 0. Otherwise the hours on both sides of zero would share one number.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "> Channel 2: Chip not erased!" and "> Chip 2 : ..." alike give "Chip not erased!": one
// text per cause, whichever channel reported it.
std::string CauseText(std::string_view line) {
    if (line.starts_with("> ")) line.remove_prefix(2);
    const size_t colon = line.find(':');
    // Only a colon among the first 16 characters can end a prefix, and the last word before it
    // must be a number: "Channel 2" qualifies, while "Error: no chip" has no number and stays
    // whole.
    if (colon != std::string_view::npos && colon < 16) {
        std::string_view head = line.substr(0, colon);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        const size_t space = head.find_last_of(' ');
        const bool numbered = space != std::string_view::npos && space + 1 < head.size() &&
                              std::all_of(head.begin() + static_cast<long>(space) + 1, head.end(),
                                          [](char c) { return c >= '0' && c <= '9'; });
        if (numbered) {
            line.remove_prefix(colon + 1);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        }
    }
    return std::string(line.substr(0, kMostCauseText));
}

}  // namespace

bool IsGood(int code) {
    // The range is checked before the cast, as 256 would otherwise wrap to 0 and be judged as that
    // code. A code outside 0..255 counts as a failure.
    return code >= 0 && code <= 255 && ops::IsSuccess(static_cast<uint8_t>(code));
}

bool StandsOut(const ProgrammerFigures& p, const Summary& line) {
    const double rate = Ratio(p.Failures, p.Parts);
    const double lineRate = Ratio(line.Failed, line.Started);
    return p.Parts > 0 && rate >= 2 * lineRate && rate - lineRate >= 0.01;
}

bool IsPartRecord(const LogRecord& record) {
    return record.Command != "download";
}

bool SummaryBuilder::Accepts(const LogRecord& r) const {
    if (r.TimeMs < query_.FromMs || r.TimeMs >= query_.ToMs || !IsPartRecord(r)) return false;
    const Filter& f = query_.Only;
    if (f.Channel != 0 && r.Channel != f.Channel) return false;
    if (!f.Chip.empty() && r.Chip != f.Chip) return false;
    if (!f.Station.empty() && r.Station != f.Station) return false;
    if (!f.JobOrSeries.empty()) {
        // A text with a '/' must equal the whole path, so "a/x.job" leaves out "b/x.job"; plain
        // "x.job" takes both, and also a series of that id.
        const bool path = f.JobOrSeries.find('/') != std::string::npos;
        const bool match = path ? r.JobFile == f.JobOrSeries
                                : (FileNameOf(r.JobFile) == f.JobOrSeries && !r.JobFile.empty()) ||
                                      r.Series == f.JobOrSeries;
        if (!match) return false;
    }
    return true;
}

void SummaryBuilder::Add(const LogRecord& r, uint64_t count) {
    const bool good = IsGood(r.ResultCode);
    (good ? good_ : failed_) += count;

    // Hours are numbered in the display zone: with an offset of 19800 s, time 0 falls in hour 5.
    // The pointer kept below stays valid because a std::map does not move its entries on
    // insertion.
    const int64_t hour = FloorDiv(r.TimeMs + query_.DisplayOffsetSeconds * 1000LL, kMsPerHour);
    if (hour != lastHour_) {
        lastHour_ = hour;
        lastCounts_ = &hours_[hour];
    }
    (good ? lastCounts_->Good : lastCounts_->Failed) += count;

    if (!good) {
        auto cause = std::find_if(causes_.begin(), causes_.end(),
                                  [&](const Cause& c) { return c.Code == r.ResultCode; });
        if (cause == causes_.end()) {
            causes_.push_back(Cause{r.ResultCode, CauseText(r.Result), 0, 0});
            cause = causes_.end() - 1;
        }
        cause->Count += count;
    }

    auto same = [&](const ProgrammerFigures& p) {
        return p.Channel == r.Channel && p.Port == r.Port && p.Identity == r.Identity;
    };
    // An index is kept here, not a pointer, since push_back may move the vector's elements. The
    // size test comes first because the vector starts empty.
    if (lastProgrammer_ >= programmers_.size() || !same(programmers_[lastProgrammer_])) {
        const auto found = std::find_if(programmers_.begin(), programmers_.end(), same);
        if (found == programmers_.end()) {
            programmers_.push_back(
                ProgrammerFigures{r.Channel, std::string(r.Port), std::string(r.Identity), 0, 0});
            lastProgrammer_ = programmers_.size() - 1;
        } else {
            lastProgrammer_ = static_cast<size_t>(found - programmers_.begin());
        }
    }
    ProgrammerFigures& p = programmers_[lastProgrammer_];
    p.Parts += count;
    if (!good) p.Failures += count;
}

Summary SummaryBuilder::Finish(const ReadCounts& read) const {
    Summary s;
    s.Asked = query_;
    s.Good = good_;
    s.Failed = failed_;
    s.Started = good_ + failed_;
    s.Read = read;

    const int64_t offsetMs = query_.DisplayOffsetSeconds * 1000LL;
    const bool bounded = query_.FromMs != std::numeric_limits<int64_t>::min() &&
                         query_.ToMs != std::numeric_limits<int64_t>::max();
    // last below first stands for "no range yet": an open or empty period keeps it, and without
    // records no hours are listed.
    int64_t first = 0, last = -1;
    if (bounded && query_.ToMs > query_.FromMs) {
        first = FloorDiv(query_.FromMs + offsetMs, kMsPerHour);
        // ToMs is exclusive, so a period ending at 15:00 has 14 as its last hour.
        last = FloorDiv(query_.ToMs - 1 + offsetMs, kMsPerHour);
    }
    if ((last - first + 1 > kMostFilledHours || last < first) && !hours_.empty()) {
        first = hours_.begin()->first;
        last = hours_.rbegin()->first;
    }
    if (last - first + 1 <= kMostFilledHours) {
        for (int64_t h = first; h <= last; ++h) {
            const auto it = hours_.find(h);
            const HourCounts c = it == hours_.end() ? HourCounts{} : it->second;
            s.Hours.push_back(HourFigures{h * kMsPerHour - offsetMs, c.Good, c.Failed});
        }
    } else {
        // When the records themselves span more than 1488 hours, only hours that hold a record are
        // listed.
        for (const auto& [h, c] : hours_) {
            s.Hours.push_back(HourFigures{h * kMsPerHour - offsetMs, c.Good, c.Failed});
        }
    }

    s.Causes = causes_;
    std::stable_sort(s.Causes.begin(), s.Causes.end(), [](const Cause& a, const Cause& b) {
        return a.Count != b.Count ? a.Count > b.Count : a.Code < b.Code;
    });
    // Needs the sorted order: counts of 6, 3 and 1 give shares of 0.6, 0.9 and 1.0.
    uint64_t running = 0;
    for (Cause& c : s.Causes) {
        running += c.Count;
        c.CumulativeShare = Ratio(running, failed_);
    }

    s.Programmers = programmers_;
    std::sort(s.Programmers.begin(), s.Programmers.end(),
              [](const ProgrammerFigures& a, const ProgrammerFigures& b) {
                  return std::tie(a.Channel, a.Port, a.Identity) <
                         std::tie(b.Channel, b.Port, b.Identity);
              });
    return s;
}

bool SummarizeLogFolder(const std::string& folder, const Query& query, Summary* summary,
                        std::string* problem) {
    SummaryBuilder builder(query);
    LogReader reader;
    const bool ok = reader.ReadFolder(
        folder, query.FromMs, query.ToMs,
        [&builder](const LogRecord& r) {
            if (builder.Accepts(r)) builder.Add(r);
        },
        problem);
    *summary = builder.Finish(reader.Counts());
    return ok;
}

}  // namespace kelvor::stats

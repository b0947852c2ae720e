#include "stats/LogReader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvor::stats {

namespace {

constexpr size_t kBufferBytes = 1 << 20;
// A record spanning lines is given this much room; beyond it the first line was torn.
constexpr size_t kMostRecordBytes = 64 << 10;
constexpr int kMostRecordLines = 16;
constexpr int64_t kMsPerDay = 86400000;
// Zone offsets reach from -12:00 to +14:00.
constexpr int64_t kMostEastMs = 14 * 3600000LL;
constexpr int64_t kMostWestMs = 12 * 3600000LL;

bool ParseInt(std::string_view text, int* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool QuotesOpen(std::string_view text) {
    bool open = false;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p))))) {
        open = !open;
        ++p;
    }
    return open;
}

std::string_view StripCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A text cell as it was meant: the log puts a ' before one that a spreadsheet would take for
// a formula.
inline std::string_view FieldOr(const std::vector<std::string_view>& fields, int index) {
    if (index < 0 || static_cast<size_t>(index) >= fields.size()) return {};
    std::string_view cell = fields[index];
    if (cell.size() >= 2 && cell[0] == '\'') {
        switch (cell[1]) {
            case '=':
            case '+':
            case '-':
            case '@':
            case '\t':
            case '\r':
                cell.remove_prefix(1);
        }
    }
    return cell;
}

// Splits a line at its commas eight bytes a step; false (fields undefined) when it holds a
// quote, which the careful split below then reads.
bool SplitPlain(std::string_view line, std::vector<std::string_view>* fields) {
    fields->clear();
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* start = p;
#if defined(__SSE2__)
    // Sixteen bytes a step: a mask of the commas and one of the quotes.
    const __m128i commas = _mm_set1_epi8(',');
    const __m128i quotes = _mm_set1_epi8('"');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quotes)) != 0) return false;
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas)));
        while (marks != 0) {
            const char* at = p + std::countr_zero(marks);
            fields->emplace_back(start, static_cast<size_t>(at - start));
            start = at + 1;
            marks &= marks - 1;
        }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        // The top bit of each byte that is zero, and of no other byte.
        auto zeroBytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            uint64_t marks = zeroBytes(word ^ (kOnes * ',')) | zeroBytes(word ^ (kOnes * '"'));
            while (marks != 0) {
                const char* at = p + (std::countr_zero(marks) >> 3);
                if (*at == '"') return false;
                fields->emplace_back(start, static_cast<size_t>(at - start));
                start = at + 1;
                marks &= marks - 1;
            }
        }
    }
    for (; p < end; ++p) {
        if (*p == '"') return false;
        if (*p == ',') {
            fields->emplace_back(start, static_cast<size_t>(p - start));
            start = p + 1;
        }
    }
    fields->emplace_back(start, static_cast<size_t>(end - start));
    return true;
}

// Splits the line at p into fields_ at its commas up to its '\n', sixteen bytes a step, and
// returns that '\n'. Null when the line holds a quote (*quoted; the careful path reads it) or
// has no end before end.
const char* SplitToLineEnd(const char* p, const char* end, std::vector<std::string_view>* fields,
                           bool* quoted) {
    fields->clear();
    const char* start = p;
    auto at = [&](const char* c) -> const char* {
        if (*c == '"') {
            *quoted = true;
            return nullptr;
        }
        fields->emplace_back(start, static_cast<size_t>(c - start));
        start = c + 1;
        return *c == '\n' ? c : start;
    };
#if defined(__SSE2__)
    const __m128i commas = _mm_set1_epi8(',');
    const __m128i quotes = _mm_set1_epi8('"');
    const __m128i newlines = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto marks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, commas), _mm_cmpeq_epi8(bytes, quotes)),
                         _mm_cmpeq_epi8(bytes, newlines))));
        while (marks != 0) {
            const char* c = p + std::countr_zero(marks);
            const char* next = at(c);
            if (next == nullptr || next == c) return next;
            marks &= marks - 1;
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p != ',' && *p != '"' && *p != '\n') continue;
        const char* next = at(p);
        if (next == nullptr || next == p) return next;
    }
    return nullptr;
}

// The day of a file named production-YYYY-MM-DD.csv, in days since 1970-01-01.
bool DayOfFileName(std::string_view name, int64_t* days) {
    constexpr std::string_view kPrefix = "production-";
    constexpr std::string_view kSuffix = ".csv";
    if (name.size() != kPrefix.size() + 10 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view d = name.substr(kPrefix.size(), 10);
    int y = 0, m = 0, day = 0;
    if (!Digits(d, 0, 4, &y) || d[4] != '-' || !Digits(d, 5, 2, &m) || d[7] != '-' ||
        !Digits(d, 8, 2, &day) || m < 1 || m > 12 || day < 1 || day > 31) {
        return false;
    }
    *days = DaysFromCivil(y, m, day);
    return true;
}

}  // namespace

bool LogReader::ReadHeader() {
    Columns c;
    c.Count = fields_.size();
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::string_view name = fields_[i];
        const int index = static_cast<int>(i);
        if (name == "time")
            c.Time = index;
        else if (name == "channel")
            c.Channel = index;
        else if (name == "result_code")
            c.ResultCode = index;
        else if (name == "counted")
            c.Counted = index;
        else if (name == "port")
            c.Port = index;
        else if (name == "identity")
            c.Identity = index;
        else if (name == "chip")
            c.Chip = index;
        else if (name == "command")
            c.Command = index;
        else if (name == "job_file")
            c.JobFile = index;
        else if (name == "result")
            c.Result = index;
        else if (name == "station")
            c.Station = index;
        else if (name == "series_id" || name == "series")
            c.Series = index;
        else if (name == "operator")
            c.Operator = index;
    }
    columns_ = c;
    haveHeader_ = c.Time >= 0 && c.Channel >= 0 && c.ResultCode >= 0;
    return haveHeader_;
}

bool LogReader::Split(std::string_view line) {
    if (SplitPlain(line, &fields_)) return true;
    fields_.clear();
    // Quoted fields are unquoted into storage of their own; the views are taken at the end,
    // once that storage no longer moves.
    size_t count = 0;
    auto field = [&]() -> std::string& {
        if (unquoted_.size() <= count) unquoted_.resize(count + 1);
        return unquoted_[count];
    };
    field().clear();
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field() += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            ++count;
            field().clear();
            wasQuoted = false;
        } else if (c == '"' && field().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (wasQuoted) {
            return false;  // text after a closing quote
        } else {
            field() += c;
        }
    }
    if (quoted) return false;
    for (size_t i = 0; i <= count; ++i) fields_.push_back(unquoted_[i]);
    return true;
}

// Records of one hour share the text up to the hour and the zone: those are read once.
bool LogReader::Time(std::string_view t, int64_t* ms, int* offsetSeconds) const {
    auto shortForm = [](std::string_view text) {
        return text.size() >= 24 && text.size() <= 29 && text[13] == ':' && text[16] == ':' &&
               text[19] == '.';
    };
    int mi = 0, s = 0, milli = 0;
    if (time_.Valid && shortForm(t) && std::memcmp(t.data(), time_.Prefix, 13) == 0 &&
        t.substr(23) == std::string_view(time_.Zone, time_.ZoneLength) && Digits(t, 14, 2, &mi) &&
        Digits(t, 17, 2, &s) && Digits(t, 20, 3, &milli) && mi < 60 && s <= 60) {
        *ms = (time_.HourLocal + mi * 60 + s - time_.Offset) * 1000 + milli;
        *offsetSeconds = time_.Offset;
        return true;
    }
    if (!ParseLogTime(t, ms, offsetSeconds)) return false;
    if (shortForm(t) && Digits(t, 14, 2, &mi) && Digits(t, 17, 2, &s) && Digits(t, 20, 3, &milli)) {
        std::memcpy(time_.Prefix, t.data(), 13);
        time_.ZoneLength = t.size() - 23;
        std::memcpy(time_.Zone, t.data() + 23, time_.ZoneLength);
        time_.Offset = *offsetSeconds;
        time_.HourLocal = (*ms - milli) / 1000 + *offsetSeconds - (mi * 60 + s);
        time_.Valid = true;
    }
    return true;
}

bool LogReader::ToRecord(LogRecord* r) const {
    // A torn line has lost its last columns; later writers may add columns of their own.
    if (!haveHeader_ || fields_.size() < columns_.Count) return false;
    const Columns& c = columns_;
    if (!Time(fields_[c.Time], &r->TimeMs, &r->OffsetSeconds) ||
        !ParseInt(fields_[c.Channel], &r->Channel) ||
        !ParseInt(fields_[c.ResultCode], &r->ResultCode)) {
        return false;
    }
    r->Counted = FieldOr(fields_, c.Counted) == "1";
    r->Port = FieldOr(fields_, c.Port);
    r->Identity = FieldOr(fields_, c.Identity);
    r->Chip = FieldOr(fields_, c.Chip);
    r->Command = FieldOr(fields_, c.Command);
    r->JobFile = FieldOr(fields_, c.JobFile);
    r->Result = FieldOr(fields_, c.Result);
    r->Station = FieldOr(fields_, c.Station);
    r->Series = FieldOr(fields_, c.Series);
    r->Operator = FieldOr(fields_, c.Operator);
    return true;
}

bool LogReader::IsHeader() const {
    bool time = false, code = false;
    for (const std::string_view f : fields_) {
        time = time || f == "time";
        code = code || f == "result_code";
    }
    return time && code;
}

void LogReader::TakeLine(std::string_view line, const RecordSink& sink) {
    if (line.empty()) return;
    if (!Split(line)) {
        ++counts_.Skipped;
        return;
    }
    TakeFields(sink);
}

void LogReader::TakeFields(const RecordSink& sink) {
    LogRecord record;
    if (ToRecord(&record)) {
        ++counts_.Records;
        sink(record);
    } else if (IsHeader()) {
        // A file's first line; or a later writer's, appended to a file of an older one.
        ReadHeader();
    } else {
        ++counts_.Skipped;
    }
}

// raw: one line without its '\n' (a '\r' before it kept, as it may belong to a field).
void LogReader::Line(std::string_view raw, const RecordSink& sink) {
    const std::string_view line = StripCr(raw);
    if (pendingLines_ > 0) {
        // A line that is a whole record (or a header) on its own shows the waiting one to
        // be torn.
        LogRecord record;
        if (!QuotesOpen(line) && Split(line) && (ToRecord(&record) || IsHeader())) {
            ++counts_.Skipped;
            pending_.clear();
            pendingLines_ = 0;
            TakeLine(line, sink);
            return;
        }
        pending_ += '\n';
        pending_.append(raw);
        ++pendingLines_;
        if (!QuotesOpen(pending_)) {
            const std::string joined = std::move(pending_);
            pending_.clear();
            pendingLines_ = 0;
            TakeLine(StripCr(joined), sink);
        } else if (pending_.size() > kMostRecordBytes || pendingLines_ > kMostRecordLines) {
            ++counts_.Skipped;
            pending_.clear();
            pendingLines_ = 0;
        }
        return;
    }
    // Most lines hold no quote: split once, at the commas.
    if (line.empty()) return;
    if (SplitPlain(line, &fields_)) {
        TakeFields(sink);
        return;
    }
    if (QuotesOpen(line)) {
        pending_.assign(raw);
        pendingLines_ = 1;
        return;
    }
    TakeLine(line, sink);
}

bool LogReader::ReadFile(const std::string& path, const RecordSink& sink, std::string* problem) {
    // Never blocks on a FIFO or a device planted under a log's name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *problem = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    ++counts_.Files;
    haveHeader_ = false;
    pending_.clear();
    pendingLines_ = 0;
    std::vector<char> buffer(kBufferBytes);
    size_t kept = 0;        // bytes of an unfinished line at the buffer's start
    bool overlong = false;  // inside a line longer than the buffer: dropped
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *problem = path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        const char* p = buffer.data();
        const char* end = p + kept + static_cast<size_t>(n);
        while (p < end) {
            // Most lines are split on the way to their end, in the one pass over them.
            if (pendingLines_ == 0 && !overlong) {
                bool quoted = false;
                if (const char* nl = SplitToLineEnd(p, end, &fields_, &quoted)) {
                    std::string_view& last = fields_.back();
                    if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
                    if (fields_.size() > 1 || !last.empty()) TakeFields(sink);
                    p = nl + 1;
                    continue;
                }
                if (!quoted) break;  // the line goes on in the next read
            }
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (nl == nullptr) break;
            if (overlong) {
                overlong = false;
            } else {
                Line(std::string_view(p, static_cast<size_t>(nl - p)), sink);
            }
            p = nl + 1;
        }
        kept = static_cast<size_t>(end - p);
        if (kept == buffer.size()) {
            if (!overlong) ++counts_.Skipped;
            overlong = true;
            kept = 0;
        } else if (kept > 0 && p != buffer.data()) {
            std::memmove(buffer.data(), p, kept);
        }
    }
    ::close(fd);
    // Every record ends with its line end: what is left was torn by a crash, or is being
    // written right now.
    if (kept > 0 || pendingLines_ > 0) ++counts_.Skipped;
    pending_.clear();
    pendingLines_ = 0;
    return ok;
}

bool LogReader::ReadFolder(const std::string& folder, int64_t fromMs, int64_t toMs,
                           const RecordSink& sink, std::string* problem) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        *problem = folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        int64_t day = 0;
        if (!DayOfFileName(entry->d_name, &day)) continue;
        const int64_t first = day * kMsPerDay - kMostEastMs;
        const int64_t last = (day + 1) * kMsPerDay + kMostWestMs;
        if (last <= fromMs || first >= toMs) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& name : names) {
        std::string reason;
        if (!ReadFile(folder + "/" + name, sink, &reason)) {
            // One unreadable day does not hide the others; the caller is told.
            *problem = reason;
            ok = false;
        }
    }
    return ok;
}

}  // namespace kelvor::stats

/*
 * Renders a finished Summary as plain text, JSON or CSV, and holds the formatting helpers that the
 * HTML page shares. FormatReport picks the renderer; each one walks the same lists of hours,
 * causes and programmers and appends to a single string. Times pass through TimeText, which shifts
 * UTC milliseconds by the query's display offset, and free text passes through ValidUtf8 before it
 * is quoted or padded. The text report takes its labels from the edition's texts, while JSON and
 * CSV use fixed English keys.
 */
#include "stats/ReportFormats.h"

#include <cstdio>
#include <limits>

#include "editions/StatsTexts.h"

namespace kelvor::stats {

namespace {

std::string JsonString(std::string_view raw) {
    const std::string text = ValidUtf8(raw);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The cast matters where char is signed: the bytes of a multi-byte character would
                // be negative there, count as below 0x20 and be escaped one by one.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Quotes a field only when it holds a comma, a quote or a line break; inner quotes are doubled, so
// a"b becomes "a""b".
std::string CsvField(std::string_view raw) {
    const std::string text = ValidUtf8(raw);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Shares are written as fractions here, not percentages: 0.975 gives 0.9750, where ShareText gives
// 97.5 %.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Fills up with spaces on the right and never cuts: a text already as wide as its column comes
// back unchanged, with no gap after it. Two three-byte characters at width 6 get four spaces.
std::string Pad(std::string text, size_t width) {
    // Columns count characters, not bytes: UTF-8 continuation bytes take no room.
    size_t shown = 0;
    for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

// Describes all the filters that are set, not just the job or series, as "label value" pairs
// joined by commas. The result is empty when none is set, and TextReport then leaves out the whole
// filter line.
std::string JobOrSeriesText(const Filter& f) {
    std::string out;
    const auto& t = editions::statsTexts();
    auto add = [&](const char* label, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += ", ";
        out += std::string(label) + " " + value;
    };
    add(t.JobOrSeries, f.JobOrSeries);
    add(t.Chip, f.Chip);
    add(t.Station, f.Station);
    // Channel 0 means that no channel filter is set, so it is not listed.
    if (f.Channel != 0) add(t.Channel, std::to_string(f.Channel));
    return out;
}

std::string TextReport(const Summary& s) {
    const auto& t = editions::statsTexts();
    const int offset = s.Asked.DisplayOffsetSeconds;
    std::string out = std::string(t.Title) + "\n" + t.Period + ": " + PeriodText(s.Asked) + "\n";
    const std::string filters = JobOrSeriesText(s.Asked.Only);
    if (!filters.empty()) out += std::string(t.Filters) + ": " + filters + "\n";
    out += "\n";
    const std::pair<const char*, std::string> figures[] = {
        {t.Started, CountText(s.Started)},
        {t.Good, CountText(s.Good)},
        {t.Failed, CountText(s.Failed)},
        {t.FirstPassYield, YieldText(s.Started, s.FirstPassYield())}};
    for (const auto& [label, value] : figures) out += Pad(label, 20) + value + "\n";
    if (s.Started == 0) out += std::string("\n") + t.NoRecords + "\n";

    // Hours without parts are left out of the table below, so its heading is printed only if at
    // least one row will follow.
    bool anyHour = false;
    for (const HourFigures& h : s.Hours) anyHour = anyHour || h.Good + h.Failed > 0;
    if (anyHour) {
        out += std::string("\n") + t.PartsPerHour + "\n";
        out += "  " + Pad(t.Hour, 18) + Pad(t.Good, 10) + t.Failed + "\n";
        for (const HourFigures& h : s.Hours) {
            if (h.Good + h.Failed == 0) continue;
            out += "  " + Pad(TimeText(h.StartMs, offset), 18) + Pad(CountText(h.Good), 10) +
                   CountText(h.Failed) + "\n";
        }
    }
    if (!s.Causes.empty()) {
        out += std::string("\n") + t.Causes + "\n";
        out +=
            "  " + Pad(t.Code, 6) + Pad(t.Count, 10) + Pad(t.CumulativeShare, 12) + t.Cause + "\n";
        // The cause text comes last and is not padded, so its length cannot push other columns out
        // of line.
        for (const Cause& c : s.Causes) {
            out += "  " + Pad(std::to_string(c.Code), 6) + Pad(CountText(c.Count), 10) +
                   Pad(ShareText(c.CumulativeShare), 12) + ValidUtf8(c.Text) + "\n";
        }
    }
    if (!s.Programmers.empty()) {
        out += std::string("\n") + t.Programmers + "\n";
        out += "  " + Pad(t.Channel, 9) + Pad(t.Parts, 10) + Pad(t.Failures, 10) +
               Pad(t.Yield, 10) + Pad(t.Port, 16) + t.Identity + "\n";
        for (const ProgrammerFigures& p : s.Programmers) {
            out += "  " + Pad(std::to_string(p.Channel), 9) + Pad(CountText(p.Parts), 10) +
                   Pad(CountText(p.Failures), 10) + Pad(YieldText(p.Parts, p.Yield()), 10) +
                   Pad(ValidUtf8(p.Port), 16) + ValidUtf8(p.Identity) + "\n";
        }
    }
    if (s.Read.Skipped > 0) {
        out += "\n" + Fill(t.SkippedLines, std::to_string(s.Read.Skipped)) + "\n";
    }
    return out;
}

std::string JsonReport(const Summary& s) {
    const int offset = s.Asked.DisplayOffsetSeconds;
    const Query& q = s.Asked;
    // An open end of the period is stored as the smallest or largest int64_t. It becomes a bare
    // null, while a real bound becomes a quoted ISO time.
    auto bound = [&](int64_t ms, bool open) {
        return open ? std::string("null") : JsonString(IsoTimeText(ms, offset));
    };
    std::string out = "{\n";
    out +=
        "  \"from\": " + bound(q.FromMs, q.FromMs == std::numeric_limits<int64_t>::min()) + ",\n";
    out += "  \"to\": " + bound(q.ToMs, q.ToMs == std::numeric_limits<int64_t>::max()) + ",\n";
    // The filters are always written, even when unset: texts as empty strings and the channel as
    // 0. A reader of the JSON can rely on the keys being there.
    out += "  \"filters\": {\"job_or_series\": " + JsonString(q.Only.JobOrSeries) +
           ", \"chip\": " + JsonString(q.Only.Chip) +
           ", \"station\": " + JsonString(q.Only.Station) +
           ", \"channel\": " + std::to_string(q.Only.Channel) + "},\n";
    out += "  \"started\": " + std::to_string(s.Started) + ",\n";
    out += "  \"good\": " + std::to_string(s.Good) + ",\n";
    out += "  \"failed\": " + std::to_string(s.Failed) + ",\n";
    out += "  \"first_pass_yield\": " + Number(s.FirstPassYield()) + ",\n";
    out += "  \"hours\": [";
    for (size_t i = 0; i < s.Hours.size(); ++i) {
        const HourFigures& h = s.Hours[i];
        // The comma goes before each element except the first, so none trails after the last one.
        // With no hours the array closes on the same line as []. The two lists below work the same
        // way.
        out += std::string(i ? ",\n    " : "\n    ") +
               "{\"start\": " + JsonString(IsoTimeText(h.StartMs, offset)) +
               ", \"good\": " + std::to_string(h.Good) +
               ", \"failed\": " + std::to_string(h.Failed) + "}";
    }
    out += s.Hours.empty() ? "],\n" : "\n  ],\n";
    out += "  \"causes\": [";
    for (size_t i = 0; i < s.Causes.size(); ++i) {
        const Cause& c = s.Causes[i];
        out += std::string(i ? ",\n    " : "\n    ") + "{\"code\": " + std::to_string(c.Code) +
               ", \"text\": " + JsonString(c.Text) + ", \"count\": " + std::to_string(c.Count) +
               ", \"cumulative_share\": " + Number(c.CumulativeShare) + "}";
    }
    out += s.Causes.empty() ? "],\n" : "\n  ],\n";
    out += "  \"programmers\": [";
    for (size_t i = 0; i < s.Programmers.size(); ++i) {
        const ProgrammerFigures& p = s.Programmers[i];
        out += std::string(i ? ",\n    " : "\n    ") +
               "{\"channel\": " + std::to_string(p.Channel) + ", \"port\": " + JsonString(p.Port) +
               ", \"identity\": " + JsonString(p.Identity) +
               ", \"parts\": " + std::to_string(p.Parts) +
               ", \"failures\": " + std::to_string(p.Failures) +
               ", \"yield\": " + Number(p.Yield()) + "}";
    }
    out += s.Programmers.empty() ? "],\n" : "\n  ],\n";
    out += "  \"skipped_lines\": " + std::to_string(s.Read.Skipped) + "\n}\n";
    return out;
}

// Tables one after the other, each with its header line, a blank line between them.
std::string CsvReport(const Summary& s) {
    // Each table's header line is written even when its list is empty, so the tables keep their
    // order and number. The \r\n in front of a header makes the blank line that separates it from
    // the table before.
    const int offset = s.Asked.DisplayOffsetSeconds;
    std::string out = "figure,value\r\n";
    out += "started," + std::to_string(s.Started) + "\r\n";
    out += "good," + std::to_string(s.Good) + "\r\n";
    out += "failed," + std::to_string(s.Failed) + "\r\n";
    out += "first_pass_yield," + Number(s.FirstPassYield()) + "\r\n";
    out += "skipped_lines," + std::to_string(s.Read.Skipped) + "\r\n";
    out += "\r\nhour,good,failed\r\n";
    for (const HourFigures& h : s.Hours) {
        // Times and numbers hold no comma or quote and go in as they are; only the free texts
        // below need CsvField.
        out += IsoTimeText(h.StartMs, offset) + "," + std::to_string(h.Good) + "," +
               std::to_string(h.Failed) + "\r\n";
    }
    out += "\r\ncode,text,count,cumulative_share\r\n";
    for (const Cause& c : s.Causes) {
        out += std::to_string(c.Code) + "," + CsvField(c.Text) + "," + std::to_string(c.Count) +
               "," + Number(c.CumulativeShare) + "\r\n";
    }
    out += "\r\nchannel,port,identity,parts,failures,yield\r\n";
    for (const ProgrammerFigures& p : s.Programmers) {
        out += std::to_string(p.Channel) + "," + CsvField(p.Port) + "," + CsvField(p.Identity) +
               "," + std::to_string(p.Parts) + "," + std::to_string(p.Failures) + "," +
               Number(p.Yield()) + "\r\n";
    }
    return out;
}

}  // namespace

std::string CountText(uint64_t count) {
    return std::to_string(count);
}

std::string ShareText(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100);
    return text;
}

// parts is the number the yield is based on. When it is zero there is no meaningful share, so a
// dash is shown instead of a percentage.
std::string YieldText(uint64_t parts, double yield) {
    return parts == 0 ? std::string("-") : ShareText(yield);
}

std::string TimeText(int64_t ms, int offsetSeconds) {
    // Division truncates towards zero, so a negative time with a millisecond remainder needs one
    // second less to round down. For ms = -1 and offset 0, local is -1 and not 0.
    const int64_t local = ms / 1000 + offsetSeconds - (ms % 1000 < 0 ? 1 : 0);
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    // A negative remainder is moved into the day before: local -1 gives days -1 and seconds 86399,
    // shown as 1969-12-31 23:59.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int y = 0, m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    char text[40];
    // Other code relies on these fixed positions: IsoTimeText replaces the character at index 10,
    // and the hours chart cuts out the date and the hour. A change of layout must be carried over
    // there.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, m, d,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
    return text;
}

std::string OffsetText(int offsetSeconds) {
    // The sign is printed separately from the absolute value, so offsets of less than an hour keep
    // it: -1800 gives UTC-00:30.
    const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

std::string IsoTimeText(int64_t ms, int offsetSeconds) {
    std::string text = TimeText(ms, offsetSeconds);
    // TimeText has already dropped the seconds, so ":00" is added and the result is the start of
    // the minute. substr(3) cuts "UTC" off the offset and leaves +01:00.
    text[10] = 'T';
    return text + ":00" + OffsetText(offsetSeconds).substr(3);
}

std::string PeriodText(const Query& q) {
    // These extremes mark an open end; they are tested before formatting because as times they
    // would show years millions away from today.
    const bool openFrom = q.FromMs == std::numeric_limits<int64_t>::min();
    const bool openTo = q.ToMs == std::numeric_limits<int64_t>::max();
    const int offset = q.DisplayOffsetSeconds;
    return (openFrom ? std::string("...") : TimeText(q.FromMs, offset)) + " - " +
           (openTo ? std::string("...") : TimeText(q.ToMs, offset)) + " (" + OffsetText(offset) +
           ")";
}

// Replaces the first %1 only; a format without one comes back unchanged.
std::string Fill(std::string_view format, std::string_view first) {
    std::string out(format);
    const size_t at = out.find("%1");
    if (at != std::string::npos) out.replace(at, 2, first);
    return out;
}

// Copies well-formed sequences and puts one replacement character, U+FFFD, in place of each byte
// that does not start one.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte standing alone matches no case and gets 0.
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // The length is checked against the end of the text before the loop reads the following
        // bytes. Lead bytes 0xC0 and 0xC1 are refused because they could only encode ASCII in an
        // overlong form.
        bool ok = length > 0 && i + length <= text.size() && !(length == 2 && c < 0xC2);
        for (size_t k = 1; ok && k < length; ++k) {
            ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so good text after a torn sequence survives: in 'A', 0xE4,
            // 'B' the middle byte asks for three bytes, is replaced, and 'B' is kept.
            ++i;
        }
    }
    return out;
}

std::string FormatReport(const Summary& summary, ReportFormat format) {
    switch (format) {
        case ReportFormat::Text:
            return TextReport(summary);
        case ReportFormat::Json:
            return JsonReport(summary);
        case ReportFormat::Csv:
            return CsvReport(summary);
        case ReportFormat::Html:
            return HtmlReport(summary);
    }
    // Reached only by a value outside the enumerators, which gives an empty report.
    return {};
}

}  // namespace kelvor::stats

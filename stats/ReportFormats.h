#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stats/Summary.h"

namespace kelvor::stats {

enum class ReportFormat { Text, Json, Csv, Html };

// The whole report in one format. Text and HTML are in the edition's language.
[[nodiscard]] std::string FormatReport(const Summary& summary, ReportFormat format);
[[nodiscard]] std::string HtmlReport(const Summary& summary);

// The figures as the window and every report show them.
[[nodiscard]] std::string CountText(uint64_t count);
[[nodiscard]] std::string ShareText(double share);  // "97.5 %"; "-" for nothing counted
[[nodiscard]] std::string YieldText(uint64_t parts, double yield);
// "2027-01-02 08:00" in the zone offsetSeconds east of UTC.
[[nodiscard]] std::string TimeText(int64_t ms, int offsetSeconds);
[[nodiscard]] std::string OffsetText(int offsetSeconds);  // "UTC+01:00"
// "2027-01-02T08:00:00+01:00"
[[nodiscard]] std::string IsoTimeText(int64_t ms, int offsetSeconds);
// The period, in the display zone, "2027-01-02 00:00 - 2027-01-03 00:00 (UTC+01:00)".
[[nodiscard]] std::string PeriodText(const Query& query);
// "%1 lines" with the arguments in order.
[[nodiscard]] std::string Fill(std::string_view format, std::string_view first);
// Bytes that are not UTF-8 replaced, so that every format stays well-formed.
[[nodiscard]] std::string ValidUtf8(std::string_view text);

}  // namespace kelvor::stats

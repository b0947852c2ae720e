// The report as one self-contained page: inline style and SVG charts, no script, nothing
// fetched from elsewhere, so that it can be mailed or shown on a wall screen as it is.

#include <algorithm>
#include <cstdio>

#include "editions/Edition.h"
#include "editions/StatsTexts.h"
#include "stats/ReportFormats.h"

namespace kelvor::stats {

namespace {

// The stylesheet in HtmlReport repeats the good and failed colours as literals, so a change here
// must be made there too for figures and bars to match.
constexpr const char* kGoodColour = "#2e8b57";
constexpr const char* kFailedColour = "#c0392b";
constexpr const char* kLineColour = "#1f4e9c";

// Makes raw text fit for element content and for quoted attributes, since both kinds of quote are
// replaced too. It must be applied exactly once: a second pass would turn &lt; into &amp;lt; and
// show the entity itself.
std::string Escaped(std::string_view raw) {
    const std::string text = ValidUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One decimal is enough for coordinates in these charts, which are 960 units wide, and keeps the
// page small.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Label and value are escaped here, so callers pass them raw. The id goes in unescaped and must be
// a plain name; the stylesheet colours the figures with the ids good and failed.
std::string Figure(const char* id, const char* label, const std::string& value) {
    return std::string("<div class=\"figure\"><div class=\"label\">") + Escaped(label) +
           "</div><div class=\"value\" id=\"" + id + "\">" + Escaped(value) + "</div></div>\n";
}

// Stacked bars, good below failed, one per hour.
// A chart's picture, its x axis and the top of its count axis (most, at the top).
std::string ChartStart(const char* id, double width, double height, double left, double top,
                       double plotW, double plotH, uint64_t most) {
    // The svg element is left open; each caller adds its bars and labels and then the closing tag.
    std::string svg = std::string("<svg id=\"") + id +
                      "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) +
                      "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " +
                      Num(height) + "\" role=\"img\">\n";
    // SVG's y grows downwards, so the x axis lies at top + plotH. In the hours chart that is 12 +
    // 212 = 224.
    svg += "<line x1=\"" + Num(left) + "\" y1=\"" + Num(top + plotH) + "\" x2=\"" +
           Num(left + plotW) + "\" y2=\"" + Num(top + plotH) + "\" stroke=\"#444\"/>\n";
    svg += "<text x=\"" + Num(left - 6) + "\" y=\"" + Num(top + 10) +
           "\" text-anchor=\"end\" class=\"axis\">" + std::to_string(most) + "</text>\n";
    return svg;
}

// Both heights use the same scale, with the busiest hour filling the plot. If that hour has 8 good
// and 2 failed parts, the bars are 169.6 and 42.4 high, together the full 212.
std::string HoursChart(const Summary& s) {
    constexpr double kWidth = 960, kHeight = 260, kLeft = 48, kBottom = 36, kTop = 12;
    const double plotW = kWidth - kLeft - 12, plotH = kHeight - kBottom - kTop;
    // Starting at 1 keeps the divisions by most valid when there are no hours or all of them are
    // empty; n below is held at 1 or more for the same reason.
    uint64_t most = 1;
    for (const HourFigures& h : s.Hours) most = std::max(most, h.Good + h.Failed);
    const size_t n = std::max<size_t>(s.Hours.size(), 1);
    const double step = plotW / static_cast<double>(n);
    // A bar takes 80 % of its slot within limits. 24 hours give slots of 37.5 and bars of 30; 8
    // hours would give 90 and are held to 40, and very long periods still get bars one unit wide.
    const double bar = std::clamp(step * 0.8, 1.0, 40.0);
    std::string svg = ChartStart("hours-chart", kWidth, kHeight, kLeft, kTop, plotW, plotH, most);
    svg += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(kTop + plotH) +
           "\" text-anchor=\"end\" class=\"axis\">0</text>\n";
    // Thins out the labels so that they do not overlap: 48 hours are labelled at every fourth bar.
    // Below 12 hours the division gives 0, which is raised to 1 because i % labelEvery needs a
    // divisor.
    const size_t labelEvery = std::max<size_t>(1, n / 12);
    const int offset = s.Asked.DisplayOffsetSeconds;
    for (size_t i = 0; i < s.Hours.size(); ++i) {
        const HourFigures& h = s.Hours[i];
        // The last term centres the bar in its slot.
        const double x = kLeft + step * static_cast<double>(i) + (step - bar) / 2;
        const double goodH = plotH * static_cast<double>(h.Good) / static_cast<double>(most);
        const double failedH = plotH * static_cast<double>(h.Failed) / static_cast<double>(most);
        const std::string when = TimeText(h.StartMs, offset);
        if (h.Good > 0) {
            svg += "<rect class=\"good\" x=\"" + Num(x) + "\" y=\"" + Num(kTop + plotH - goodH) +
                   "\" width=\"" + Num(bar) + "\" height=\"" + Num(goodH) + "\" fill=\"" +
                   kGoodColour + "\"><title>" + when + ": " + std::to_string(h.Good) +
                   "</title></rect>\n";
        }
        if (h.Failed > 0) {
            // The failed bar starts where the good one ends, so its top lies both heights above
            // the axis.
            svg += "<rect class=\"failed\" x=\"" + Num(x) + "\" y=\"" +
                   Num(kTop + plotH - goodH - failedH) + "\" width=\"" + Num(bar) + "\" height=\"" +
                   Num(failedH) + "\" fill=\"" + kFailedColour + "\"><title>" + when + ": " +
                   std::to_string(h.Failed) + "</title></rect>\n";
        }
        if (i % labelEvery == 0) {
            // The positions rely on TimeText's "YYYY-MM-DD HH:MM": 11 is the hour, and 5 with
            // length 5 is the month and day.
            svg += "<text x=\"" + Num(x + bar / 2) + "\" y=\"" + Num(kTop + plotH + 16) +
                   "\" text-anchor=\"middle\" class=\"axis\">" + when.substr(11, 2) + "</text>\n";
            // The date is added in a second row under the first label and under labelled
            // midnights, so a new day can be told apart without repeating the date at each hour.
            if (i == 0 || when.substr(11, 2) == "00") {
                svg += "<text x=\"" + Num(x + bar / 2) + "\" y=\"" + Num(kTop + plotH + 30) +
                       "\" text-anchor=\"middle\" class=\"axis\">" + when.substr(5, 5) +
                       "</text>\n";
            }
        }
    }
    return svg + "</svg>\n";
}

// Bars of the causes, most frequent first, and the line of their cumulative share.
std::string ParetoChart(const Summary& s) {
    // Two scales share one plot: the bars are measured against the largest count, labelled on the
    // left, and the line against 100 %, labelled on the right.
    constexpr double kWidth = 960, kHeight = 240, kLeft = 48, kRight = 48, kBottom = 24, kTop = 12;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kBottom - kTop;
    const size_t n = std::max<size_t>(s.Causes.size(), 1);
    const double step = plotW / static_cast<double>(n);
    const double bar = std::clamp(step * 0.7, 1.0, 60.0);
    // Takes the first cause as the largest, so Causes must arrive sorted by falling count; a
    // larger one further on would be drawn beyond the top of the plot.
    const uint64_t most = s.Causes.empty() ? 1 : std::max<uint64_t>(1, s.Causes.front().Count);
    std::string svg = ChartStart("pareto-chart", kWidth, kHeight, kLeft, kTop, plotW, plotH, most);
    svg += "<text x=\"" + Num(kLeft + plotW + 6) + "\" y=\"" + Num(kTop + 10) +
           "\" class=\"axis\">100 %</text>\n";
    std::string points;
    for (size_t i = 0; i < s.Causes.size(); ++i) {
        const Cause& c = s.Causes[i];
        const double x = kLeft + step * static_cast<double>(i) + (step - bar) / 2;
        const double h = plotH * static_cast<double>(c.Count) / static_cast<double>(most);
        svg += "<rect class=\"cause\" x=\"" + Num(x) + "\" y=\"" + Num(kTop + plotH - h) +
               "\" width=\"" + Num(bar) + "\" height=\"" + Num(h) + "\" fill=\"" + kFailedColour +
               "\"><title>" + std::to_string(c.Code) + " " + Escaped(c.Text) + ": " +
               std::to_string(c.Count) + "</title></rect>\n";
        svg += "<text x=\"" + Num(x + bar / 2) + "\" y=\"" + Num(kTop + plotH + 16) +
               "\" text-anchor=\"middle\" class=\"axis\">" + std::to_string(c.Code) + "</text>\n";
        // Each point sits above the middle of its bar. The axis is at y 216 and the plot is 204
        // high, so a share of 0.75 gives 216 - 153 = 63.
        points += (points.empty() ? "" : " ") + Num(x + bar / 2) + "," +
                  Num(kTop + plotH - plotH * c.CumulativeShare);
    }
    // Without causes there are no points, and the line is left out while the empty axes remain.
    if (!points.empty()) {
        svg += "<polyline class=\"cumulative\" points=\"" + points + "\" fill=\"none\" stroke=\"" +
               kLineColour + "\" stroke-width=\"2\"/>\n";
    }
    return svg + "</svg>\n";
}

// Lists the causes in the same order as the chart's bars. The class names on the cells are the
// ones the stylesheet aligns to the right, so the two must change together.
std::string CausesTable(const Summary& s) {
    const auto& t = editions::statsTexts();
    std::string out = "<table id=\"causes\"><thead><tr><th>" + Escaped(t.Code) + "</th><th>" +
                      Escaped(t.Cause) + "</th><th>" + Escaped(t.Count) + "</th><th>" +
                      Escaped(t.CumulativeShare) + "</th></tr></thead><tbody>\n";
    for (const Cause& c : s.Causes) {
        out += "<tr><td class=\"code\">" + std::to_string(c.Code) + "</td><td class=\"text\">" +
               Escaped(c.Text) + "</td><td class=\"count\">" + CountText(c.Count) +
               "</td><td class=\"share\">" + ShareText(c.CumulativeShare) + "</td></tr>\n";
    }
    return out + "</tbody></table>\n";
}

// Writes one row per programmer in the summary's order. Port and identity are free text and are
// escaped; the counts and the yield are formatted from numbers and go in directly.
std::string ProgrammersTable(const Summary& s) {
    const auto& t = editions::statsTexts();
    std::string out = "<table id=\"programmers\"><thead><tr><th>" + Escaped(t.Channel) +
                      "</th><th>" + Escaped(t.Port) + "</th><th>" + Escaped(t.Identity) +
                      "</th><th>" + Escaped(t.Parts) + "</th><th>" + Escaped(t.Failures) +
                      "</th><th>" + Escaped(t.Yield) + "</th></tr></thead><tbody>\n";
    for (const ProgrammerFigures& p : s.Programmers) {
        // StandsOut compares the programmer with the whole summary; its rows get the class that
        // the stylesheet shows in bold and in the failed colour.
        out += std::string(StandsOut(p, s) ? "<tr class=\"marked\">" : "<tr>") +
               "<td class=\"channel\">" + std::to_string(p.Channel) + "</td><td class=\"port\">" +
               Escaped(p.Port) + "</td><td class=\"identity\">" + Escaped(p.Identity) +
               "</td><td class=\"parts\">" + CountText(p.Parts) + "</td><td class=\"failures\">" +
               CountText(p.Failures) + "</td><td class=\"yield\">" + YieldText(p.Parts, p.Yield()) +
               "</td></tr>\n";
    }
    return out + "</tbody></table>\n";
}

}  // namespace

// Builds the page from top to bottom: head and style, key figures, hours, causes, programmers.
// Unlike the text report, it keeps the sections when their lists are empty, showing bare axes and
// tables with only a header.
std::string HtmlReport(const Summary& s) {
    const auto& t = editions::statsTexts();
    // The lang attribute follows the edition, as the labels do: zh for the Chinese one, en for any
    // other.
    const char* lang = editions::CurrentEdition() == editions::Edition::Chinese ? "zh" : "en";
    std::string out = std::string("<!DOCTYPE html>\n<html lang=\"") + lang +
                      "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escaped(t.Title) +
                      "</title>\n";
    // The selectors here are tied to the ids and classes written by Figure, the charts and the
    // tables; renaming one side alone loses the styling without any error.
    out +=
        "<style>\n"
        "body { font-family: sans-serif; margin: 24px; color: #222; background: #fff; }\n"
        "h1 { font-size: 22px; margin: 0 0 4px; } h2 { font-size: 17px; margin: 24px 0 8px; }\n"
        ".period { color: #555; margin: 0 0 16px; }\n"
        ".figures { display: flex; gap: 16px; flex-wrap: wrap; }\n"
        ".figure { border: 1px solid #ccc; border-radius: 6px; padding: 10px 18px; "
        "min-width: 140px; }\n"
        ".figure .label { color: #555; font-size: 13px; }\n"
        ".figure .value { font-size: 30px; font-weight: bold; }\n"
        "#good { color: #2e8b57; } #failed { color: #c0392b; }\n"
        "table { border-collapse: collapse; } th, td { border: 1px solid #ccc; "
        "padding: 3px 10px; text-align: left; }\n"
        "td.count, td.share, td.parts, td.failures, td.yield, td.channel, td.code "
        "{ text-align: right; }\n"
        "svg .axis { font-size: 11px; fill: #444; }\n"
        ".note { color: #555; }\n"
        "tr.marked td { color: #c0392b; font-weight: bold; }\n"
        "</style>\n</head>\n<body>\n";
    out += "<h1>" + Escaped(t.Title) + "</h1>\n<p class=\"period\" id=\"period\">" +
           Escaped(t.Period) + ": " + Escaped(PeriodText(s.Asked)) + "</p>\n";
    out += "<div class=\"figures\">\n";
    out += Figure("started", t.Started, CountText(s.Started));
    out += Figure("good", t.Good, CountText(s.Good));
    out += Figure("failed", t.Failed, CountText(s.Failed));
    out += Figure("yield", t.FirstPassYield, YieldText(s.Started, s.FirstPassYield()));
    out += "</div>\n";
    if (s.Started == 0) out += "<p class=\"note\">" + Escaped(t.NoRecords) + "</p>\n";
    out += "<h2>" + Escaped(t.PartsPerHour) + "</h2>\n" + HoursChart(s);
    out += "<h2>" + Escaped(t.Causes) + "</h2>\n" + ParetoChart(s) + CausesTable(s);
    out += "<h2>" + Escaped(t.Programmers) + "</h2>\n" + ProgrammersTable(s);
    if (s.Read.Skipped > 0) {
        // The count is filled in first and the finished sentence escaped afterwards, so the
        // edition's text is covered as well.
        out += "<p class=\"note\" id=\"skipped\">" +
               Escaped(Fill(t.SkippedLines, std::to_string(s.Read.Skipped))) + "</p>\n";
    }
    return out + "</body>\n</html>\n";
}

}  // namespace kelvor::stats

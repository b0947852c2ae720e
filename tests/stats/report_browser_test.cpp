// The HTML report as a supervisor sees it: opened in a real headless Chromium, the figures in
// the rendered page are those counted from the records, and its picture is not blank.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include <unistd.h>

#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "stats/stats_support.h"

namespace kelvor::stats {
namespace {

using namespace testing_support;

// Produces an HTML report from a day of known records with the report program, loads it in
// headless Chromium and checks what comes out. One run dumps the DOM, from which Text and Rows
// pick figures to compare with the known day; a second takes a screenshot, whose pixels show that
// the bars were really drawn. The DOM is searched with regular expressions and not parsed, so the
// helpers depend on how the report writes its tags. Each run has a profile directory of its own.
QStringList ChromiumFlags(const QTemporaryDir& profile) {
    QStringList flags = {QStringLiteral("--headless"),
                         QStringLiteral("--disable-gpu"),
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"),
                         QStringLiteral("--user-data-dir=") + profile.path()};
    // Chromium's sandbox refuses to run as root; a user keeps it.
    if (::geteuid() == 0) flags << QStringLiteral("--no-sandbox");
    return flags;
}

// Returns the text between the tag with this id and the next tag: for good, id="good">12< gives
// 12. The id must be the tag's last attribute. A missing element gives a text that equals no
// figure, so the comparison fails and says why.
std::string Text(const std::string& dom, const std::string& id) {
    std::smatch m;
    const std::regex pattern("id=\"" + id + "\">([^<]*)<");
    return std::regex_search(dom, m, pattern) ? m[1].str() : std::string("(missing)");
}

// The rows of a table, as the cells of the given classes.
std::vector<std::vector<std::string>> Rows(const std::string& dom, const std::string& table,
                                           const std::vector<std::string>& classes) {
    std::vector<std::vector<std::string>> rows;
    const size_t start = dom.find("<table id=\"" + table + "\"");
    // When the table is missing, start is npos and this search finds nothing either; both are
    // checked before use.
    const size_t end = dom.find("</table>", start);
    if (start == std::string::npos || end == std::string::npos) return rows;
    const std::string body = dom.substr(start, end - start);
    // The question mark stops the match at the nearest closing tag; without it, one match could
    // swallow several rows. A dot doesn't match a line break, so a row must stand on one line.
    // Attributes on the row, such as the marked class, are allowed.
    const std::regex row("<tr[^>]*>(.*?)</tr>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row);
         it != std::sregex_iterator(); ++it) {
        const std::string cells = (*it)[1].str();
        std::vector<std::string> values;
        for (const std::string& c : classes) {
            std::smatch m;
            if (std::regex_search(cells, m, std::regex("class=\"" + c + "\">([^<]*)<"))) {
                values.push_back(m[1].str());
            }
        }
        // Rows that lack one of the classes, such as a heading row, are left out. Those kept have
        // their values in the order of the classes asked for, so callers can index them.
        if (values.size() == classes.size()) rows.push_back(values);
    }
    return rows;
}

TEST(StatsHtmlReport, RenderedInChromiumShowsTheCountedFigures) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // A missing browser fails the test instead of skipping it.
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is not installed (./build.sh installs it)";

    Files logs;
    const KnownDay day = MakeKnownDay();
    logs.Write("production-2027-01-02.csv", day.Text);
    QTemporaryDir out;
    const QString page = out.filePath(QStringLiteral("report.html"));
    const ProgramRun report =
        RunProgram(CliPath(), {QStringLiteral("report"), QStringLiteral("--log-dir"),
                               QString::fromStdString(logs.Path()), QStringLiteral("--from"),
                               QStringLiteral("2027-01-02T00:00:00Z"), QStringLiteral("--to"),
                               QStringLiteral("2027-01-03T00:00:00Z"), QStringLiteral("--format"),
                               QStringLiteral("html"), QStringLiteral("--output"), page});
    ASSERT_EQ(report.Exit, 0) << report.Err;

    QTemporaryDir profile;
    QStringList dumpArgs = ChromiumFlags(profile);
    // The dump is the document as Chromium has parsed it, not the file's own text.
    dumpArgs << QStringLiteral("--dump-dom") << QStringLiteral("file://") + page;
    const ProgramRun dump = RunProgram(chromium, dumpArgs, 90000);
    ASSERT_EQ(dump.Exit, 0) << dump.Err;
    const std::string& dom = dump.Out;

    EXPECT_EQ(Text(dom, "started"), std::to_string(day.Started));
    EXPECT_EQ(Text(dom, "good"), std::to_string(day.Good));
    EXPECT_EQ(Text(dom, "failed"), std::to_string(day.Failed));
    char yield[32];
    // The page must show one decimal, rounded as printf does it: 195 good of 200 would read 97.5
    // %.
    std::snprintf(yield, sizeof yield, "%.1f %%", 100.0 * double(day.Good) / double(day.Started));
    EXPECT_EQ(Text(dom, "yield"), yield);

    // The Pareto: most frequent first, the cumulative share adding up to all failures.
    const auto causes = Rows(dom, "causes", {"code", "count", "share"});
    // With equal sizes and every code looked up below, a cause that is missing or made up is
    // noticed.
    ASSERT_EQ(causes.size(), day.FailuresByCode.size());
    uint64_t running = 0;
    // The largest value lets the first row pass the order check whatever its count.
    uint64_t previous = UINT64_MAX;
    for (const auto& row : causes) {
        const int code = std::stoi(row[0]);
        ASSERT_TRUE(day.FailuresByCode.count(code)) << code;
        const uint64_t count = day.FailuresByCode.at(code);
        EXPECT_EQ(row[1], std::to_string(count));
        // Equal counts may follow each other in either order.
        EXPECT_LE(count, previous);
        previous = count;
        running += count;
        // The share is that of all rows so far: counts of 6, 3 and 1 would read 60.0 %, 90.0 % and
        // 100.0 %.
        std::snprintf(yield, sizeof yield, "%.1f %%", 100.0 * double(running) / double(day.Failed));
        EXPECT_EQ(row[2], yield);
    }

    const auto programmers = Rows(dom, "programmers", {"channel", "parts", "failures"});
    ASSERT_EQ(programmers.size(), day.PartsAndFailuresByChannel.size());
    for (const auto& row : programmers) {
        // A channel that the known day lacks makes at() throw, which GoogleTest reports as a
        // failure.
        const auto& [parts, failures] = day.PartsAndFailuresByChannel.at(std::stoi(row[0]));
        EXPECT_EQ(row[1], std::to_string(parts));
        EXPECT_EQ(row[2], std::to_string(failures));
    }

    // The bad socket stands out, and it alone.
    EXPECT_NE(dom.find("<tr class=\"marked\"><td class=\"channel\">4</td>"), std::string::npos);
    // The first and the last occurrence are the same, so there is just one. The check before it
    // rules out that there is none.
    EXPECT_EQ(dom.find("class=\"marked\""), dom.rfind("class=\"marked\""));

    // One bar per hour with parts of each kind, each showing its count.
    for (const auto& [hour, counts] : day.GoodAndFailedByHour) {
        char when[64];
        // Builds the start of a bar's title, such as "2027-01-02 07:00: ". The closing tag
        // searched for after the count keeps 1 from matching 12.
        std::snprintf(when, sizeof when, "2027-01-02 %02d:00: ", hour);
        EXPECT_NE(dom.find(std::string(when) + std::to_string(counts.first) + "</title>"),
                  std::string::npos)
            << when;
        EXPECT_NE(dom.find(std::string(when) + std::to_string(counts.second) + "</title>"),
                  std::string::npos)
            << when;
    }
    // Without scripts, the figures in the dump are those the report program wrote, not computed by
    // the page.
    EXPECT_EQ(dom.find("<script"), std::string::npos);

    // The picture: more than the page's white, with the bars' colours in it.
    const QString shot = out.filePath(QStringLiteral("report.png"));
    QTemporaryDir profile2;
    QStringList shotArgs = ChromiumFlags(profile2);
    shotArgs << QStringLiteral("--hide-scrollbars") << QStringLiteral("--window-size=1024,1400")
             << QStringLiteral("--screenshot=") + shot << QStringLiteral("file://") + page;
    const ProgramRun picture = RunProgram(chromium, shotArgs, 90000);
    ASSERT_EQ(picture.Exit, 0) << picture.Err;
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    int inked = 0, green = 0, red = 0;
    // Every second pixel in both directions is enough, a quarter of the picture. The limits below
    // count samples, so 200 stand for about 800 pixels.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb c = image.pixel(x, y);
            colours.insert(c);
            if (c != qRgb(255, 255, 255)) ++inked;
            // The ranges leave room for shades and smoothed edges. White and grey can't match,
            // because their three parts are equal.
            if (qGreen(c) > 120 && qRed(c) < 80 && qBlue(c) < 120) ++green;
            if (qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90) ++red;
        }
    }
    // A blank or failed page would have only a few colours; text with smoothed edges and the bars
    // bring more.
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GT(inked, 2000);
    EXPECT_GT(green, 200);  // the good parts' bars
    EXPECT_GT(red, 50);     // the failed parts' bars and the causes
}

}  // namespace
}  // namespace kelvor::stats

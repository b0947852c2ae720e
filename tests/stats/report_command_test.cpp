// kelvor840gpx-cli report: its period and filters, its formats, and an existing output file
// kept unless --force replaces it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "stats/stats_support.h"

namespace kelvor::stats {
namespace {

using namespace testing_support;

// Fixes the log folder and the UTC day on which MakeKnownDay stamps its records, so a caller
// passes just the options under test. The command name comes first here and the options in more go
// last.
QStringList ReportArgs(const Files& logs, QStringList more) {
    QStringList args = {QStringLiteral("report"),
                        QStringLiteral("--log-dir"),
                        QString::fromStdString(logs.Path()),
                        QStringLiteral("--from"),
                        QStringLiteral("2027-01-02T00:00Z"),
                        QStringLiteral("--to"),
                        QStringLiteral("2027-01-03T00:00Z")};
    return args + more;
}

TEST(StatsReportCommand, EachFormatCarriesTheSameFigures) {
    Files logs;
    const KnownDay day = MakeKnownDay();
    logs.Write("production-2027-01-02.csv", day.Text);

    const ProgramRun json = RunProgram(CliPath(), ReportArgs(logs, {"--format", "json"}));
    ASSERT_EQ(json.Exit, 0) << json.Err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    EXPECT_EQ(o.value("started").toInteger(), static_cast<qint64>(day.Started));
    EXPECT_EQ(o.value("good").toInteger(), static_cast<qint64>(day.Good));
    EXPECT_EQ(o.value("failed").toInteger(), static_cast<qint64>(day.Failed));
    EXPECT_EQ(o.value("causes").toArray().size(),
              static_cast<qsizetype>(day.FailuresByCode.size()));
    // The known records fall in the hours 08 to 11 alone; the other twenty hours of the period
    // must be listed too.
    EXPECT_EQ(o.value("hours").toArray().size(), 24);

    // The options may stand before the command too.
    const ProgramRun before = RunProgram(
        CliPath(), {"--log-dir", QString::fromStdString(logs.Path()), "--format", "json", "report",
                    "--from", "2027-01-02T00:00Z", "--to", "2027-01-03T00:00Z"});
    ASSERT_EQ(before.Exit, 0) << before.Err;
    // Comparing the whole text asks more than equal figures: a time of printing, or an order that
    // changed between runs, would fail here.
    EXPECT_EQ(before.Out, json.Out);

    const ProgramRun text = RunProgram(CliPath(), ReportArgs(logs, {}));
    ASSERT_EQ(text.Exit, 0) << text.Err;
    // The line end after the number is part of the search, so 200 is not found inside a longer
    // number such as 2000.
    EXPECT_NE(text.Out.find("Parts started       " + std::to_string(day.Started) + "\n"),
              std::string::npos)
        << text.Out;

    const ProgramRun csv = RunProgram(CliPath(), ReportArgs(logs, {"--format", "csv"}));
    ASSERT_EQ(csv.Exit, 0) << csv.Err;
    EXPECT_NE(csv.Out.find("failed," + std::to_string(day.Failed) + "\r\n"), std::string::npos);

    // A filter narrows every format alike: channel 4 alone.
    const ProgramRun four =
        RunProgram(CliPath(), ReportArgs(logs, {"--format", "json", "--channel", "4"}));
    // A failed run shows here without a check of its own: output that is not JSON parses to an
    // empty object, whose started reads as 0 and not as the 50 parts of channel 4.
    const QJsonObject f = QJsonDocument::fromJson(QByteArray::fromStdString(four.Out)).object();
    EXPECT_EQ(f.value("started").toInteger(),
              static_cast<qint64>(day.PartsAndFailuresByChannel.at(4).first));
}

TEST(StatsReportCommand, AnExistingOutputIsKeptUnlessForced) {
    Files logs;
    logs.Write("production-2027-01-02.csv", MakeKnownDay(10).Text);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("report.json"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const ProgramRun refused =
        RunProgram(CliPath(), ReportArgs(logs, {"--format", "json", "--output", path}));
    EXPECT_EQ(refused.Exit, 2);
    EXPECT_NE(refused.Err.find("--force"), std::string::npos) << refused.Err;
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    kept.close();

    // A link planted at the name is neither followed nor written through.
    const QString target = out.filePath(QStringLiteral("elsewhere"));
    const QString link = out.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(target, link));
    const ProgramRun viaLink =
        RunProgram(CliPath(), ReportArgs(logs, {"--format", "json", "--output", link}));
    EXPECT_EQ(viaLink.Exit, 2);
    EXPECT_FALSE(QFile::exists(target));

    // The same arguments that were refused above, with --force added, so the flag alone makes the
    // difference.
    const ProgramRun forced =
        RunProgram(CliPath(), ReportArgs(logs, {"--format", "json", "--output", path, "--force"}));
    ASSERT_EQ(forced.Exit, 0) << forced.Err;
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(kept.readAll()).object().value("started").toInteger(), 10);
}

TEST(StatsReportCommand, BadArgumentsAreRefusedByName) {
    Files logs;
    struct Case {
        QStringList args;
        const char* named;
    };
    // The second case is a well-formed date that no calendar holds; the third has two good dates
    // in the wrong order, and the blame falls on --to.
    const Case cases[] = {
        {{"report", "--from", "yesterday"}, "--from"},
        {{"report", "--to", "2027-02-30"}, "--to"},
        {{"report", "--from", "2027-01-03", "--to", "2027-01-01"}, "--to"},
        {{"report", "--format", "pdf"}, "pdf"},
        {{"report", "--channel", "5"}, "--channel"},
        {{"report", "--colour"}, "colour"},
        {{"report", "extra"}, "extra"},
        {{"report", "--log-dir", "/nonexistent/logs"}, "/nonexistent/logs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args = c.args;
        // Without a folder that exists, a case could fail over its log folder instead of its own
        // mistake. The last case brings its own --log-dir and keeps it.
        if (!args.contains(QStringLiteral("--log-dir"))) {
            args << QStringLiteral("--log-dir") << QString::fromStdString(logs.Path());
        }
        const ProgramRun run = RunProgram(CliPath(), args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_TRUE(run.Out.empty());
        EXPECT_NE(run.Err.find(c.named), std::string::npos) << run.Err;
    }
}

TEST(StatsReportCommand, APlantedFifoIsNamedAndNeverWaitedOn) {
    Files logs;
    logs.Write("production-2027-01-02.csv", MakeKnownDay(10).Text);
    // Records of 2 January UTC may lie in the file of the 1st when their writer's clock runs
    // behind UTC, so the report has to look at this name although its period starts a day later.
    const std::string fifo = logs.Path() + "/production-2027-01-01.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer comes, and none does. A program that waited
    // would be killed after 20 seconds instead of the usual 60, and Exit would be -1, not 2.
    const ProgramRun run = RunProgram(CliPath(), ReportArgs(logs, {"--format", "json"}), 20000);
    EXPECT_EQ(run.Exit, 2);
    // The file of the 2nd is readable, yet no figures come out: a report lacking part of its
    // period is refused as a whole.
    EXPECT_TRUE(run.Out.empty());
    EXPECT_NE(run.Err.find("production-2027-01-01.csv: not a regular file"), std::string::npos)
        << run.Err;
}

}  // namespace
}  // namespace kelvor::stats

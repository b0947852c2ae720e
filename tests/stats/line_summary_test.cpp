// The summary from the line database (counted by a real PostgreSQL server, GROUP BY) against
// the summary of the same records from the CSV log: the same figures for every filter, and
// the same report whichever it reads.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimeZone>

#include "linedb/LineDatabase.h"
#include "stats/LineSummary.h"
#include "stats/ReportFormats.h"
#include "stats/stats_support.h"
#include "stats/widgets/StatisticsWindow.h"
#include "support/PgServer.h"

namespace kelvor::stats {
namespace {

using namespace testing_support;
using testing::PgServer;
using testing::SharedPgServer;

// Counts the same generated records twice, through SQL from a PostgreSQL database and from a CSV
// log, and requires equal figures. MakeLineRecords builds both forms in one loop, the fixture
// stores them in a new database and a log folder, and ExpectSame compares the two summaries field
// by field. The comparison is made on the summary function, the report program and the statistics
// window, the last two also with a server that can't be reached. The tests share one server, which
// the environment stops after the last of them.
class ServerEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { SharedPgServer().Stop(); }
};
// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Records of two stations, two jobs and two series, written to the log and the database alike.
struct LineRecords {
    std::vector<linedb::RecordRow> Rows;
    // The column order must match the list joined in MakeLineRecords.
    std::string Csv =
        "time,station,operator,channel,port,identity,chip,command,series_id,"
        "result_code,result,job_file,counted\r\n";
};

LineRecords MakeLineRecords() {
    LineRecords out;
    // The fields follow from remainders of the index, so the data is the same on every run. 240
    // records 330 s apart cover 22 hours; the first 22 of them (0 to 21) fall before midnight UTC,
    // outside the whole-day case.
    for (int i = 0; i < 240; ++i) {
        linedb::RecordRow r;
        r.Id = QStringLiteral("rec-%1").arg(i);
        // 22:00 on the 1st to 20:00 on the 2nd (UTC), written at +01:00.
        const QDateTime t = QDateTime(QDate(2027, 1, 1), QTime(22, 0), QTimeZone::utc())
                                .addSecs(i * 330)
                                .toOffsetFromUtc(3600);
        r.Time = t.toString(Qt::ISODateWithMs);
        // A third of the records belong to B. As 3 and 4 have no common factor, both stations get
        // records on all four channels.
        r.Station = i % 3 == 0 ? QStringLiteral("B") : QStringLiteral("A");
        r.Operator = QStringLiteral("ann");
        r.Channel = 1 + i % 4;
        r.Port = QStringLiteral("/dev/ttyUSB%1").arg(r.Channel - 1);
        // Station A has P1 to P4 and station B P5 to P8, so the same channel and port at two
        // stations are still two programmers.
        r.Identity =
            QStringLiteral("P%1").arg(r.Channel + (r.Station == QLatin1String("B") ? 4 : 0));
        r.Chip = i % 5 == 0 ? QStringLiteral("EFM8BB1") : QStringLiteral("C8051F340");
        r.Command = i % 17 == 0 ? QStringLiteral("download") : QStringLiteral("auto");
        r.Series = i % 2 ? QStringLiteral("S-1") : QStringLiteral("S-2");
        // The first match wins. Record 7 is on channel 4 and not divisible by 3, so it gets 21;
        // record 22 is on channel 3 and gets 49; record 46 gets 6. Code 21 thus falls on station
        // A's channel 4 alone, 40 times.
        r.ResultCode = r.Channel == 4 && i % 3 ? 21 : i % 11 == 0 ? 49 : i % 23 == 0 ? 6 : 0;
        r.Result = r.ResultCode == 0
                       ? QStringLiteral("> Channel %1: Success").arg(r.Channel)
                       : QStringLiteral("> Chip %1 : failed %2").arg(r.Channel).arg(r.ResultCode);
        // A remainder of 1 is also channel 2, so job b holds exactly that channel's records.
        r.Job = i % 4 == 1 ? QStringLiteral("/jobs/b.kjob") : QStringLiteral("/jobs/a.kjob");
        r.Counted = r.ResultCode == 0;
        // The values are joined without quoting, which works because none of them contains a
        // comma, a quote or a line break.
        out.Csv +=
            (QStringList{r.Time, r.Station, r.Operator, QString::number(r.Channel), r.Port,
                         r.Identity, r.Chip, r.Command, r.Series, QString::number(r.ResultCode),
                         r.Result, r.Job, r.Counted ? QStringLiteral("1") : QStringLiteral("0")}
                 .join(QLatin1Char(','))
                 .toStdString()) +
            "\r\n";
        out.Rows.push_back(r);
    }
    return out;
}

// Lists are compared position by position, so both sources must also agree on the order, ties
// included.
void ExpectSame(const Summary& db, const Summary& log) {
    EXPECT_EQ(db.Started, log.Started);
    EXPECT_EQ(db.Good, log.Good);
    EXPECT_EQ(db.Failed, log.Failed);
    // The sizes are asserted first because the loop indexes both lists by one of them. A failed
    // assertion leaves only this function; the caller goes on.
    ASSERT_EQ(db.Hours.size(), log.Hours.size());
    for (size_t i = 0; i < db.Hours.size(); ++i) {
        EXPECT_EQ(db.Hours[i].StartMs, log.Hours[i].StartMs) << i;
        EXPECT_EQ(db.Hours[i].Good, log.Hours[i].Good) << i;
        EXPECT_EQ(db.Hours[i].Failed, log.Hours[i].Failed) << i;
    }
    ASSERT_EQ(db.Causes.size(), log.Causes.size());
    for (size_t i = 0; i < db.Causes.size(); ++i) {
        EXPECT_EQ(db.Causes[i].Code, log.Causes[i].Code);
        EXPECT_EQ(db.Causes[i].Count, log.Causes[i].Count);
        // The share is a quotient, so a few units in the last place are allowed.
        EXPECT_DOUBLE_EQ(db.Causes[i].CumulativeShare, log.Causes[i].CumulativeShare);
    }
    ASSERT_EQ(db.Programmers.size(), log.Programmers.size());
    for (size_t i = 0; i < db.Programmers.size(); ++i) {
        EXPECT_EQ(db.Programmers[i].Channel, log.Programmers[i].Channel);
        EXPECT_EQ(db.Programmers[i].Port, log.Programmers[i].Port);
        EXPECT_EQ(db.Programmers[i].Identity, log.Programmers[i].Identity);
        EXPECT_EQ(db.Programmers[i].Parts, log.Programmers[i].Parts);
        EXPECT_EQ(db.Programmers[i].Failures, log.Programmers[i].Failures);
    }
}

// Gives each test its own database and log folder with the same 240 records in both.
class LineSummaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        // A server that doesn't start is a failure and not a skip, so a run without PostgreSQL
        // can't pass unnoticed.
        if (!SharedPgServer().Start(&why)) GTEST_FAIL() << "PostgreSQL: " << why;
        database_ = SharedPgServer().NewDatabase(&why);
        ASSERT_FALSE(database_.isEmpty()) << why;
        linedb::LineDatabase owner;
        int applied = 0;
        // The tables are set up through the owner's connection; the inserts and the tests' queries
        // then go through the station's. Init has to come before the first insert.
        ASSERT_TRUE(owner.Open(SharedPgServer().Uri(database_, PgServer::kOwner), &why) &&
                    owner.Init(&applied, &why))
            << why;
        records_ = MakeLineRecords();
        ASSERT_TRUE(station_.Open(StationUri(), &why)) << why;
        for (const linedb::RecordRow& r : records_.Rows)
            ASSERT_TRUE(station_.Insert(r, &why)) << why;
        // All records go into one file, although they run past midnight.
        logs_.Write("production-2027-01-01.csv", records_.Csv);
    }
    [[nodiscard]] QString StationUri() const {
        return SharedPgServer().Uri(database_, PgServer::kStation);
    }

    QString database_;
    LineRecords records_;
    linedb::LineDatabase station_;
    Files logs_;
};

TEST_F(LineSummaryTest, TheServersGroupsGiveTheLogsFigures) {
    struct Case {
        const char* name;
        // Hours may be negative: -3 is 21:00 UTC on the day before, which takes in the records
        // before midnight.
        int fromHour, toHour, offsetHours;  // hours of 2027-01-02 in UTC
        Filter only;
    };
    // The job path, the job's file name and the series are all given in the filter's first field.
    // Station C has no records, so the last case compares two empty summaries.
    const Case cases[] = {
        {"the whole day", 0, 24, 0, {}},
        {"from the day before, at +01:00", -3, 24, 1, {}},
        {"a morning", 6, 11, 0, {}},
        {"channel 4", 0, 24, 0, {"", "", "", 4}},
        {"station B", 0, 24, 0, {"", "", "B", 0}},
        {"chip", 0, 24, 0, {"", "EFM8BB1", "", 0}},
        {"job by path", 0, 24, 0, {"/jobs/b.kjob", "", "", 0}},
        {"job by name", 0, 24, 0, {"a.kjob", "", "", 0}},
        {"series", 0, 24, 0, {"S-1", "", "", 0}},
        {"nothing", 0, 24, 0, {"", "", "C", 0}},
    };
    for (const Case& c : cases) {
        // Names the case in the message of a failure inside ExpectSame.
        SCOPED_TRACE(c.name);
        Query q;
        q.FromMs = Ms(2027, 1, 2, 0, 0) + c.fromHour * 3600000LL;
        q.ToMs = Ms(2027, 1, 2, 0, 0) + c.toHour * 3600000LL;
        q.DisplayOffsetSeconds = c.offsetHours * 3600;
        q.Only = c.only;
        Summary db;
        std::string why;
        ASSERT_TRUE(SummarizeLineDatabase(station_, q, &db, &why)) << why;
        const Summary log = logs_.Sum(q);
        ExpectSame(db, log);
        if (std::string(c.name) == "the whole day") {
            // Two empty summaries would be equal as well. The records give 37 failures with code
            // 21 alone on that day, so this bound shows that something was counted.
            EXPECT_GT(log.Failed, 10u);
        }
    }
}

TEST_F(LineSummaryTest, TheReportReadsEitherAlike) {
    // Both runs get the same arguments except for the source, so a difference in output can only
    // come from there.
    const QStringList period = {
        "report", "--from", "2027-01-02T00:00Z", "--to", "2027-01-03T00:00Z", "--format", "json"};
    const ProgramRun fromLog = RunProgram(
        CliPath(), period + QStringList{"--log-dir", QString::fromStdString(logs_.Path())});
    const ProgramRun fromDb =
        RunProgram(CliPath(), period + QStringList{"--database", StationUri()});
    ASSERT_EQ(fromLog.Exit, 0) << fromLog.Err;
    ASSERT_EQ(fromDb.Exit, 0) << fromDb.Err;
    // Guards the comparison below, which two empty outputs would pass.
    EXPECT_NE(fromDb.Out.find("\"started\": "), std::string::npos);
    EXPECT_EQ(fromDb.Out, fromLog.Out);

    // A server that is not there: a clear line, no report.
    const ProgramRun absent =
        RunProgram(CliPath(), period + QStringList{"--database", PgServer::AbsentUri()});
    EXPECT_EQ(absent.Exit, 2);
    EXPECT_TRUE(absent.Out.empty());
    EXPECT_FALSE(absent.Err.empty());
}

TEST_F(LineSummaryTest, TheWindowReadsTheDatabaseAndFallsBackToTheLogWhenItIsAway) {
    // The log folder holds only this station's records: half the day, channel 1.
    Files own;
    // A single record makes the sources easy to tell apart: a count of 1 can only come from this
    // folder.
    own.Write("production-2027-01-02.csv", kHeader + Rec("2027-01-02T09:00:00.000Z", 1, 0));
    const QString folder = QString::fromStdString(own.Path());
    const QDateTime from(QDate(2027, 1, 2), QTime(0, 0), QTimeZone::utc());
    QString uri = StationUri();
    widgets::StatisticsWindow w([folder] { return folder; });
    // The window gets a function and not a fixed value. It refers to the local variable, so
    // changing uri later redirects the next count; uri is declared before the window and outlives
    // it.
    w.DatabaseUri = [&uri] { return uri; };
    w.SetFromTo(from, from.addDays(1));
    // The server is asked in the background: the window goes on meanwhile.
    EXPECT_TRUE(w.Counting());
    // qWaitFor runs the event loop while it waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Counting(); }, 30000));

    Query q;
    q.FromMs = from.toMSecsSinceEpoch();
    q.ToMs = q.FromMs + 24 * 3600000LL;
    // The expected figures come from the fixture's full log, not from the window's own folder, so
    // equality proves that the database was read.
    ExpectSame(w.Shown(), logs_.Sum(q));
    EXPECT_TRUE(w.Problem().isEmpty()) << w.Problem().toStdString();

    uri = PgServer::AbsentUri();
    w.Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Counting(); }, 30000));
    // The one record of the window's own folder: the figures of the earlier count must not remain
    // on show.
    EXPECT_EQ(w.Shown().Started, 1u);
    // Falling back must not be silent, or the user would take one station's figures for the whole
    // line's.
    EXPECT_FALSE(w.Problem().isEmpty());
}

}  // namespace
}  // namespace kelvor::stats

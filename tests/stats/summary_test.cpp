// The one summary of production records, on small record sets whose figures are worked out
// by hand in each case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QTimeZone>

#include "production/ProductionLog.h"
#include "stats/ReportFormats.h"
#include "stats/Summary.h"
#include "stats/stats_support.h"

namespace kelvor::stats {
namespace {

using namespace testing_support;

// A day runs from midnight to midnight at the given offset, and the display offset matches it, so
// Hours[n] is local hour n. Day(2027, 1, 2, 1) begins at 23:00 UTC on 1 January.
Query Day(int y, int mo, int d, int offsetHours = 0) {
    Query q;
    q.FromMs = Ms(y, mo, d, 0, 0, offsetHours);
    q.ToMs = q.FromMs + 24 * 3600000LL;
    q.DisplayOffsetSeconds = offsetHours * 3600;
    return q;
}

TEST(StatsSummary, EmptyPeriodCountsNothingAndStillShowsItsHours) {
    Files f;
    // The one record lies a day before the period, so the folder has data and the zeros come from
    // the period, not from a lack of files.
    f.Write("production-2027-01-02.csv", kHeader + Rec("2027-01-02T09:30:00.000Z", 1, 0));
    const Summary s = f.Sum(Day(2027, 1, 3));
    EXPECT_EQ(s.Started, 0u);
    EXPECT_EQ(s.Good, 0u);
    EXPECT_EQ(s.Failed, 0u);
    EXPECT_EQ(YieldText(s.Started, s.FirstPassYield()), "-");
    ASSERT_EQ(s.Hours.size(), 24u);
    for (const HourFigures& h : s.Hours) EXPECT_EQ(h.Good + h.Failed, 0u);
    EXPECT_EQ(s.Hours.front().StartMs, Ms(2027, 1, 3, 0, 0));
    EXPECT_TRUE(s.Causes.empty());
    EXPECT_TRUE(s.Programmers.empty());
}

TEST(StatsSummary, AllGoodCountsBothSuccessCodesAndLeavesDownloadsOut) {
    Files f;
    // Rec writes 0 in the counted column for code 6, yet that part must come out good, so the
    // column does not decide. The download carries code 21: taken as a part, it would make Failed
    // 1 and give channel 1 three parts.
    f.Write("production-2027-01-02.csv",
            kHeader + Rec("2027-01-02T08:10:00.000Z", 1, 0) +
                Rec("2027-01-02T08:20:00.000Z", 2, 6) + Rec("2027-01-02T09:05:00.000Z", 1, 0) +
                Rec("2027-01-02T09:06:00.000Z", 1, 21, "/jobs/a.kjob", "C8051F340", "download"));
    const Summary s = f.Sum(Day(2027, 1, 2));
    EXPECT_EQ(s.Started, 3u);
    EXPECT_EQ(s.Good, 3u);
    EXPECT_EQ(s.Failed, 0u);
    EXPECT_DOUBLE_EQ(s.FirstPassYield(), 1.0);
    EXPECT_EQ(s.Hours[8].Good, 2u);
    EXPECT_EQ(s.Hours[9].Good, 1u);
    EXPECT_TRUE(s.Causes.empty());
    ASSERT_EQ(s.Programmers.size(), 2u);
    EXPECT_EQ(s.Programmers[0].Channel, 1);
    EXPECT_EQ(s.Programmers[0].Parts, 2u);
    EXPECT_EQ(s.Programmers[1].Parts, 1u);
}

TEST(StatsSummary, OneCauseDominatesThePareto) {
    // 2 good; 8 failed: six 21, one 49, one 69 -> 75 %, 87.5 %, 100 %.
    std::string text =
        kHeader + Rec("2027-01-02T10:00:00.000Z", 1, 0) + Rec("2027-01-02T10:01:00.000Z", 2, 0) +
        Rec("2027-01-02T10:02:00.000Z", 1, 69) + Rec("2027-01-02T10:03:00.000Z", 1, 49);
    for (int i = 0; i < 6; ++i) {
        text += Rec("2027-01-02T11:1" + std::to_string(i) + ":00.000Z", 2, 21);
    }
    Files f;
    f.Write("production-2027-01-02.csv", text);
    const Summary s = f.Sum(Day(2027, 1, 2));
    EXPECT_EQ(s.Started, 10u);
    EXPECT_EQ(s.Good, 2u);
    EXPECT_EQ(s.Failed, 8u);
    EXPECT_DOUBLE_EQ(s.FirstPassYield(), 0.2);
    ASSERT_EQ(s.Causes.size(), 3u);
    EXPECT_EQ(s.Causes[0].Code, 21);
    EXPECT_EQ(s.Causes[0].Count, 6u);
    EXPECT_EQ(s.Causes[0].Text, "result 21");  // the channel's prefix cut
    EXPECT_DOUBLE_EQ(s.Causes[0].CumulativeShare, 0.75);
    // Code 69 stands before 49 in the file, so this order is the summary's own and not that of
    // reading.
    EXPECT_EQ(s.Causes[1].Code, 49);  // equal counts: the lower code first
    EXPECT_DOUBLE_EQ(s.Causes[1].CumulativeShare, 0.875);
    EXPECT_EQ(s.Causes[2].Code, 69);
    EXPECT_DOUBLE_EQ(s.Causes[2].CumulativeShare, 1.0);
    EXPECT_EQ(s.Hours[10].Good, 2u);
    EXPECT_EQ(s.Hours[10].Failed, 2u);
    EXPECT_EQ(s.Hours[11].Failed, 6u);
    // The bad socket stands out: channel 2 failed 6 of 7, channel 1 2 of 3.
    ASSERT_EQ(s.Programmers.size(), 2u);
    EXPECT_EQ(s.Programmers[1].Parts, 7u);
    EXPECT_EQ(s.Programmers[1].Failures, 6u);
    // One good part of seven is 14.28 % and one of three is 33.33 %; the text rounds to one
    // decimal.
    EXPECT_EQ(YieldText(s.Programmers[1].Parts, s.Programmers[1].Yield()), "14.3 %");
    EXPECT_EQ(YieldText(s.Programmers[0].Parts, s.Programmers[0].Yield()), "33.3 %");
}

TEST(StatsSummary, RecordsAcrossMidnightAndZonesFallInTheirInstant) {
    // 23:30 at -05:00 on the 1st is 04:30 UTC on the 2nd; 00:15 at +01:00 on the 2nd is
    // 23:15 UTC on the 1st; each lies in the file of its writer's own day.
    Files f;
    f.Write("production-2027-01-01.csv", kHeader + Rec("2027-01-01T23:30:00.000-05:00", 1, 0));
    f.Write("production-2027-01-02.csv", kHeader + Rec("2027-01-02T00:15:00.000+01:00", 2, 21));
    f.Write("production-2027-01-05.csv", kHeader + Rec("2027-01-05T00:15:00.000Z", 2, 21));

    const Summary utc = f.Sum(Day(2027, 1, 2));
    EXPECT_EQ(utc.Started, 1u);
    EXPECT_EQ(utc.Good, 1u);
    EXPECT_EQ(utc.Hours[4].Good, 1u);
    EXPECT_EQ(utc.Read.Files, 2u);  // the 5th cannot hold a time of the 2nd

    // At +01:00 the day runs from 23:00 UTC on the 1st to 23:00 UTC on the 2nd, so the record of
    // 23:15 UTC, outside the UTC day, now falls in.
    const Summary paris = f.Sum(Day(2027, 1, 2, 1));
    EXPECT_EQ(paris.Started, 2u);
    EXPECT_EQ(paris.Hours[0].Failed, 1u);  // 00:15 local
    EXPECT_EQ(paris.Hours[5].Good, 1u);    // 05:30 local
    EXPECT_EQ(TimeText(paris.Hours[5].StartMs, 3600), "2027-01-02 05:00");

    // Two zones in one file, their texts alike up to the minute: each keeps its own.
    f.Write("production-2027-01-03.csv", kHeader + Rec("2027-01-03T09:30:00.000+01:00", 1, 0) +
                                             Rec("2027-01-03T09:45:00.000Z", 1, 21) +
                                             Rec("2027-01-03T09:50:00.000+01:00", 1, 0));
    // 09:30 and 09:50 at +01:00 are 08:30 and 08:50 UTC, while 09:45 Z stays in hour 9. An offset
    // carried over from the line before would put a record in the wrong hour.
    const Summary third = f.Sum(Day(2027, 1, 3));
    EXPECT_EQ(third.Hours[8].Good, 2u);
    EXPECT_EQ(third.Hours[9].Failed, 1u);

    // At -05:00 the 1st runs from 05:00 UTC to 05:00 UTC on the 2nd, and so holds both 23:15 and
    // 04:30 UTC.
    const Summary newYork = f.Sum(Day(2027, 1, 1, -5));
    EXPECT_EQ(newYork.Started, 2u);
    EXPECT_EQ(newYork.Hours[18].Failed, 1u);  // 18:15 local
    EXPECT_EQ(newYork.Hours[23].Good, 1u);
}

TEST(StatsSummary, TornLinesAreLeftOutWithoutTakingTheNextRecord) {
    // A crash tore a record inside a quoted field; the writer then ended the line before the
    // next record. The file's last line was torn too, without its line end.
    const std::string torn = "2027-01-02T10:00:00.000Z,en,1,\"/dev/tty";
    const std::string shortLine = "2027-01-02T10:10:00.000Z,en,1,/dev/ttyUSB0";
    // Here the line break inside the quotes belongs to the cell, so cutting at each line end would
    // be wrong too: the record counts, and its identity keeps the break.
    const std::string twoLines =
        "2027-01-02T10:30:00.000Z,en,3,/dev/ttyUSB2,\"two\r\nlines\",C8051F340,auto,demo.hex,"
        "0A0B,FFFF,,21,x,1480,/jobs/a.kjob,0\r\n";
    Files f;
    f.Write("production-2027-01-02.csv",
            kHeader + Rec("2027-01-02T09:00:00.000Z", 1, 0) + torn + "\r\n" +
                Rec("2027-01-02T10:05:00.000Z", 2, 0) + shortLine + "\r\n" + twoLines +
                Rec("2027-01-02T10:40:00.000Z", 1, 21) + "2027-01-02T10:50:00.000Z,en,2,\"/de");
    const Summary s = f.Sum(Day(2027, 1, 2));
    EXPECT_EQ(s.Started, 4u);
    EXPECT_EQ(s.Good, 2u);
    EXPECT_EQ(s.Failed, 2u);
    // These are the torn record, the line with four of the sixteen cells, and the unfinished last
    // line.
    EXPECT_EQ(s.Read.Skipped, 3u);
    ASSERT_EQ(s.Programmers.size(), 3u);
    EXPECT_EQ(s.Programmers[2].Identity, "two\r\nlines");
}

TEST(StatsSummary, SeveralStationsWithColumnsOfTheirOwn) {
    // Another writer's columns, in another order, with more of them; one file of each kind.
    Files f;
    // The header has no command column, yet its rows count as parts. Cells have to be found by
    // column name, as the order differs from kHeader, and the extra cell of the last row does not
    // cost the record.
    f.Write("production-2027-01-02.csv",
            "station,time,channel,result_code,operator,series_id,chip,result,job_file,port,"
            "identity\r\n"
            "A,2027-01-02T08:00:00.000Z,1,0,ann,S-1,C8051F340,ok,/jobs/a.kjob,COM1,P1\r\n"
            "A,2027-01-02T08:01:00.000Z,1,21,ann,S-1,C8051F340,> Chip 1 : Chip not erased!,"
            "/jobs/a.kjob,COM1,P1\r\n"
            "B,2027-01-02T08:02:00.000Z,1,0,bob,S-2,EFM8BB1,ok,/jobs/b.kjob,COM1,P2\r\n"
            "B,2027-01-02T08:03:00.000Z,2,0,bob,S-2,EFM8BB1,ok,/jobs/b.kjob,COM2,P3,extra\r\n");
    // 23:59 at -01:00 is 00:59 UTC on the 2nd, so this file adds a fifth part. It has no station
    // column, and neither station filter below finds its record.
    f.Write("production-2027-01-01.csv", kHeader + Rec("2027-01-01T23:59:00.000-01:00", 4, 49));

    const Summary all = f.Sum(Day(2027, 1, 2));
    EXPECT_EQ(all.Started, 5u);
    EXPECT_EQ(all.Failed, 2u);
    ASSERT_EQ(all.Programmers.size(), 4u);  // channel 1 of A and of B are two programmers
    EXPECT_EQ(all.Causes[0].Text, "Chip not erased!");

    struct Case {
        const char* name;
        Filter only;
        uint64_t started, good;
    };
    // The first filter field matches a series id, a full job path or a job's file name; then come
    // chip, station and channel, with an empty text or 0 for no limit. The name a.kjob finds the
    // two parts of station A and the one in the old file: three started, one good.
    const Case cases[] = {
        {"station B", {"", "", "B", 0}, 2, 2},
        {"station A", {"", "", "A", 0}, 2, 1},
        {"series", {"S-1", "", "", 0}, 2, 1},
        {"job path", {"/jobs/b.kjob", "", "", 0}, 2, 2},
        {"job name", {"a.kjob", "", "", 0}, 3, 1},
        {"chip", {"", "EFM8BB1", "", 0}, 2, 2},
        {"channel", {"", "", "", 2}, 1, 1},
        {"channel of the old file", {"", "", "", 4}, 1, 0},
        {"nothing matches", {"", "", "C", 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query q = Day(2027, 1, 2);
        q.Only = c.only;
        const Summary s = f.Sum(q);
        EXPECT_EQ(s.Started, c.started);
        EXPECT_EQ(s.Good, c.good);
    }
}

TEST(StatsSummary, ReadsWhatTheLogWriterWrites) {
    // The production log itself: its columns, a cell it guards against spreadsheets, and a
    // torn line it closes before the next record.
    Files f;
    production::ProductionLog log(QString::fromStdString(f.Path()));
    production::ProductionRecord r;
    r.Edition = "en";
    r.Chip = "C8051F340-GQ";
    r.Command = "auto";
    r.JobFile = "/jobs/a.kjob";
    std::string reason;
    const QDateTime nine(QDate(2027, 1, 2), QTime(9, 0), QTimeZone(3600));
    auto append = [&](int minute, int channel, int code, const char* station, const char* port) {
        r.Time = nine.addSecs(minute * 60);
        r.Channel = channel;
        r.Port = port;
        // A spreadsheet would take a cell beginning with an equals sign as a formula. Whatever
        // guard the writer puts on it, the summary has to give back the plain text, as it does for
        // the port that begins with a minus.
        r.Identity = "=SUM(A1)";
        r.ResultCode = code;
        r.ResultLine = "> Chip " + std::to_string(channel) + " : result";
        r.Station = station;
        r.Operator = "ann";
        r.SeriesId = "S-9";
        r.Counted = code == 0;
        ASSERT_TRUE(log.Append(r, &reason)) << reason;
    };
    append(0, 1, 0, "bench-1", "/dev/ttyUSB0");
    append(1, 2, 21, "bench-2", "-weird");
    {
        // A crash in the middle of a record, inside a quoted cell.
        std::ofstream torn(log.FileFor(nine.date()).toStdString(),
                           std::ios::binary | std::ios::app);
        // This half record is added while log is still in use, and the stream closes at the end of
        // the block. The next Append has to meet the unfinished line and end it; otherwise the
        // record of 09:03 would run into it and two parts would be counted, not three.
        torn << "2027-01-02T09:02:00.000+01:00,en,1,\"/dev/tty";
    }
    append(3, 1, 0, "bench-1", "/dev/ttyUSB0");

    Query q = Day(2027, 1, 2);
    const Summary all = f.Sum(q);
    EXPECT_EQ(all.Started, 3u);
    EXPECT_EQ(all.Read.Skipped, 1u);
    ASSERT_EQ(all.Programmers.size(), 2u);
    EXPECT_EQ(all.Programmers[0].Identity, "=SUM(A1)");
    EXPECT_EQ(all.Programmers[1].Port, "-weird");
    q.Only.Station = "bench-1";
    EXPECT_EQ(f.Sum(q).Started, 2u);
    // A whole new Filter also clears the station set before; with bench-1 still in force two parts
    // would be counted, not three.
    q.Only = Filter{"S-9", "", "", 0};
    EXPECT_EQ(f.Sum(q).Started, 3u);
}

TEST(StatsLogTime, ReadsTheWritersFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        int64_t ms;
        int offset;
    };
    // The offset is in seconds and is taken off the written time to reach UTC: 09:30 at -05:30 is
    // 15:00 UTC, with -(5 x 3600 + 30 x 60) = -19800. The seconds may be left out, as in that
    // case; the zone may not.
    const Case cases[] = {
        {"2027-01-02T09:30:15.250+01:00", true, Ms(2027, 1, 2, 8, 30) + 15250, 3600},
        {"2027-01-02T09:30:15.250Z", true, Ms(2027, 1, 2, 9, 30) + 15250, 0},
        {"2027-01-02T09:30-05:30", true, Ms(2027, 1, 2, 15, 0), -19800},
        {"2027-01-02T09:30:15", false, 0, 0},  // no zone
        {"2027-13-02T09:30:15Z", false, 0, 0},
        {"2027-01-02 09:30:15Z", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t ms = 0;
        int offset = 0;
        ASSERT_EQ(ParseLogTime(c.text, &ms, &offset), c.ok);
        // After a refusal ms and offset are not looked at, so the test fixes nothing about their
        // values then.
        if (!c.ok) continue;
        EXPECT_EQ(ms, c.ms);
        EXPECT_EQ(offset, c.offset);
    }
}

}  // namespace
}  // namespace kelvor::stats

// The statistics window offscreen, read through its chart models: the same figures as the
// report for the same records, its periods and filters, a refresh when records are added, and
// its entry in the main window's File menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QBarSet>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "stats/ReportFormats.h"
#include "stats/stats_support.h"
#include "stats/widgets/StatisticsWindow.h"
#include "support/SimProcess.h"

namespace kelvor::stats {
namespace {

using namespace testing_support;
using widgets::StatisticsWindow;

const QDateTime kFrom(QDate(2027, 1, 2), QTime(0, 0), QTimeZone::utc());
const QDateTime kTo(QDate(2027, 1, 3), QTime(0, 0), QTimeZone::utc());

// Finds the label by its object name. A missing one yields a text that no figure equals, so the
// comparison fails with a readable message instead of a null pointer being followed.
QString Label(const StatisticsWindow& w, const char* name) {
    auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(missing)");
}

TEST(StatisticsWindow, ShowsTheReportsFiguresForTheSameRecords) {
    Files logs;
    logs.Write("production-2027-01-02.csv", MakeKnownDay().Text);
    const QString folder = QString::fromStdString(logs.Path());
    StatisticsWindow w([folder] { return folder; });
    w.SetFromTo(kFrom, kTo);

    const ProgramRun run =
        RunProgram(CliPath(), {"report", "--log-dir", folder, "--from", kFrom.toString(Qt::ISODate),
                               "--to", kTo.toString(Qt::ISODate), "--format", "json"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).object();
    // Two empty results would agree on everything below, so the report must have counted
    // something.
    ASSERT_GT(r.value("started").toInteger(), 0);

    EXPECT_EQ(Label(w, "Started"), QString::number(r.value("started").toInteger()));
    EXPECT_EQ(Label(w, "Good"), QString::number(r.value("good").toInteger()));
    EXPECT_EQ(Label(w, "Failed"), QString::number(r.value("failed").toInteger()));
    // The report gives a fraction and the label a percentage with one decimal: 147 good of 200 is
    // 0.735, shown as 73.5 %.
    EXPECT_EQ(Label(w, "Yield"),
              QString::asprintf("%.1f %%", r.value("first_pass_yield").toDouble() * 100));

    const QJsonArray hours = r.value("hours").toArray();
    ASSERT_EQ(w.GoodPerHour()->count(), hours.size());
    ASSERT_EQ(w.FailedPerHour()->count(), hours.size());
    ASSERT_EQ(w.HourLabels().size(), hours.size());
    for (int i = 0; i < static_cast<int>(hours.size()); ++i) {
        const QJsonObject h = hours[i].toObject();
        SCOPED_TRACE(h.value("start").toString().toStdString());
        EXPECT_EQ(w.GoodPerHour()->at(i), h.value("good").toDouble());
        EXPECT_EQ(w.FailedPerHour()->at(i), h.value("failed").toDouble());
        // In an ISO time the hour stands at positions 11 and 12, after the ten characters of the
        // date and the T: 2027-01-02T08:00 gives 08.
        EXPECT_EQ(w.HourLabels()[i], h.value("start").toString().mid(11, 2));
    }

    const QJsonArray causes = r.value("causes").toArray();
    // A single cause would make the cumulative line one point at 100 %. The known day has three:
    // 33 parts with code 21, 14 with 49 and 6 with 69, so the line climbs over 62.3 % and 88.7 %
    // to 100 %.
    ASSERT_GT(causes.size(), 1);
    ASSERT_EQ(w.CauseCounts()->count(), causes.size());
    ASSERT_EQ(w.CumulativeShare()->count(), causes.size());
    for (int i = 0; i < static_cast<int>(causes.size()); ++i) {
        const QJsonObject c = causes[i].toObject();
        EXPECT_EQ(w.CauseLabels()[i], QString::number(c.value("code").toInt()));
        EXPECT_EQ(w.CauseCounts()->at(i), c.value("count").toDouble());
        EXPECT_NEAR(w.CumulativeShare()->at(i).y(), c.value("cumulative_share").toDouble() * 100,
                    0.01);
    }

    const QJsonArray programmers = r.value("programmers").toArray();
    QTableWidget* table = w.ProgrammerTable();
    ASSERT_EQ(table->rowCount(), programmers.size());
    for (int row = 0; row < table->rowCount(); ++row) {
        const QJsonObject p = programmers[row].toObject();
        EXPECT_EQ(table->item(row, 0)->text(), QString::number(p.value("channel").toInt()));
        EXPECT_EQ(table->item(row, 1)->text(), p.value("port").toString());
        EXPECT_EQ(table->item(row, 2)->text(), p.value("identity").toString());
        EXPECT_EQ(table->item(row, 3)->text(), QString::number(p.value("parts").toInteger()));
        EXPECT_EQ(table->item(row, 4)->text(), QString::number(p.value("failures").toInteger()));
    }
    // The bad socket stands out: channel 4 alone is marked.
    for (int row = 0; row < table->rowCount(); ++row) {
        // Channel 4 failed 36 of its 50 parts, the others five or six of 50. The mark is the text
        // colour of the cell in column 5.
        const bool marked = table->item(row, 5)->foreground().color() == QColor(0xc0, 0x39, 0x2b);
        EXPECT_EQ(marked, table->item(row, 0)->text() == QStringLiteral("4")) << row;
    }
}

TEST(StatisticsWindow, PeriodsFollowTheClockAndFiltersNarrow) {
    Files logs;
    const KnownDay day = MakeKnownDay();  // hours 08 to 11 UTC, 50 records each
    logs.Write("production-2027-01-02.csv", day.Text);
    const QString folder = QString::fromStdString(logs.Path());
    StatisticsWindow w([folder] { return folder; });
    // The clock is replaced before SetPeriod is called, since the periods are reckoned from it;
    // with the real time the expected counts would not hold.
    w.Now = [] { return QDateTime(QDate(2027, 1, 2), QTime(9, 30), QTimeZone::utc()); };

    struct Case {
        StatisticsWindow::Period period;
        uint64_t started;
        qsizetype hours;
        const char* firstHour;
    };
    // At 09:30 the eight hours end at the next full hour, 10:00, and take in the hours 08 and 09:
    // 100 records. Today runs to midnight, so the records of 10 and 11 count though the clock has
    // not reached them. Seven days have today as the last: 27 December to 2 January, 7 x 24 = 168
    // hours, and the label then carries the date.
    const Case cases[] = {
        {StatisticsWindow::Period::Today, 200, 24, "00"},
        {StatisticsWindow::Period::Last8Hours, 100, 8, "02"},  // 02:00 to 10:00
        {StatisticsWindow::Period::Last7Days, 200, 168, "12-27 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.period));
        w.SetPeriod(c.period);
        EXPECT_EQ(w.Shown().Started, c.started);
        ASSERT_EQ(w.HourLabels().size(), c.hours);
        EXPECT_EQ(w.HourLabels().front(), QString::fromLatin1(c.firstHour));
    }

    w.SetPeriod(StatisticsWindow::Period::Today);
    // The last field is the channel, and 0 there means any. Channel 4 leaves 50 parts, 36 of them
    // failed, and one row in the table.
    w.SetFilter(Filter{"", "", "", 4});
    EXPECT_EQ(w.Shown().Started, day.PartsAndFailuresByChannel.at(4).first);
    EXPECT_EQ(w.Shown().Failed, day.PartsAndFailuresByChannel.at(4).second);
    ASSERT_EQ(w.ProgrammerTable()->rowCount(), 1);
    // The records name /jobs/a.kjob, so nothing matches. With no part started there is nothing to
    // divide by, and a dash stands in place of the yield.
    w.SetFilter(Filter{"b.kjob", "", "", 0});
    EXPECT_EQ(w.Shown().Started, 0u);
    EXPECT_EQ(Label(w, "Yield"), QStringLiteral("-"));
}

TEST(StatisticsWindow, CountsAgainWhenRecordsAreAdded) {
    Files logs;
    logs.Write("production-2027-01-02.csv", MakeKnownDay(10).Text);
    const QString folder = QString::fromStdString(logs.Path());
    StatisticsWindow w([folder] { return folder; });
    w.SetFromTo(kFrom, kTo);
    w.show();
    ASSERT_EQ(w.Shown().Started, 10u);

    {
        QFile f(folder + QStringLiteral("/production-2027-01-02.csv"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray::fromStdString(Rec("2027-01-02T12:00:00.000Z", 3, 49)));
    }
    // qWaitFor keeps the event loop running while it waits; a plain sleep would hold up the
    // window's own events. The added record has code 49, so Failed goes from 2 to 3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Shown().Started == 11; }, 10000));
    EXPECT_EQ(Label(w, "Failed"), QString::number(w.Shown().Failed));

    // A new day's file is seen too.
    const QDateTime later = kTo.addDays(1);
    // The end moves to 4 January because the new record, at 01:00 on the 3rd, lies after kTo. Its
    // file does not exist yet, so watching the known files alone would not catch it.
    w.SetFromTo(kFrom, later);
    logs.Write("production-2027-01-03.csv", kHeader + Rec("2027-01-03T01:00:00.000Z", 1, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Shown().Started == 12; }, 10000));
}

TEST(StatisticsWindow, OpensFromTheFileMenuOverTheWindowsLogFolder) {
    QTemporaryDir config;
    // The settings go to a temporary folder before the main window is built, so the test neither
    // reads nor changes those of the user running it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.filePath("config"));
    QSettings().clear();
    Files logs;
    const QDate today = QDate::currentDate();
    // ISO text of a plain local time names no zone, and ParseLogTime refuses such text. Noon is
    // therefore given its own offset first and written as, for example, 12:00:00+01:00.
    const QString time = QDateTime(today, QTime(12, 0))
                             .toOffsetFromUtc(QDateTime(today, QTime(12, 0)).offsetFromUtc())
                             .toString(Qt::ISODate);
    logs.Write("production-" + today.toString(Qt::ISODate).toStdString() + ".csv",
               kHeader + Rec(time.toStdString(), 2, 0) + Rec(time.toStdString(), 2, 21));

    testing::SimProcess noSim;
    ops::TSilabProgrammer main;
    main.Jobs->SetLogFolder(QString::fromStdString(logs.Path()));
    auto* entry = main.findChild<QAction*>(QStringLiteral("Statistics1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Production Statistics..."));
    // In the File menu, before Exit.
    const auto entries = main.findChild<QMenu*>(QStringLiteral("File1"))->actions();
    const auto at = entries.indexOf(entry);
    // indexOf gives -1 for an absent entry, which would pass the comparison with Exit, so the
    // entry must be found first.
    ASSERT_GE(at, 0);
    EXPECT_LT(at, entries.indexOf(main.findChild<QAction*>(QStringLiteral("Exit1"))));

    entry->trigger();
    auto* shown = main.findChild<StatisticsWindow*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->Shown().Started, 2u);  // today, the window's own log folder
    // A second choice of the entry has to bring back the window already there: the main window
    // still has one such child.
    entry->trigger();
    EXPECT_EQ(main.findChildren<StatisticsWindow*>().size(), 1);
}

}  // namespace
}  // namespace kelvor::stats

// Programmers that come and go under a shown window, as simulated programmers started and
// killed by the test: one unplugged while idle or during a run says so at once, one plugged
// back at once is listed and found again, and one more than there are channels is named.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "link/GaugeModel.h"
#include "link/Requests.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/JobControl.h"
#include "production/ProductionRecorder.h"
#include "window/several_support.h"

namespace kelvor::ops {
namespace {

using testing::AutoSucceeded;
using testing::Lines;
using testing::Rig;
using testing::SimFarm;
using testing::WaitFor;

// Far sooner than the 10 s time-out that once told of a lost programmer.
constexpr int kAtOnceMs = 3000;

// Log lines are compared whole, so this must match the window's wording to the last character,
// channel and port included.
QString UnpluggedLine(int k, const std::string& port) {
    return QStringLiteral("> Programmer on channel %1 unplugged (%2)!")
        .arg(k)
        .arg(QString::fromStdString(port));
}

// unplugged is a channel, counted from 1. panelAfter depends on how many are left: a count and the
// name for several, the name alone for one, question marks for none.
struct IdleCase {
    const char* name;
    int programmers;
    int unplugged;
    const char* panelAfter;
};

class ComeAndGoIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(ComeAndGoIdle, AnUnpluggedProgrammerSaysSoAtOnce) {
    const IdleCase& c = GetParam();
    // The farm is declared before the rig, so the window is gone before its programmers are. They
    // are started before the window is shown, so that they are there to be found when it opens.
    SimFarm farm;
    for (int k = 1; k <= c.programmers; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(c.programmers);
    ASSERT_TRUE(rig.Show());
    const auto gone = static_cast<link::ChannelIndex>(c.unplugged);
    // Taken while the programmer still runs, as the log line has to name the port it had.
    const std::string port = farm.Path(c.unplugged);
    farm.Kill(c.unplugged);
    ASSERT_TRUE(
        WaitFor([&] { return Lines(rig.w).contains(UnpluggedLine(c.unplugged, port)); }, kAtOnceMs))
        << rig.w.LogText().toStdString();
    AppContext& ctx = rig.w.Context();
    EXPECT_FALSE(ctx.Channel(gone).Connected);
    EXPECT_EQ(rig.w.InfoPanel->text().toStdString(), c.panelAfter);
    // Channels count from 1 and Gauges from 0: channel 3 has gauge 2.
    const link::GaugeModel& gauge = rig.w.Gauges[gone - 1]->Model();
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(gauge.Note(), "Unplugged");
    EXPECT_EQ(rig.w.Gauges[gone - 1]->text(), QStringLiteral("Unplugged"));
    for (int k = 1; k <= c.programmers; ++k) {
        if (k == c.unplugged) continue;
        EXPECT_TRUE(ctx.Channel(static_cast<link::ChannelIndex>(k)).Connected) << k;
    }
}

// The case name becomes part of the test's name, where gtest takes letters, digits and
// underscores, but no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, ComeAndGoIdle,
                         ::testing::Values(IdleCase{"third_of_four", 4, 3,
                                                    "3 programmers: Kelvor840GPX V4.0"},
                                           IdleCase{"first_of_two", 2, 1, "Kelvor840GPX V4.0"},
                                           IdleCase{"the_only_one", 1, 1, "Device = ??????"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(ComeAndGo, UnpluggedDuringAutoEndsThatChannelAtOnceAndTheOthersGoOn) {
    SimFarm farm;
    for (int k = 1; k <= 4; ++k) {
        // The second programmer's line is slow, so that its run is under way for seconds.
        ASSERT_TRUE(farm.Start(
            k, k == 2 ? std::vector<std::string>{"--baud", "57600"} : std::vector<std::string>{}));
    }
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    ASSERT_TRUE(rig.Ready());
    std::vector<production::ProductionRecord> records;
    // Keeps a copy of each record, whatever its channel; the check at the end picks out channel 2.
    rig.w.Jobs->Recorder().Recorded = [&](const production::ProductionRecord& r, bool) {
        records.push_back(r);
    };
    AppContext& ctx = rig.w.Context();
    rig.w.AutoSpdBtn->click();
    // Unplugged once it programs.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& r : farm.Requests(2)) {
                // An empty request is skipped before its first byte is looked at.
                if (!r.empty() && r[0] == link::kCmdProgramBlock) return true;
            }
            return false;
        },
        30000));
    // If the run were already over, the kill would only repeat the idle case.
    ASSERT_TRUE(ctx.Channel(2).Busy);
    const std::string port = farm.Path(2);
    farm.Kill(2);
    ASSERT_TRUE(WaitFor([&] { return !ctx.Channel(2).Busy; }, kAtOnceMs));
    const QStringList lines = Lines(rig.w);
    EXPECT_TRUE(lines.contains(UnpluggedLine(2, port))) << rig.w.LogText().toStdString();
    // The colon is a full-width character. With any spelling other than the log's, this check
    // would pass without testing anything.
    EXPECT_FALSE(lines.contains(QStringLiteral("> Chip2 ：Operation Time Out!")));
    const link::GaugeModel& gauge = rig.w.Gauges[1]->Model();
    EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
    EXPECT_EQ(gauge.Note(), "Unplugged");

    // The long wait is for the three others, which program to the end.
    ASSERT_TRUE(WaitFor([&] { return !testing::AnyBusy(ctx); }, 60000));
    const QStringList after = Lines(rig.w);
    for (int k : {1, 3, 4}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(AutoSucceeded(after, k));
        EXPECT_EQ(rig.w.Gauges[static_cast<size_t>(k - 1)]->Model().Note(), "OK");
    }
    EXPECT_EQ(ctx.ProgrammedCount, 3u);
    // Recorded as a run that ended, with the line that says why.
    bool recorded = false;
    // Without the flag, a list with no record of channel 2 would pass the loop unchecked.
    for (const auto& r : records) {
        if (r.Channel != 2) continue;
        recorded = true;
        EXPECT_NE(r.ResultCode, 0);
        EXPECT_FALSE(r.Counted);
        EXPECT_EQ(QString::fromStdString(r.ResultLine), UnpluggedLine(2, port));
    }
    EXPECT_TRUE(recorded);
}

TEST(ComeAndGo, PluggedBackAtOnceIsListedAndFoundAgain) {
    SimFarm farm;
    for (int k = 1; k <= 2; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(2);
    ASSERT_TRUE(rig.Show());
    AppContext& ctx = rig.w.Context();
    // Out and in again under the same name well within the list's second.
    farm.Stop(2);
    ASSERT_TRUE(farm.Start(2));
    // The port's name is back already, so the window has to notice that the old connection behind
    // it is dead.
    ASSERT_TRUE(WaitFor([&] { return !ctx.Channel(2).Connected; }, kAtOnceMs));
    ASSERT_TRUE(WaitFor(
        [&] {
            // False keeps WaitFor waiting: the path must turn up among the entries within 2.5 s.
            for (size_t i = 0; i < rig.w.EntryCount(); ++i) {
                if (rig.w.Entry(i) == farm.Path(2)) return true;
            }
            return false;
        },
        2500))
        << "the programmer did not come back to the list";
    // Listed is not yet connected; the button starts the search that gives the programmer its
    // channel back.
    rig.w.BitBtnFindDev->click();
    ASSERT_TRUE(WaitFor([&] { return ctx.FoundDeviceCount == 2; }, kAtOnceMs));
    EXPECT_TRUE(ctx.Channel(2).Connected);
    EXPECT_EQ(ctx.Channel(2).PortName, farm.Path(2));
}

TEST(ComeAndGo, AFifthProgrammerIsNamedAsLeftOut) {
    SimFarm farm;
    for (int k = 1; k <= 5; ++k) ASSERT_TRUE(farm.Start(k));
    Rig rig(4);
    ASSERT_TRUE(rig.Show());
    // The list shows all five programmers, also the one no channel is left for.
    ASSERT_EQ(rig.w.EntryCount(), 5u);
    const QString left = QStringLiteral("> All 4 channels are taken, not searched: ") +
                         QString::fromStdString(farm.Path(5));
    ASSERT_TRUE(WaitFor([&] { return Lines(rig.w).contains(left); }, kAtOnceMs))
        << rig.w.LogText().toStdString();
    // Channels are given out in order: programmer k has channel k, so the fifth is the one left
    // out.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(rig.w.Context().Channel(static_cast<link::ChannelIndex>(k)).PortName,
                  farm.Path(k));
    }
}

}  // namespace
}  // namespace kelvor::ops

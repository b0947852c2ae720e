// The main window's operation timer: one tick every 10 ms while there is work, each tick
// running the operation timer of the logic.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <functional>

#include "operations/AppContext.h"
#include "operations/ReplyHandlers.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "seam/WindowShell.h"
#include "support/SimProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::ops {
namespace {

using testing::WaitUntil;

TEST(MainWindowTimer, TicksEveryTenMilliseconds) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 10);
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer) << "a coarse timer may tick 5 % late";
    EXPECT_FALSE(timer->isSingleShot());

    // Find Device switches it on again after opening the port: same period.
    seam::WindowShell& shell = w;
    shell.SetTimerEnabled(false);
    EXPECT_FALSE(timer->isActive());
    shell.SetTimerEnabled(true);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
}

// Each tick counts a busy channel's countdown down: a channel armed with three ticks times
// out by itself, with its line in the log.
TEST(MainWindowTimer, TicksCountBusyChannelsDown) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    link::ChannelSession& ch = w.Context().Channel(2);
    ch.Busy = true;
    ch.Operation = kOpBlankCheck;
    ch.TimeoutTicks = 3;
    // What a command does once it has armed a channel.
    static_cast<seam::WindowShell&>(w).SetTimerEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return !ch.Busy; }));
    EXPECT_EQ(ch.TimeoutTicks, 0);
    EXPECT_TRUE(w.LogText().contains(QStringLiteral("> Chip2 ：Operation Time Out!")));
}

}  // namespace
}  // namespace kelvor::ops

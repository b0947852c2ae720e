// Replies of the simulated programmer that come after their request timed out: the time-out
// ends the operation before the event loop has read the answer, which then arrives late. It
// drives nothing, and the next command goes on by its own answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "operations/Commands.h"
#include "ops_support.h"

namespace kelvor::testing::e2e {
namespace {

using Command = void (*)(ops::AppContext&);

constexpr const char* kIgnored = "> Channel 1: Late or unexpected reply ignored!";

size_t RequestsReceived(const SimProcess& sim) {
    const Lines lines = sim.LoggedRequests();
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [](const auto& l) { return l.rfind("A3 A5 35", 0) != 0; }));
}

TEST(OpsLateReplyTest, AnswerAfterTheTimeOutDrivesNothing) {
    struct Case {
        const char* name;
        Command command;
        const char* never;  // the success line a late answer used to bring
    };
    const Case cases[] = {
        {"Download", ops::DownloadCommand, "> Channel 1: Download Success!"},
        {"Program", ops::ProgramCommand, "> Channel 1: Programming Success!"},
        {"BlankCheck", ops::BlankCheckCommand, "> Current Chip is Blank!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        SimProcess sim;
        ASSERT_TRUE(sim.Start({}));
        OpsRig rig;
        ASSERT_TRUE(rig.Connect(sim.Terminal()));
        rig.ChooseChip("Si1010xx");
        rig.LoadFile(WriteBinary(dir, "job.bin", 16384));
        ASSERT_TRUE(rig.ctx.Job.ImageLoaded);
        rig.options.state.EnSecuChkBox = false;
        rig.log.lines.clear();

        // The first request goes out; its countdown runs out before any event is read.
        c.command(rig.ctx);
        rig.Ticks(1000);
        ASSERT_FALSE(rig.Ch().Busy);
        ASSERT_EQ(rig.log.lines.back(), "> Operation Time Out!");
        const size_t timedOut = rig.log.lines.size();
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.log.lines.size() > timedOut; }));
        EXPECT_EQ(rig.log.lines[timedOut], kIgnored);
        rig.Settle(100);
        EXPECT_EQ(RequestsReceived(sim), 1u) << "nothing sent after the late answer";
        EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), c.never), 0);
        EXPECT_EQ(rig.gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(rig.gauge.Progress(), rig.gauge.Maximum());
        EXPECT_EQ(rig.Ch().TimeoutTicks, 0) << "no second time-out line to come";

        // The programmer is still there: a new command runs by its own answers.
        const Lines lines = rig.Run(ops::BlankCheckCommand);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "> Channel1 : Do Chip Blank Checking......");
        EXPECT_EQ(lines[1], c.command == ops::ProgramCommand ? "> Current Chip is not Blank!"
                                                             : "> Current Chip is Blank!");
    }
}

}  // namespace
}  // namespace kelvor::testing::e2e

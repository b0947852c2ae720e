#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_support.h"
#include "operations/ChannelEvents.h"
#include "operations/ChannelStatus.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"
#include "operations/ReplyHandlers.h"

namespace kelvor::testing::engine {
namespace {

using Lines = std::vector<std::string>;

void Tick(ops::AppContext& ctx, int count) {
    for (int i = 0; i < count; ++i) ops::OperationTimerTick(ctx);
}

TEST(OperationTimerTest, UnansweredBlankCheckCreepsThenTimesOut) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    ops::BlankCheckCommand(world.ctx);
    ASSERT_EQ(world.Gauge(1).Progress(), 5);
    Tick(world.ctx, 500);
    EXPECT_EQ(world.Gauge(1).Progress(), 505);
    Tick(world.ctx, 499);
    EXPECT_TRUE(world.Ch(1).Busy);
    EXPECT_EQ(world.Ch(1).TimeoutTicks, 1);
    EXPECT_EQ(world.log.lines.size(), 1u);
    Tick(world.ctx, 1);
    EXPECT_EQ(world.log.lines.back(), "> Operation Time Out!");
    EXPECT_FALSE(world.Ch(1).Busy);
    EXPECT_EQ(world.Ch(1).TimeoutTicks, 0);
    EXPECT_EQ(world.Gauge(1).Progress(), 1000);
    EXPECT_EQ(world.Gauge(1).Colour(), link::GaugeColour::Red);
    Tick(world.ctx, 2000);
    EXPECT_EQ(world.log.lines.size(), 2u) << "one line per time-out";
}

TEST(OperationTimerTest, OnlyOperationsWithoutOwnProgressCreep) {
    struct Case {
        uint8_t operation;
        bool creeps;
    };
    const Case cases[] = {{0, false},  {3, true},   {5, true},  {7, false}, {9, true},
                          {13, false}, {22, false}, {29, true}, {30, true}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.operation));
        EngineWorld world;
        auto& ch = world.Ch(2);
        ops::StartChannel(world.ctx, ch, 1000);
        ch.Operation = c.operation;
        Tick(world.ctx, 10);
        EXPECT_EQ(world.Gauge(2).Progress(), c.creeps ? 15 : 5);
        EXPECT_EQ(ch.TimeoutTicks, 990);
    }
}

TEST(OperationTimerTest, DownloadTimesOutThreeHundredTicksAfterItsLastPacket) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    ops::DownloadCommand(world.ctx);
    Tick(world.ctx, 250);
    world.Deliver(1, StatusReply(0));  // settings accepted: block 0 goes out, 300 ticks
    ASSERT_EQ(world.Port(1).writes.size(), 2u);
    Tick(world.ctx, 299);
    EXPECT_TRUE(world.Ch(1).Busy);
    EXPECT_EQ(world.Gauge(1).Progress(), 1) << "download gauges do not creep";
    Tick(world.ctx, 1);
    EXPECT_FALSE(world.Ch(1).Busy);
    EXPECT_EQ(world.log.lines.back(), "> Operation Time Out!");
}

void AnswerStatus(EngineWorld& w, int count) {
    for (int i = 0; i < count; ++i) w.Deliver(1, StatusReply(0));
}
// The chip's blocks 0, 4 … KB, as the image holds them.
void AnswerBlocks(EngineWorld& w, int count) {
    for (int i = 0; i < count; ++i) {
        w.Deliver(1, ImageReply(w.ctx.Image, static_cast<uint32_t>(i) * 4096u, 4096));
    }
}

// The steps that read the chip or write its lock byte have 10 s (1000 ticks) to be answered,
// counted from the reply that started them; program and download blocks have 3 s.
TEST(OperationTimerTest, EachStepWaitsItsWindowForItsAnswer) {
    using Step = void (*)(EngineWorld&);
    struct Case {
        const char* name;
        uint8_t family;
        Step reach;  // runs the operation up to the request that gets no answer
        uint8_t operation;
        int window;
    };
    const Case cases[] = {
        {"ReadFirstBlock", 0x10, [](EngineWorld& w) { ops::ReadChipMemoryCommand(w.ctx); },
         ops::kOpRead, 1000},
        {"ReadFollowingBlock", 0x10,
         [](EngineWorld& w) {
             ops::ReadChipMemoryCommand(w.ctx);
             w.Deliver(1, ReplyPacket(Bytes(4096, 0xFF)));
         },
         ops::kOpRead, 1000},
        {"VerifyFollowingBlock", 0x10,
         [](EngineWorld& w) {
             ops::VerifyCommand(w.ctx);
             AnswerBlocks(w, 2);
         },
         ops::kOpVerify, 1000},
        {"AutoVerifyAfterProgramming", 0x10,
         [](EngineWorld& w) {
             ops::AutoCommand(w.ctx);
             AnswerStatus(w, 5);  // blank, four program blocks
         },
         ops::kOpVerify, 1000},
        {"LockByteAfterVerify", 0x10,
         [](EngineWorld& w) {
             w.options.state.EnSecuChkBox = true;
             ops::VerifyCommand(w.ctx);
             AnswerBlocks(w, 4);
         },
         ops::kOpWriteLock, 1000},
        {"CptAutoVerify", 224,
         [](EngineWorld& w) {
             ops::AutoCommand(w.ctx);
             AnswerStatus(w, 1);  // the CPT program request
         },
         ops::kOpVerify, 1000},
        {"ProgramFollowingBlock", 0x10,
         [](EngineWorld& w) {
             ops::ProgramCommand(w.ctx);
             AnswerStatus(w, 1);
         },
         ops::kOpProgram, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = std::make_unique<EngineWorld>();
        EngineWorld& w = *world;
        w.ReadyJob(c.family, 16);
        w.Connect(1);
        w.options.state.EnSecuChkBox = false;
        c.reach(w);
        ASSERT_TRUE(w.Ch(1).Busy);
        ASSERT_EQ(w.Ch(1).Operation, c.operation);
        const size_t lines = w.log.lines.size();
        Tick(w.ctx, c.window - 1);
        EXPECT_TRUE(w.Ch(1).Busy) << "timed out early";
        EXPECT_EQ(w.log.lines.size(), lines);
        Tick(w.ctx, 1);
        EXPECT_FALSE(w.Ch(1).Busy);
        EXPECT_EQ(w.log.lines.back(), "> Operation Time Out!");
    }
}

TEST(OperationTimerTest, IdleCountdownOnlyOnChannelOne) {
    EngineWorld world;
    world.Ch(1).TimeoutTicks = 300;
    world.Ch(2).TimeoutTicks = 300;
    world.Gauge(1).SetProgress(40);
    Tick(world.ctx, 299);
    EXPECT_TRUE(world.log.lines.empty());
    Tick(world.ctx, 1);
    EXPECT_EQ(world.log.lines, (Lines{"> Operation Time Out!"}));
    EXPECT_FALSE(world.Ch(1).Busy);
    EXPECT_EQ(world.Gauge(1).Progress(), 40);
    EXPECT_EQ(world.Gauge(1).Colour(), link::GaugeColour::Blue);
    EXPECT_EQ(world.Ch(2).TimeoutTicks, 300);
    Tick(world.ctx, 1000);
    EXPECT_EQ(world.log.lines.size(), 1u);
}

TEST(OperationTimerTest, ChannelsTimeOutIndependentlyInChannelOrder) {
    struct Busy {
        link::ChannelIndex channel;
        uint8_t operation;
        uint16_t ticks;
    };
    EngineWorld world;
    const Busy busy[] = {{4, 9, 5}, {3, 7, 5}, {2, 0, 5}, {1, 5, 3}};
    for (const Busy& b : busy) {
        ops::StartChannel(world.ctx, world.Ch(b.channel), 1000);
        world.Ch(b.channel).Operation = b.operation;
        world.Ch(b.channel).TimeoutTicks = b.ticks;
    }
    Tick(world.ctx, 3);
    EXPECT_EQ(world.log.lines, (Lines{"> Operation Time Out!"}));
    EXPECT_TRUE(world.Ch(2).Busy);
    Tick(world.ctx, 2);
    EXPECT_EQ(world.log.lines,
              (Lines{"> Operation Time Out!", ">Channel2 ：Operation Time Out!",
                     "> Chip3 ：Operation Time Out!", "> Chip4 ：Operation Time Out!"}));
    for (link::ChannelIndex i = 1; i <= 4; ++i) {
        EXPECT_FALSE(world.Ch(i).Busy);
        EXPECT_EQ(world.Gauge(i).Colour(), link::GaugeColour::Red);
        EXPECT_EQ(world.Gauge(i).Progress(), 1000);
    }
}

TEST(OperationTimerTest, EveryReceiveEventRearmsTheCountdown) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    ops::VerifyCommand(world.ctx);
    Tick(world.ctx, 900);
    const uint8_t half[] = {0xC0, 0x00, 0x00};  // a frame that has not completed yet
    ops::ReceiveData(world.ctx, world.Ch(1), half, sizeof half);
    EXPECT_EQ(world.Ch(1).TimeoutTicks, 1000);
    Tick(world.ctx, 999);
    EXPECT_TRUE(world.Ch(1).Busy);
    Tick(world.ctx, 1);
    EXPECT_FALSE(world.Ch(1).Busy);
}

TEST(OperationTimerTest, HungUpChannelEndsAtOnceWithoutATimeOut) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    world.portList.AddEntry("SIM1");
    world.Ch(1).PortName = "SIM1";
    ops::ProgramCommand(world.ctx);
    ops::RequestHangup(world.ctx, world.Ch(1));
    EXPECT_FALSE(world.Ch(1).Busy);
    EXPECT_EQ(world.log.lines.back(), "> Programmer on channel 1 unplugged (SIM1)!");
    const size_t lines = world.log.lines.size();
    Tick(world.ctx, 300);
    EXPECT_EQ(world.log.lines.size(), lines) << "a time-out followed the hang-up";
    // The programmer is gone: the next command starts nothing.
    world.Port(1).writes.clear();
    ops::ProgramCommand(world.ctx);
    EXPECT_TRUE(world.Port(1).writes.empty());
    EXPECT_TRUE(world.boxes.infos.empty());
}

// A busy channel whose countdown was never armed ends at the next tick instead of wrapping
// round to 65,535 ticks.
TEST(OperationTimerTest, BusyChannelWithoutCountdownEndsAtOnce) {
    EngineWorld world;
    world.Ch(1).Busy = true;
    world.Ch(1).Operation = 7;
    world.Ch(1).TimeoutTicks = 0;
    Tick(world.ctx, 1);
    EXPECT_FALSE(world.Ch(1).Busy);
    EXPECT_EQ(world.log.lines, (Lines{"> Operation Time Out!"}));
}

TEST(CounterTest, EachCountRewritesThePanel) {
    EngineWorld world;
    EXPECT_EQ(world.ctx.ProgrammedCount, 0u) << "a run starts counting from 0";
    world.shell.counterPanel.clear();  // whatever the panel shows, each count rewrites it
    const char* panels[] = {"Counter: 1", "Counter: 2", "Counter: 3"};
    for (const char* panel : panels) {
        ops::CountProgrammedChip(world.ctx, world.Ch(1));
        EXPECT_EQ(world.shell.counterPanel, panel);
    }
    EXPECT_EQ(world.ctx.ProgrammedCount, 3u);
    // Without a window side the count still goes on, and the next panel shows it.
    world.ctx.Shell = nullptr;
    ops::CountProgrammedChip(world.ctx, world.Ch(1));
    EXPECT_EQ(world.ctx.ProgrammedCount, 4u);
    world.ctx.Shell = &world.shell;
    EXPECT_EQ(world.shell.counterPanel, "Counter: 3");
    world.ctx.ProgrammedCount = 99999;
    ops::CountProgrammedChip(world.ctx, world.Ch(1));
    EXPECT_EQ(world.shell.counterPanel, "Counter: 100000");
}

}  // namespace
}  // namespace kelvor::testing::engine

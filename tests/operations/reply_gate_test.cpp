// Only the reply to the request a channel awaits drives its operation: a late reply after a
// time-out, a reply with another command byte, a second reply to an answered request and a
// stray reply on an idle channel are each dropped with one line, and send, finish, colour and
// count nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine_support.h"
#include "operations/ChannelEvents.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"

namespace kelvor::testing::engine {
namespace {

using Lines = std::vector<std::string>;
using Command = void (*)(ops::AppContext&);

constexpr const char* kIgnored = "> Channel 1: Late or unexpected reply ignored!";
constexpr const char* kTimeOut = "> Operation Time Out!";

// A reply carrying the given command byte, as the programmer answers a request of it.
Bytes ReplyTo(uint8_t command, const Bytes& reply) {
    return Answering({command, 0, 0, 0x13, 0, 0, 0, 0}, reply);
}

class ReplyGateTest : public ::testing::Test {
  protected:
    // A 16 KB C8051F job on channel 1, the lock byte not wanted.
    void SetUp() override {
        world.ReadyJob(0x10, 16);
        world.Connect(1);
        world.options.state.EnSecuChkBox = false;
        for (size_t i = 0; i < 16384; ++i) world.ctx.Image[i] = static_cast<uint8_t>(i * 5u + 1u);
    }
    void Tick(int count) {
        for (int i = 0; i < count; ++i) ops::OperationTimerTick(world.ctx);
    }
    size_t Sent() { return world.Port(1).writes.size(); }
    Lines LinesFrom(size_t first) {
        return Lines(world.log.lines.begin() + static_cast<std::ptrdiff_t>(first),
                     world.log.lines.end());
    }
    bool Logged(const std::string& line) {
        return std::find(world.log.lines.begin(), world.log.lines.end(), line) !=
               world.log.lines.end();
    }
    // After a time-out the channel stays as the time-out left it.
    void ExpectEndedRed() {
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(gauge.Progress(), gauge.Maximum());
    }

    EngineWorld world;
    link::ChannelSession& ch = world.Ch(1);
    link::GaugeModel& gauge = world.Gauge(1);
};

// A download whose image block timed out sends no further block when the answers come late,
// and never ends with the success line on a blue gauge.
TEST_F(ReplyGateTest, TimedOutDownloadSendsNothingMoreAndNeverSucceeds) {
    ops::DownloadCommand(world.ctx);
    world.Deliver(1, StatusReply(0));  // settings accepted: image block 0 goes out
    ASSERT_EQ(Sent(), 2u);
    Tick(300);
    ASSERT_EQ(world.log.lines.back(), kTimeOut);
    ExpectEndedRed();
    const size_t after = world.log.lines.size();
    for (int late = 0; late < 4; ++late) world.Deliver(1, StatusReply(0));  // to image block 0
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(LinesFrom(after), Lines(4, kIgnored));
    EXPECT_FALSE(Logged("> Channel 1: Download Success!"));
    ExpectEndedRed();
}

TEST_F(ReplyGateTest, ProgramBlockAnsweredAfterItsTimeOutSendsNoMoreBlocks) {
    ops::ProgramCommand(world.ctx);
    world.Deliver(1, StatusReply(0));  // block 0 written: block 4 goes out
    ASSERT_EQ(Sent(), 2u);
    Tick(300);
    ASSERT_EQ(world.log.lines.back(), kTimeOut);
    for (int late = 0; late < 3; ++late) world.Deliver(1, StatusReply(0));
    EXPECT_EQ(Sent(), 2u);
    EXPECT_FALSE(Logged("> Channel 1: Programming Success!"));
    EXPECT_EQ(world.log.lines.back(), kIgnored);
    ExpectEndedRed();
}

// The late answer to a timed-out request arrives while the next command waits for its own:
// it is dropped, and the next command goes on by its own answer.
TEST_F(ReplyGateTest, LateAnswerIsNotTakenForTheNextCommandsAnswer) {
    struct Case {
        const char* name;
        Command first;
        int answered;  // replies the first command gets before it stalls
        Bytes late;    // the stalled request's late answer
        Command next;
        Bytes answer;      // the next command's own answer
        const char* line;  // what that answer logs
    };
    const Case cases[] = {
        {"DownloadThenBlankCheck", ops::DownloadCommand, 1, ReplyTo(0x55, StatusReply(0)),
         ops::BlankCheckCommand, StatusReply(0), "> Current Chip is Blank!"},
        {"DownloadThenErase", ops::DownloadCommand, 0, ReplyTo(0x53, StatusReply(0)),
         ops::EraseCommand, StatusReply(0), "> Channel 1: Chip has been erased!"},
        {"ProgramThenBlankCheck", ops::ProgramCommand, 2, ReplyTo(0x95, StatusReply(0)),
         ops::BlankCheckCommand, StatusReply(21), "> Current Chip is not Blank!"},
        {"VerifyThenProgram", ops::VerifyCommand, 0, ReplyTo(0x93, StatusReply(6)),
         ops::ProgramCommand, StatusReply(2), "> Chip 1 : Chip no Response!"},
        {"ReadThenBlankCheck", ops::ReadChipMemoryCommand, 1,
         ReplyTo(0x9B, ReplyPacket(Bytes(4096, 0xFF))), ops::BlankCheckCommand, StatusReply(0),
         "> Current Chip is Blank!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.~EngineWorld();
        new (&world) EngineWorld();
        SetUp();
        c.first(world.ctx);
        for (int i = 0; i < c.answered; ++i) {
            world.Deliver(1, c.first == ops::ReadChipMemoryCommand ? ReplyPacket(Bytes(4096, 0xFF))
                                                                   : StatusReply(0));
        }
        Tick(1000);
        ASSERT_EQ(world.log.lines.back(), kTimeOut);
        const job::ImageBuffer image = world.ctx.Image;
        c.next(world.ctx);
        ASSERT_TRUE(ch.Busy);
        const size_t sent = Sent();
        const size_t before = world.log.lines.size();
        world.DeliverAsIs(1, c.late);
        EXPECT_EQ(LinesFrom(before), Lines{kIgnored});
        EXPECT_TRUE(ch.Busy) << "the next command still waits for its answer";
        EXPECT_EQ(Sent(), sent);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        world.Deliver(1, c.answer);
        EXPECT_EQ(LinesFrom(before + 1).at(0), c.line);
        EXPECT_TRUE(world.ctx.Image == image) << "a late data reply is never stored";
    }
}

// A busy channel takes only the reply whose command byte is the one of the request it sent.
TEST_F(ReplyGateTest, ReplyWithAnotherCommandByteIsDroppedWhileBusy) {
    ops::BlankCheckCommand(world.ctx);  // awaits the answer to 0x93
    const Bytes others[] = {ReplyTo(0x00, StatusReply(0)),
                            ReplyTo(0x53, StatusReply(0)),
                            ReplyTo(0x55, StatusReply(6)),
                            ReplyTo(0x95, StatusReply(21)),
                            ReplyTo(0x9B, ReplyPacket(Bytes(4096, 0xFF))),
                            ReplyTo(0xA3, StatusReply(0))};
    for (const Bytes& reply : others) {
        SCOPED_TRACE(static_cast<int>(reply[0]));
        const size_t before = world.log.lines.size();
        world.DeliverAsIs(1, reply);
        EXPECT_EQ(LinesFrom(before), Lines{kIgnored});
        EXPECT_TRUE(ch.Busy);
        EXPECT_EQ(Sent(), 1u);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
    }
    world.DeliverAsIs(1, ReplyTo(0x93, StatusReply(21)));
    EXPECT_EQ(world.log.lines.back(), "> Current Chip is not Blank!");
    EXPECT_FALSE(ch.Busy);
}

// A stray reply on a connected idle channel starts nothing (the idle channel's operation
// fields would otherwise send image block 0), leaves its gauge alone and arms no countdown.
TEST_F(ReplyGateTest, StrayReplyOnAnIdleChannelStartsNothing) {
    const Bytes undecodable = {0xC0, 0x93, 0xDB, 0x01, 0x00, 0x13, 0x00, 0x00, 0x01, 0xC0};
    struct Case {
        const char* name;
        Bytes packet;        // empty: the undecodable frame
        bool afterDownload;  // the channel's last operation was a download that ended well
    };
    const Case cases[] = {
        {"Success0", ReplyTo(0x53, StatusReply(0)), false},
        {"Success6", ReplyTo(0x55, StatusReply(6)), false},
        {"CommandZero", StatusReply(0), false},
        {"Data", ReplyTo(0x9B, ReplyPacket(Bytes(4096, 0x11))), false},
        {"Failure", ReplyTo(0x93, StatusReply(2)), false},
        {"Undecodable", {}, false},
        {"AfterADownload", ReplyTo(0x55, StatusReply(0)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.~EngineWorld();
        new (&world) EngineWorld();
        SetUp();
        if (c.afterDownload) {
            ops::DownloadCommand(world.ctx);
            for (int i = 0; i < 5; ++i) world.Deliver(1, StatusReply(0));
            ASSERT_EQ(world.log.lines.back(), "> Channel 1: Download Success!");
        }
        gauge.SetMaximum(200);
        gauge.SetProgress(37);
        const job::ImageBuffer image = world.ctx.Image;
        const size_t sent = Sent();
        const size_t before = world.log.lines.size();
        if (c.packet.empty()) {
            ops::ReceiveData(world.ctx, ch, undecodable.data(), undecodable.size());
        } else {
            world.DeliverAsIs(1, c.packet);
        }
        EXPECT_EQ(LinesFrom(before), Lines{kIgnored});
        EXPECT_EQ(Sent(), sent) << "nothing sent unasked";
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Progress(), 37);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        EXPECT_TRUE(world.ctx.Image == image);
        EXPECT_EQ(world.shell.beeps, 0);
        // Nothing awaits an answer: no time-out line follows.
        EXPECT_EQ(ch.TimeoutTicks, 0);
        Tick(1500);
        EXPECT_EQ(world.log.lines.size(), before + 1);
    }
}

TEST_F(ReplyGateTest, StrayReplyOnAnotherChannelCarriesItsPrefix) {
    world.Connect(2);
    world.DeliverAsIs(2, ReplyTo(0x55, StatusReply(0)));
    EXPECT_EQ(world.log.lines, Lines{"> Channel 2: Late or unexpected reply ignored!"});
    EXPECT_TRUE(world.Port(2).writes.empty());
}

// An answered request awaits nothing more: a second answer to it is dropped, whether it comes
// after the next request went out or while a handler's box is open.
TEST_F(ReplyGateTest, SecondAnswerToAnAnsweredRequestIsDropped) {
    ops::AutoCommand(world.ctx);
    world.Deliver(1, StatusReply(0));  // blank: program block 0 goes out
    ASSERT_EQ(ch.Operation, 7);
    world.DeliverAsIs(1, ReplyTo(0x93, StatusReply(0)));  // the blank check answered again
    EXPECT_EQ(world.log.lines.back(), kIgnored);
    EXPECT_EQ(Sent(), 2u);
    EXPECT_EQ(ch.BlockIndex, 0);

    // A verify whose box is open when a second frame arrives: the box's event loop delivers it.
    struct ReenteringDialogs : FakeDialogs {
        seam::VerifyAnswer VerifyDifference(std::string_view text) override {
            if (onBox) onBox();
            return FakeDialogs::VerifyDifference(text);
        }
        std::function<void()> onBox;
    } dialogs;
    dialogs.verifyAnswer = seam::VerifyAnswer::Abort;
    world.~EngineWorld();
    new (&world) EngineWorld();
    SetUp();
    world.ctx.Boxes = &dialogs;
    job::ImageBuffer chip = world.ctx.Image;
    chip[20] ^= 1;
    const Bytes block0 = ImageReply(chip, 0, 4096);
    dialogs.onBox = [&] { world.Deliver(1, ImageReply(world.ctx.Image, 0, 4096)); };
    ops::VerifyCommand(world.ctx);
    world.Deliver(1, block0);
    EXPECT_EQ(dialogs.verifyQuestions.size(), 1u);
    EXPECT_EQ(world.log.lines, (Lines{"> Channel1 : Do Data Verify......", kIgnored,
                                      "> Chip 1 : Data verify error!"}));
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
}

}  // namespace
}  // namespace kelvor::testing::engine

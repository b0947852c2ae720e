// Faults of the programmer and the line, injected into the simulated programmer: each ends
// its operation with its own line and leaves the image and the job as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "operations/Commands.h"
#include "ops_support.h"

namespace kelvor::testing::e2e {
namespace {

using Command = void (*)(ops::AppContext&);

// What a failed operation must not change.
struct JobSnapshot {
    explicit JobSnapshot(const ops::AppContext& ctx)
        : image(std::make_unique<job::ImageBuffer>(ctx.Image)),
          crc(ctx.Job.ImageCrc),
          acc(ctx.Job.ImageAcc),
          fileStart(ctx.Job.FileStart),
          fileEnd(ctx.Job.FileEnd),
          flashKB(ctx.Job.FlashSizeKB),
          loaded(ctx.Job.ImageLoaded) {}
    void ExpectSame(const ops::AppContext& ctx) const {
        EXPECT_TRUE(*image == ctx.Image) << "the image changed";
        EXPECT_EQ(ctx.Job.ImageCrc, crc);
        EXPECT_EQ(ctx.Job.ImageAcc, acc);
        EXPECT_EQ(ctx.Job.FileStart, fileStart);
        EXPECT_EQ(ctx.Job.FileEnd, fileEnd);
        EXPECT_EQ(ctx.Job.FlashSizeKB, flashKB);
        EXPECT_EQ(ctx.Job.ImageLoaded, loaded);
    }
    std::unique_ptr<job::ImageBuffer> image;
    uint16_t crc, acc;
    uint32_t fileStart, fileEnd;
    uint16_t flashKB;
    bool loaded;
};

// A 16 KB Si10xx job whose image comes from a binary file, on a connected simulator.
class FaultRig {
  public:
    bool Start(const QStringList& simArgs) {
        if (!sim.Start(simArgs) || !rig.Connect(sim.Terminal())) return false;
        rig.ChooseChip("Si1010xx");
        rig.LoadFile(WriteBinary(dir, "job.bin", 16384));
        rig.options.state.EnSecuChkBox = false;
        rig.log.lines.clear();
        return rig.ctx.Job.ImageLoaded;
    }
    // Requests the simulator has received, the identify request aside.
    size_t Received() const {
        const Lines lines = sim.LoggedRequests();
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [](const auto& l) { return l.rfind("A3 A5 35", 0) != 0; }));
    }
    QTemporaryDir dir;
    SimProcess sim;
    OpsRig rig;
};

struct EndCase {
    const char* name;
    QStringList simArgs;
    Command command;
    const char* line;  // the operation's last line
};

// Faults answered by the programmer: the operation ends at once with the line of the code.
TEST(OpsFaultTest, AnsweredFaultsEndWithTheirLine) {
    const EndCase cases[] = {
        {"StatusOnProgramBlock",
         {"--status", "2@program:2"},
         ops::ProgramCommand,
         "> Chip 1 : Chip no Response!"},
        {"StatusOnSettings",
         {"--status", "52@settings"},
         ops::DownloadCommand,
         "> Chip 1 : Check sum error!"},
        {"StatusOnImageBlock",
         {"--status", "224@image:3"},
         ops::DownloadCommand,
         "> Chip 1 : Communication error!"},
        {"UnknownStatusOnErase",
         {"--status", "99@erase"},
         ops::EraseCommand,
         "> Chip 1 : Operation Error: 099"},
        {"StatusOnVerifyRead",
         {"--status", "7@verify"},
         ops::VerifyCommand,
         "> Chip 1 : Chip no Response!"},
        {"WrongChecksumOnProgram",
         {"--bad-checksum", "3"},
         ops::ProgramCommand,
         "> Chip 1 : Packet error!"},
        {"BrokenFrameOnDownload",
         {"--bad-frame", "2"},
         ops::DownloadCommand,
         "> Chip 1 : Packet Data error"},
        {"BrokenFrameOnBlankCheck",
         {"--bad-frame", "1"},
         ops::BlankCheckCommand,
         "> Chip 1 : Packet Data error"},
        {"SilentChip",
         {"--chip", "silent"},
         ops::BlankCheckCommand,
         "> Chip 1 : Chip no Response!"},
        {"LockedChipRead",
         {"--chip", "locked"},
         ops::ReadChipMemoryCommand,
         "> Chip 1 : Chip read protected!"},
        {"ReadAnsweredBySuccessStatus",
         {"--status", "6@read:2"},
         ops::ReadChipMemoryCommand,
         "> Chip 1 : No data received, the programmer answered status 6!"},
        {"VerifyAnsweredByStatus",
         {"--verify-by-status"},
         ops::VerifyCommand,
         "> Chip 1 : No data received, the programmer answered status 6!"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        FaultRig f;
        ASSERT_TRUE(f.Start(c.simArgs));
        if (c.command == ops::VerifyCommand) {
            f.rig.Run(ops::ProgramCommand);  // something to verify
            f.rig.log.lines.clear();
        }
        const JobSnapshot before(f.rig.ctx);
        const Lines lines = f.rig.Run(c.command);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line);
        EXPECT_EQ(f.rig.gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(f.rig.gauge.Progress(), f.rig.gauge.Maximum());
        EXPECT_EQ(f.rig.shell.beeps, 0);
        // Nothing after the failure: no further request, no success line.
        const size_t received = f.Received();
        f.rig.Settle(50);
        EXPECT_EQ(f.Received(), received);
        for (const std::string& line : lines) EXPECT_EQ(line.find("Success"), std::string::npos);
        if (c.command != ops::ReadChipMemoryCommand) before.ExpectSame(f.rig.ctx);
    }
}

// Faults that leave the application waiting: only the time-out ends them.
TEST(OpsFaultTest, UnansweredRequestsEndByTheirTimeOutAndHangUpsAtOnce) {
    struct Case {
        const char* name;
        QStringList simArgs;
        Command command;
        size_t stallAt;  // the request that gets no answer (after a Program run for Verify)
        int ticks;       // the countdown in force while it waits
        bool hangsUp;
    };
    const Case cases[] = {
        {"NoReplyToProgramBlock", {"--no-reply", "3"}, ops::ProgramCommand, 3, 300, false},
        {"NoReplyToSettings", {"--no-reply", "1"}, ops::DownloadCommand, 1, 300, false},
        {"NoReplyToBlankCheck", {"--no-reply", "1"}, ops::BlankCheckCommand, 1, 1000, false},
        {"NoReplyToVerifyRead", {"--no-reply", "6"}, ops::VerifyCommand, 6, 1000, false},
        {"HangUpMidProgram", {"--hangup", "2"}, ops::ProgramCommand, 3, 300, true},
        {"HangUpMidDownload", {"--hangup", "1"}, ops::DownloadCommand, 2, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultRig f;
        ASSERT_TRUE(f.Start(c.simArgs));
        OpsRig& rig = f.rig;
        if (c.command == ops::VerifyCommand) rig.Run(ops::ProgramCommand);
        const JobSnapshot before(rig.ctx);
        // Taken before the run: a hang-up may already have cleared it when the wait below ends.
        const std::string port = rig.Ch().PortName;
        c.command(rig.ctx);
        ASSERT_TRUE(rig.PumpUntil([&] { return f.Received() >= c.stallAt; }));
        if (c.hangsUp) {
            ASSERT_TRUE(rig.PumpUntil([&] { return rig.hangups > 0; }));
            EXPECT_FALSE(rig.Ch().Connected);
            EXPECT_FALSE(rig.port.IsOpen());
            EXPECT_EQ(rig.portList.EntryCount(), 0u);
            EXPECT_EQ(rig.portList.Text(), "Please Connect Device......");
            // The hang-up ends the operation at once, with a line of its own.
            EXPECT_FALSE(rig.Ch().Busy);
            EXPECT_EQ(rig.log.lines.back(), "> Programmer on channel 1 unplugged (" + port + ")!");
        } else {
            rig.Settle(100);
            ASSERT_TRUE(rig.Ch().Busy) << "the operation ended without its time-out";
            EXPECT_EQ(f.Received(), c.stallAt);
            rig.Ticks(c.ticks - 1);
            EXPECT_TRUE(rig.Ch().Busy);
            rig.Ticks(1);
            EXPECT_FALSE(rig.Ch().Busy);
            EXPECT_EQ(rig.log.lines.back(), "> Operation Time Out!");
        }
        EXPECT_EQ(rig.gauge.Colour(), link::GaugeColour::Red);
        before.ExpectSame(rig.ctx);
        if (c.hangsUp) {
            // The programmer is gone: a new command starts nothing until Find Device.
            const size_t lines = rig.log.lines.size();
            ops::ProgramCommand(rig.ctx);
            EXPECT_EQ(rig.log.lines.size(), lines);
            EXPECT_FALSE(rig.Ch().Busy);
        }
    }
}

// A chip cell that does not keep its value: the verify shows the difference and the
// operator's answer decides whether the rest of its row is shown.
TEST(OpsFaultTest, VerifyDifferenceAnsweredAbortOrYes) {
    struct Case {
        const char* name;
        seam::VerifyAnswer answer;
        Lines boxes;
    };
    // The image byte at 0x2110 is FileByte(0x2110); the weak cell reads it with bit 0 flipped.
    auto box = [](uint32_t address) {
        const uint8_t image = FileByte(address);
        char text[96];
        std::snprintf(text, sizeof text, "Buffer Address 0x%08X = 0x%02X, Chip = 0x%02X", address,
                      image, image ^ 1u);
        return std::string(text);
    };
    const Case cases[] = {
        {"Abort", seam::VerifyAnswer::Abort, {box(0x2110)}},
        {"Yes", seam::VerifyAnswer::Yes, {box(0x2110), box(0x2115)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultRig f;
        ASSERT_TRUE(
            f.Start({"--weak-cell", "0x2110", "--weak-cell", "0x2115", "--weak-cell", "0x2120"}));
        f.rig.Run(ops::ProgramCommand);
        f.rig.boxes.verifyAnswer = c.answer;
        const JobSnapshot before(f.rig.ctx);
        const Lines lines = f.rig.Run(ops::VerifyCommand);
        // Each box names the channel and its port first.
        Lines expected;
        for (const std::string& b : c.boxes) {
            expected.push_back("Channel 1 (" + f.rig.Ch().PortName + "):\n" + b);
        }
        EXPECT_EQ(f.rig.boxes.verifyQuestions, expected);
        EXPECT_EQ(lines,
                  (Lines{"> Channel1 : Do Data Verify......", "> Chip 1 : Data verify error!"}));
        EXPECT_EQ(f.rig.gauge.Colour(), link::GaugeColour::Red);
        // Four program blocks, then the verify start (block 0) and the reads of 4 and 8 KB;
        // block 8 KB held the difference, so nothing was read after it.
        EXPECT_EQ(f.Received(), 4u + 3u);
        before.ExpectSame(f.rig.ctx);
    }
}

}  // namespace
}  // namespace kelvor::testing::e2e

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "engine_support.h"
#include "operations/ChannelEvents.h"
#include "operations/Commands.h"
#include "operations/ReplyDispatch.h"
#include "operations/ReplyHandlers.h"

namespace kelvor::testing::engine {
namespace {

using Lines = std::vector<std::string>;
using Command = void (*)(ops::AppContext&);

uint8_t ImageByte(size_t i) {
    return static_cast<uint8_t>((i * 13u) ^ (i >> 8));
}

class ReplyTest : public ::testing::Test {
  protected:
    // A 16 KB C8051F job on channel 1 with a patterned image; the simulated chip holds the
    // same bytes unless a test changes chip[].
    void SetUp() override { Prepare(); }
    // A fresh world for the next case of a table.
    void Fresh() {
        world.~EngineWorld();
        new (&world) EngineWorld();
        Prepare();
    }
    void Prepare() {
        world.ReadyJob(0x10, 16);
        world.Connect(1);
        for (size_t i = 0; i < world.ctx.Image.size(); ++i) world.ctx.Image[i] = ImageByte(i);
        chip = world.ctx.Image;
    }
    void Reply(uint8_t status) { world.Deliver(1, StatusReply(status)); }
    void ReplyBlock(uint32_t first, size_t count = 4096) {
        world.Deliver(1, ImageReply(chip, first, count));
    }
    // Command byte and parameter of every request sent so far.
    std::vector<std::pair<uint8_t, uint16_t>> Sent() {
        std::vector<std::pair<uint8_t, uint16_t>> out;
        for (const Bytes& r : world.Requests(1)) out.emplace_back(r.at(0), Le16(&r.at(1)));
        return out;
    }
    EngineWorld world;
    link::ChannelSession& ch = world.Ch(1);
    link::GaugeModel& gauge = world.Gauge(1);
    job::ImageBuffer chip{};
};

using Requests = std::vector<std::pair<uint8_t, uint16_t>>;

TEST_F(ReplyTest, DownloadOfSixteenKilobytesSendsSettingsThenFourBlocks) {
    for (uint8_t success : {uint8_t{0}, uint8_t{6}}) {
        SCOPED_TRACE(static_cast<int>(success));
        Fresh();
        ops::DownloadCommand(world.ctx);
        const int32_t progress[] = {1, 5, 9, 13};
        for (int32_t expected : progress) {
            Reply(success);
            EXPECT_EQ(gauge.Progress(), expected);
            EXPECT_TRUE(ch.Busy);
            EXPECT_EQ(ch.TimeoutTicks, 300);
        }
        Reply(success);
        EXPECT_EQ(Sent(), (Requests{{0x53, 0}, {0x55, 0}, {0x55, 4}, {0x55, 8}, {0x55, 12}}));
        EXPECT_EQ(world.log.lines,
                  (Lines{"> Channel1 : Download Data......", "> Channel 1: Download Success!"}));
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Progress(), 16);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        // The image blocks carry the image.
        const Bytes block8 = world.Requests(1).at(3);
        EXPECT_TRUE(
            std::equal(block8.begin() + 8, block8.begin() + 4104, world.ctx.Image.begin() + 8192));
    }
}

TEST_F(ReplyTest, FailingStatusEndsTheDownloadWithItsLine) {
    struct Case {
        int failAt;  // reply number 0..4
        uint8_t status;
        const char* line;
    };
    const Case cases[] = {{0, 52, "> Chip 1 : Check sum error!"},
                          {2, 2, "> Chip 1 : Chip no Response!"},
                          {4, 99, "> Chip 1 : Operation Error: 099"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        Fresh();
        ops::DownloadCommand(world.ctx);
        for (int i = 0; i < c.failAt; ++i) Reply(0);
        const size_t sent = world.Port(1).writes.size();
        Reply(c.status);
        EXPECT_EQ(world.Port(1).writes.size(), sent);
        EXPECT_EQ(world.log.lines.back(), c.line);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(gauge.Progress(), gauge.Maximum());
    }
}

TEST_F(ReplyTest, CptDownloadSendsOneImageBlockFromTheConfigurationArea) {
    world.ReadyJob(224, 1);
    ops::DownloadCommand(world.ctx);
    Reply(0);
    EXPECT_EQ(gauge.Progress(), gauge.Maximum());
    EXPECT_EQ(ch.TimeoutTicks, 300);
    Reply(0);
    EXPECT_EQ(Sent(), (Requests{{0x53, 0}, {0x55, 0}}));
    const Bytes block = world.Requests(1).at(1);
    EXPECT_TRUE(
        std::equal(block.begin() + 8, block.begin() + 4104, world.ctx.Image.begin() + 0x1C00));
    EXPECT_EQ(world.log.lines.back(), "> Channel 1: Download Success!");
    EXPECT_FALSE(ch.Busy);
}

struct BlankCase {
    const char* name;
    bool autoMode;
    uint8_t status;
    Lines lines;  // after the start line
    bool busy;
    uint8_t operation;
    Requests next;  // requests after the blank check
    int32_t gaugeMaximum;
    link::GaugeColour colour;
};

const BlankCase kBlankCases[] = {
    {"Blank", false, 0, {"> Current Chip is Blank!"}, false, 5, {}, 1000, link::GaugeColour::Blue},
    {"NotBlank",
     false,
     21,
     {"> Current Chip is not Blank!"},
     false,
     5,
     {},
     1000,
     link::GaugeColour::Red},
    {"Locked",
     false,
     19,
     {"> Chip 1 : Chip read protected!"},
     false,
     5,
     {},
     1000,
     link::GaugeColour::Red},
    {"CommandError",
     false,
     69,
     {"> Chip 1 : Command error!"},
     false,
     5,
     {},
     1000,
     link::GaugeColour::Red},
    {"NoResponse",
     false,
     2,
     {"> Chip 1 : Chip no Response!"},
     false,
     5,
     {},
     1000,
     link::GaugeColour::Red},
    {"AutoBlank",
     true,
     0,
     {"> Current Chip is Blank!", "> Channel 1: Start Chip Programming..."},
     true,
     7,
     {{0x95, 0}},
     16,
     link::GaugeColour::Blue},
    {"AutoBlank6",
     true,
     6,
     {"> Current Chip is Blank!", "> Channel 1: Start Chip Programming..."},
     true,
     7,
     {{0x95, 0}},
     16,
     link::GaugeColour::Blue},
    {"AutoNotBlank",
     true,
     21,
     {"> Current Chip is not Blank!", "> Do Chip Erase......"},
     true,
     3,
     {{0x93, 3}},
     500,
     link::GaugeColour::Blue},
    {"AutoLocked",
     true,
     19,
     {"> Chip Locked, Do Chip Erasing..."},
     true,
     3,
     {{0x93, 3}},
     500,
     link::GaugeColour::Blue},
    {"AutoCommandError",
     true,
     69,
     {"> Chip Locked, Do Chip Erasing..."},
     true,
     3,
     {{0x93, 3}},
     500,
     link::GaugeColour::Blue},
    {"AutoNotErased",
     true,
     4,
     {"> Chip 1 : Chip not erased!"},
     false,
     5,
     {},
     1000,
     link::GaugeColour::Red},
};

TEST_F(ReplyTest, BlankCheckOutcomes) {
    for (const BlankCase& c : kBlankCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.autoMode) {
            ops::AutoCommand(world.ctx);
        } else {
            ops::BlankCheckCommand(world.ctx);
        }
        Reply(c.status);
        Lines lines(world.log.lines.begin() + 1, world.log.lines.end());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ch.Busy, c.busy);
        EXPECT_EQ(ch.Operation, c.operation);
        Requests next = Sent();
        next.erase(next.begin());
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(gauge.Maximum(), c.gaugeMaximum);
        EXPECT_EQ(gauge.Colour(), c.colour);
        if (c.busy) {
            EXPECT_EQ(ch.TimeoutTicks, c.operation == 7 ? 300 : 1000);
        }
    }
}

TEST_F(ReplyTest, StepLinesOfOtherChannelsCarryTheirPrefix) {
    world.Ch(1).Connected = false;
    world.Connect(2);
    ops::BlankCheckCommand(world.ctx);
    world.Deliver(2, StatusReply(21));
    EXPECT_EQ(world.log.lines, (Lines{"> Channel2 : Do Chip Blank Checking......",
                                      "> Channel 2: Current Chip is not Blank!"}));
    EXPECT_EQ(world.Gauge(2).Colour(), link::GaugeColour::Red);
    EXPECT_TRUE(world.Port(1).writes.empty());
}

// The whole Auto sequence of a C8051F chip that is not blank, with the lock byte ticked.
TEST_F(ReplyTest, AutoChainsEraseProgramVerifyAndLockAndCounts) {
    for (uint32_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        world.Port(1).writes.clear();
        world.log.lines.clear();
        ops::AutoCommand(world.ctx);
        Reply(21);  // not blank
        Reply(0);   // erased
        EXPECT_EQ(ch.Operation, 7);
        for (int block = 0; block < 4; ++block) Reply(0);
        EXPECT_EQ(ch.Operation, 9);
        EXPECT_EQ(ch.TimeoutTicks, 1000);
        for (uint32_t block = 0; block < 4; ++block) ReplyBlock(block * 4096);
        EXPECT_EQ(ch.Operation, 29);
        EXPECT_EQ(gauge.Maximum(), 100);
        Reply(0);  // lock byte written

        EXPECT_EQ(Sent(), (Requests{{0x93, 5},
                                    {0x93, 3},
                                    {0x95, 0},
                                    {0x95, 4},
                                    {0x95, 8},
                                    {0x95, 12},
                                    {0x9B, 0},
                                    {0x9B, 4},
                                    {0x9B, 8},
                                    {0x9B, 12},
                                    {0x93, 0x35}}));
        EXPECT_EQ(
            world.log.lines,
            (Lines{"> Channel1 : Start Auto-Programming......", "> Current Chip is not Blank!",
                   "> Do Chip Erase......", "> Channel 1: Chip has been erased!",
                   "> Channel 1: Start Chip Programming...", "> Channel 1: Programming Success!",
                   "> Channel 1: Start Data Verify......", "> Channel 1: Do Data Verify Success!",
                   "> Write Security Lock Byte.....", "> Write Security Lock Byte Success!"}));
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
        EXPECT_EQ(world.ctx.ProgrammedCount, run);
        EXPECT_EQ(world.shell.counterPanel, "Counter: " + std::to_string(run));
    }
}

TEST_F(ReplyTest, LockByteFollowsVerifyOnlyWhenTicked) {
    struct Case {
        const char* name;
        bool autoMode;
        bool ticked;
        bool lockSent;
        uint32_t count;
    };
    // An Auto run counts its part whether or not the lock byte follows.
    const Case cases[] = {{"AutoTicked", true, true, true, 1},
                          {"AutoUnticked", true, false, false, 1},
                          {"VerifyTicked", false, true, true, 0},
                          {"VerifyUnticked", false, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        world.ctx.ProgrammedCount = 0;
        world.options.state.EnSecuChkBox = c.ticked;
        if (c.autoMode) {
            ops::AutoCommand(world.ctx);
            Reply(0);
            for (int i = 0; i < 4; ++i) Reply(0);
        } else {
            ops::VerifyCommand(world.ctx);
        }
        for (uint32_t block = 0; block < 4; ++block) ReplyBlock(block * 4096);
        EXPECT_EQ(Sent().back() == std::make_pair(uint8_t{0x93}, uint16_t{0x35}), c.lockSent);
        EXPECT_EQ(ch.Busy, c.lockSent);
        if (c.lockSent) Reply(0);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(world.ctx.ProgrammedCount, c.count);
        EXPECT_EQ(world.shell.counterPanel, c.count ? "Counter: 1" : "Counter : 0");
    }
}

TEST_F(ReplyTest, VerifyComparesUpToTheReservedPages) {
    // 64 KB with four reserved pages: indices up to 64,511 are compared.
    struct Case {
        uint32_t differsAt;
        bool reported;
    };
    const Case cases[] = {{64511, true}, {64512, false}, {65535, false}, {61440, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.differsAt);
        Fresh();
        world.ReadyJob(0x10, 64, 4);
        world.options.state.EnSecuChkBox = false;
        chip[c.differsAt] ^= 0xFF;
        ops::VerifyCommand(world.ctx);
        for (uint32_t block = 0; block < 16 && ch.Busy; ++block) ReplyBlock(block * 4096);
        EXPECT_EQ(world.boxes.verifyQuestions.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(world.log.lines.back(), c.reported ? "> Chip 1 : Data verify error!"
                                                     : "> Channel 1: Do Data Verify Success!");
        EXPECT_EQ(gauge.Colour(), c.reported ? link::GaugeColour::Red : link::GaugeColour::Blue);
    }
}

TEST_F(ReplyTest, VerifyDifferenceBoxAndItsAnswers) {
    struct Case {
        const char* name;
        seam::VerifyAnswer answer;
        std::vector<uint32_t> differences;
        Lines boxes;
    };
    const Case cases[] = {
        {"AbortStopsAtOnce",
         seam::VerifyAnswer::Abort,
         {16, 17, 20},
         {"Buffer Address 0x00000010 = 0x12, Chip = 0x34"}},
        {"YesGoesOnInTheRow",
         seam::VerifyAnswer::Yes,
         {16, 17, 31, 32},
         {"Buffer Address 0x00000010 = 0x12, Chip = 0x34",
          "Buffer Address 0x00000011 = 0x12, Chip = 0x34",
          "Buffer Address 0x0000001F = 0x12, Chip = 0x34"}},
        {"UpperCaseHex",
         seam::VerifyAnswer::Yes,
         {0x1A2B},
         {"Buffer Address 0x00001A2B = 0x12, Chip = 0x34"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        world.boxes.verifyAnswer = c.answer;
        for (uint32_t a : c.differences) {
            world.ctx.Image[a] = 0x12;
            chip[a] = 0x34;
        }
        ops::VerifyCommand(world.ctx);
        const uint32_t block = c.differences[0] / 4096;
        for (uint32_t b = 0; b <= block; ++b) ReplyBlock(b * 4096);
        EXPECT_EQ(world.boxes.verifyQuestions, c.boxes);
        EXPECT_EQ(world.log.lines.back(), "> Chip 1 : Data verify error!");
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(world.Port(1).writes.size(), block + 1) << "no request after the difference";
    }
}

TEST_F(ReplyTest, VerifyComparesDataEvenWithAWrongChecksum) {
    world.options.state.EnSecuChkBox = false;
    ops::VerifyCommand(world.ctx);
    for (uint32_t block = 0; block < 4; ++block) {
        world.Deliver(
            1, ReplyPacket(Bytes(chip.begin() + block * 4096, chip.begin() + block * 4096 + 4096),
                           true));
    }
    EXPECT_EQ(world.log.lines.back(), "> Channel 1: Do Data Verify Success!");
}

// Replies that do not carry the data a handler reads must not be compared or stored.
TEST_F(ReplyTest, RepliesWithoutTheirDataEndTheOperationWithAFailure) {
    struct Case {
        const char* name;
        Command command;
        Bytes reply;
        const char* line;
    };
    const Case cases[] = {
        {"VerifyStatusZero", ops::VerifyCommand, StatusReply(0),
         "> Chip 1 : No data received, the programmer answered status 0!"},
        {"VerifyStatusSix", ops::VerifyCommand, StatusReply(6),
         "> Chip 1 : No data received, the programmer answered status 6!"},
        {"VerifyStatusTwo", ops::VerifyCommand, StatusReply(2), "> Chip 1 : Chip no Response!"},
        {"VerifyShortData", ops::VerifyCommand, ReplyPacket(Bytes(100, 0xAA)),
         "> Chip 1 : Packet Data error"},
        {"ReadStatusSix", ops::ReadChipMemoryCommand, StatusReply(6),
         "> Chip 1 : No data received, the programmer answered status 6!"},
        {"ReadStatusZero", ops::ReadChipMemoryCommand, StatusReply(0),
         "> Chip 1 : No data received, the programmer answered status 0!"},
        {"ReadShortData", ops::ReadChipMemoryCommand, ReplyPacket(Bytes(4095, 0xAA)),
         "> Chip 1 : Packet Data error"},
        {"ReadBadChecksum", ops::ReadChipMemoryCommand, ReplyPacket(Bytes(4096, 0xAA), true),
         "> Chip 1 : Packet error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const job::ImageBuffer before = world.ctx.Image;
        c.command(world.ctx);
        world.Deliver(1, c.reply);
        EXPECT_EQ(world.log.lines.back(), c.line);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(world.shell.beeps, 0);
        EXPECT_TRUE(world.boxes.verifyQuestions.empty());
        EXPECT_TRUE(world.ctx.Image == before);
        EXPECT_EQ(world.Port(1).writes.size(), 1u);
    }
}

TEST_F(ReplyTest, ReadReplacesTheImageAndReportsIt) {
    world.ReadyJob(248, 32);  // SiM3: the report takes nothing out of the image
    world.ctx.Job.ImageLoaded = false;
    world.ctx.Job.FileStart = 0x100;
    world.ctx.Job.FileEnd = 0x200;
    for (size_t i = 0; i < 32768; ++i) chip[i] = static_cast<uint8_t>(255 - ImageByte(i));
    ops::ReadChipMemoryCommand(world.ctx);
    for (uint32_t block = 0; block < 8; ++block) {
        ReplyBlock(block * 4096);
        if (block < 7) {
            EXPECT_EQ(gauge.Progress(), static_cast<int32_t>(block * 4 + 5));
        }
    }
    EXPECT_EQ(Sent(), (Requests{{0x9B, 0},
                                {0x9B, 4},
                                {0x9B, 8},
                                {0x9B, 12},
                                {0x9B, 16},
                                {0x9B, 20},
                                {0x9B, 24},
                                {0x9B, 28}}));
    EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 32768, world.ctx.Image.begin()));
    EXPECT_EQ(world.ctx.Image[32768], ImageByte(32768)) << "nothing beyond the flash";
    const auto& job = world.ctx.Job;
    EXPECT_TRUE(job.ImageLoaded);
    EXPECT_EQ(job.FileStart, 0u);
    EXPECT_EQ(job.FileEnd, 32767u);
    EXPECT_EQ(job.RangeStart, 0u);
    EXPECT_EQ(job.RangeEnd, 32767u);
    const auto done = std::find(world.log.lines.begin(), world.log.lines.end(),
                                "> Read Chip Main Flash Memory Success!");
    ASSERT_NE(done, world.log.lines.end());
    EXPECT_GT(world.log.lines.end() - done, 3) << "the image report follows";
    ASSERT_EQ(world.imageUi.fills.size(), 1u);
    EXPECT_EQ(world.imageUi.fills[0].first, 0u);
    EXPECT_EQ(world.imageUi.fills[0].last, 32767u);
    EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
}

TEST_F(ReplyTest, ReadFailingHalfwayKeepsTheBlocksReadWithoutAReport) {
    world.ctx.Job.ImageLoaded = false;
    for (size_t i = 0; i < 16384; ++i) chip[i] = 0x5A;
    ops::ReadChipMemoryCommand(world.ctx);
    ReplyBlock(0);
    ReplyBlock(4096);
    Reply(2);
    EXPECT_EQ(world.log.lines.back(), "> Chip 1 : Chip no Response!");
    EXPECT_TRUE(std::all_of(world.ctx.Image.begin(), world.ctx.Image.begin() + 8192,
                            [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(world.ctx.Image[8192], ImageByte(8192));
    EXPECT_FALSE(world.ctx.Job.ImageLoaded);
    EXPECT_TRUE(world.imageUi.fills.empty());
}

TEST_F(ReplyTest, CptReadStoresTheConfigurationArea) {
    world.ReadyJob(224, 1);
    for (size_t i = 0; i < 512; ++i) chip[0x1C00 + i] = static_cast<uint8_t>(i * 3);
    ops::ReadChipMemoryCommand(world.ctx);
    ReplyBlock(0x1C00, 512);
    EXPECT_TRUE(
        std::equal(chip.begin() + 0x1C00, chip.begin() + 0x1E00, world.ctx.Image.begin() + 0x1C00));
    EXPECT_EQ(world.ctx.Image[0x1E00], ImageByte(0x1E00));
    EXPECT_NE(std::find(world.log.lines.begin(), world.log.lines.end(),
                        "> Channel 1: Read Chip Success!"),
              world.log.lines.end());
    ASSERT_FALSE(world.imageUi.fills.empty());
    EXPECT_EQ(world.imageUi.fills.back().layout, job::HexLayout::Cpt);
    EXPECT_FALSE(ch.Busy);
}

TEST_F(ReplyTest, CptAutoProgramsThenVerifiesFiveHundredTwelveBytes) {
    struct Case {
        const char* name;
        bool differ;
        const char* last;
    };
    const Case cases[] = {{"Equal", false, "> Channel 1: Do Data Verify Success!"},
                          {"Differs", true, "> Chip 1 : Data verify error!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        world.ReadyJob(224, 1);
        if (c.differ) chip[0x1C00 + 511] ^= 1;
        ops::AutoCommand(world.ctx);
        Reply(0);
        EXPECT_EQ(ch.Operation, 9);
        ReplyBlock(0x1C00, 512);
        EXPECT_EQ(Sent(), (Requests{{0x95, 0}, {0x9B, 0}}));
        EXPECT_EQ(world.log.lines.back(), c.last);
        EXPECT_EQ(world.boxes.verifyQuestions.size(), c.differ ? 1u : 0u);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(world.ctx.ProgrammedCount, c.differ ? 0u : 1u);
    }
}

TEST_F(ReplyTest, Si4010ProgramsOneBlockPerFile) {
    world.ReadyJob(240, 15, 3);
    ops::ProgramCommand(world.ctx);
    for (int i = 0; i < 2; ++i) {
        Reply(0);
        EXPECT_EQ(gauge.Progress(), 6);
        EXPECT_EQ(ch.TimeoutTicks, 1000);
    }
    Reply(0);
    EXPECT_EQ(gauge.Progress(), 15);
    EXPECT_EQ(Sent(), (Requests{{0x95, 0}, {0x95, 1}, {0x95, 2}}));
    for (const Bytes& r : world.Requests(1)) EXPECT_EQ(r.size(), 5146u);
    EXPECT_EQ(world.log.lines.back(), "> Channel 1: Programming Success!");
    EXPECT_FALSE(ch.Busy);
}

// The Si4010 verify reads and compares 4 KB blocks like the flash families: every block of
// the chip, every byte of a block (below the reserved pages), never only a CPT-sized area.
TEST_F(ReplyTest, Si4010VerifyComparesEveryBlockOfTheChip) {
    struct Case {
        const char* name;
        uint32_t differsAt;  // 0: the chip matches
        Requests sent;
        const char* last;
    };
    const Case cases[] = {
        {"Matches", 0, {{0x93, 0x53}, {0x9B, 4}}, "> Channel 1: Do Data Verify Success!"},
        {"DiffersBeyondTheFirst512Bytes", 0x0300, {{0x93, 0x53}}, "> Chip 1 : Data verify error!"},
        {"DiffersInTheSecondBlock",
         0x1E00,
         {{0x93, 0x53}, {0x9B, 4}},
         "> Chip 1 : Data verify error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        world.ReadyJob(240, 8, 1);
        world.options.state.EnSecuChkBox = false;
        world.boxes.verifyAnswer = seam::VerifyAnswer::Abort;
        if (c.differsAt != 0) chip[c.differsAt] ^= 0x40;
        ops::VerifyCommand(world.ctx);
        for (uint32_t block = 0; block < 2 && ch.Busy; ++block) ReplyBlock(block * 4096);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(world.log.lines.back(), c.last);
        EXPECT_EQ(world.boxes.verifyQuestions.size(), c.differsAt != 0 ? 1u : 0u);
        EXPECT_FALSE(ch.Busy);
    }
}

TEST_F(ReplyTest, Si4010FailuresReportBurnErrorsByBitSeven) {
    struct Case {
        const char* name;
        Command command;
        uint8_t status;
        const char* line;
    };
    const Case cases[] = {
        {"BlankBurn", ops::BlankCheckCommand, 0x81, "> Error=1:XDATA address overflow!"},
        {"BlankResult", ops::BlankCheckCommand, 2, "> Chip 1 : Chip no Response!"},
        {"ProgramBurn", ops::ProgramCommand, 0x90, "> Error=16:Wrong MTP file framing structure!"},
        {"ProgramResult", ops::ProgramCommand, 45, "> Chip 1 : Write EEP/OTP Error!"},
        {"AutoBlankEnds", ops::AutoCommand, 0, "> Current Chip is Blank!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        world.ReadyJob(240, 10, 2);
        c.command(world.ctx);
        Reply(c.status);
        EXPECT_EQ(world.log.lines.back(), c.line);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(world.Port(1).writes.size(), 1u);
        EXPECT_EQ(gauge.Colour(), c.status == 0 ? link::GaugeColour::Blue : link::GaugeColour::Red);
    }
}

TEST_F(ReplyTest, ProgramAndEraseSingleCommandsEndAfterTheirStep) {
    struct Case {
        const char* name;
        Command command;
        int replies;
        Lines lines;
    };
    const Case cases[] = {
        {"Program",
         ops::ProgramCommand,
         4,
         {"> Channel1 : Do Chip Data Verify......", "> Channel 1: Programming Success!"}},
        {"Erase",
         ops::EraseCommand,
         1,
         {"> Channel1 : Do Chip Erase......", "> Channel 1: Chip has been erased!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.command(world.ctx);
        for (int i = 0; i < c.replies; ++i) Reply(6);
        EXPECT_EQ(world.log.lines, c.lines);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(world.Port(1).writes.size(), static_cast<size_t>(c.replies));
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Blue);
    }
}

TEST_F(ReplyTest, GarbledRepliesEndTheOperation) {
    struct Case {
        const char* name;
        Bytes frame;
        const char* line;
    };
    Bytes corrupt = StatusReply(0);
    corrupt[0] = 0x95;  // the answer to the program block
    corrupt[8] = 0x01;  // the status changed after the checksum was made
    Bytes corruptFrame(2 * corrupt.size() + 7);
    corruptFrame.resize(link::EncodeLinkFrame(corrupt.data(), static_cast<uint16_t>(corrupt.size()),
                                              corruptFrame.data()));
    const Case cases[] = {
        {"BadEscape",
         {0xC0, 0x93, 0xDB, 0x01, 0x00, 0x13, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0},
         "> Chip 1 : Packet Data error"},
        {"TooShort", {0xC0, 0x01, 0x02, 0x03, 0xC0}, "> Chip 1 : Packet Data error"},
        {"WrongChecksum", corruptFrame, "> Chip 1 : Packet error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ops::ProgramCommand(world.ctx);
        ops::ReceiveData(world.ctx, ch, c.frame.data(), c.frame.size());
        EXPECT_EQ(world.log.lines.back(), c.line);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(gauge.Colour(), link::GaugeColour::Red);
        EXPECT_EQ(world.Port(1).writes.size(), 1u);
    }
}

TEST_F(ReplyTest, UnknownOperationOnlyClearsBusy) {
    for (uint8_t operation : {uint8_t{22}, uint8_t{26}, uint8_t{1}, uint8_t{200}}) {
        SCOPED_TRACE(static_cast<int>(operation));
        Fresh();
        ch.Busy = true;
        ch.Operation = operation;
        ch.OutstandingCommand = 0x93;  // as a control request left it
        gauge.SetProgress(37);
        world.DeliverAsIs(1, Answering({0x93, 0, 0, 0x13, 0, 0, 0, 0}, StatusReply(0)));
        EXPECT_FALSE(ch.Busy);
        EXPECT_TRUE(world.log.lines.empty());
        EXPECT_TRUE(world.Port(1).writes.empty());
        EXPECT_EQ(gauge.Progress(), 37);
    }
}

// Positions that reach the end of the image are cut there, never written or read beyond.
TEST_F(ReplyTest, BlocksAtTheEndOfTheImageStayInsideIt) {
    const Bytes readRequest = {0x9B, 0, 0, 0x13, 0, 0, 0, 0};
    ch.Operation = 13;
    ch.Busy = true;
    ch.OutstandingCommand = 0x9B;  // as the read request left it
    ch.BlockIndex = 1022;
    ch.BlockLimit = 2000;
    world.ctx.Job.FlashSizeKB = 2000;
    world.DeliverAsIs(1, Answering(readRequest, ReplyPacket(Bytes(4096, 0x77))));
    EXPECT_TRUE(std::all_of(world.ctx.Image.end() - 2048, world.ctx.Image.end(),
                            [](uint8_t b) { return b == 0x77; }));
    EXPECT_EQ(world.ctx.Image[1022 * 1024 - 1], ImageByte(1022 * 1024 - 1));

    ch.Operation = 9;
    ch.Busy = true;
    ch.OutstandingCommand = 0x9B;
    ch.BlockIndex = 1023;
    world.DeliverAsIs(1, Answering(readRequest, ReplyPacket(Bytes(4096, 0x77))));
    EXPECT_TRUE(world.boxes.verifyQuestions.empty());
    EXPECT_TRUE(ch.Busy) << "the in-image part matched, the transfer goes on";
}

}  // namespace
}  // namespace kelvor::testing::engine

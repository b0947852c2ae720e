#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_support.h"
#include "operations/Commands.h"

namespace kelvor::testing::engine {
namespace {

using Command = void (*)(ops::AppContext&);

struct Named {
    const char* name;
    Command run;
};
const Named kDownload{"Download", ops::DownloadCommand};
const Named kBlank{"BlankCheck", ops::BlankCheckCommand};
const Named kErase{"Erase", ops::EraseCommand};
const Named kProgram{"Program", ops::ProgramCommand};
const Named kVerify{"Verify", ops::VerifyCommand};
const Named kAuto{"Auto", ops::AutoCommand};
const Named kRead{"Read", ops::ReadChipMemoryCommand};

constexpr const char* kConnect = "Please connect device!";
constexpr const char* kNotSupported = "Command not Supported!";
constexpr const char* kSelectChip = "Please Select Chip First!";
constexpr const char* kLoadFile = "Please Load Object File！";

struct RefusalCase {
    Named command;
    bool found;  // FoundDeviceCount 1 and channel 1 connected
    uint8_t family;
    bool chip;
    bool image;
    const char* box;  // nullptr: the command starts
};

const RefusalCase kRefusals[] = {
    // No programmer: every channel command says so first, whatever else is missing.
    {kDownload, false, 0, false, false, kConnect},
    {kBlank, false, 224, false, false, kConnect},
    {kErase, false, 224, true, true, kConnect},
    {kProgram, false, 0, false, false, kConnect},
    {kVerify, false, 0, false, false, kConnect},
    {kAuto, false, 0, false, false, kConnect},
    // The CPT check comes before the chip check; family 0 before any choice passes it.
    {kBlank, true, 224, false, false, kNotSupported},
    {kErase, true, 224, true, true, kNotSupported},
    {kBlank, true, 0, false, false, kSelectChip},
    {kErase, true, 0, false, false, kSelectChip},
    // The chip before the image.
    {kDownload, true, 0x10, false, false, kSelectChip},
    {kProgram, true, 0x10, false, false, kSelectChip},
    {kVerify, true, 0x10, false, false, kSelectChip},
    {kAuto, true, 0x10, false, false, kSelectChip},
    {kDownload, true, 0x10, true, false, kLoadFile},
    {kProgram, true, 0x10, true, false, kLoadFile},
    {kVerify, true, 0x10, true, false, kLoadFile},
    {kAuto, true, 224, true, false, kLoadFile},
    // Blank check, Erase and Read need no image.
    {kBlank, true, 0x10, true, false, nullptr},
    {kErase, true, 0x10, true, false, nullptr},
    {kRead, true, 0x10, true, false, nullptr},
    // Read checks the chip first and the connection second.
    {kRead, false, 0x10, false, false, kSelectChip},
    {kRead, false, 0x10, true, false, kConnect},
};

TEST(CommandChecksTest, RefusalsInOrderChangeNothing) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(std::string(c.command.name) + " family " + std::to_string(c.family) +
                     (c.found ? " found" : "") + (c.chip ? " chip" : "") +
                     (c.image ? " image" : ""));
        EngineWorld world;
        world.ctx.Job.FamilyCode = c.family;
        world.ctx.Job.ChipSelected = c.chip;
        world.ctx.Job.ImageLoaded = c.image;
        world.ctx.Job.PowerOnTime = 99;  // collecting the options would make it 10
        if (c.found) world.Connect(1);
        c.command.run(world.ctx);
        if (c.box == nullptr) {
            EXPECT_TRUE(world.boxes.infos.empty());
            EXPECT_EQ(world.Port(1).writes.size(), 1u);
            EXPECT_EQ(world.ctx.Job.PowerOnTime, 10);
            continue;
        }
        ASSERT_EQ(world.boxes.infos.size(), 1u);
        EXPECT_EQ(world.boxes.infos[0], c.box);
        EXPECT_TRUE(world.log.lines.empty());
        EXPECT_TRUE(world.Port(1).writes.empty());
        EXPECT_FALSE(world.Ch(1).Busy);
        EXPECT_EQ(world.ctx.Job.PowerOnTime, 99);
        EXPECT_EQ(world.options.reads, 0);
    }
}

struct StartCase {
    Named command;
    uint8_t family;
    uint8_t operation;
    bool autoAfter;  // AutoMode was true before the command
    const char* line;
    int32_t gaugeMaximum;
    uint8_t requestCommand;
    uint16_t requestParameter;
    size_t requestLength;
    uint16_t ticks;
};

// The flash size is 16 KB (1 KB for the CPT family).
const StartCase kStarts[] = {
    {kDownload, 0x10, 0, false, "> Channel1 : Download Data......", 16, 0x53, 0, 1034, 300},
    {kDownload, 224, 0, false, "> Channel1 : Download Data......", 1, 0x53, 0, 1034, 300},
    {kDownload, 240, 0, false, "> Channel1 : Download Data......", 16, 0x53, 0, 1034, 300},
    {kBlank, 0x10, 5, false, "> Channel1 : Do Chip Blank Checking......", 1000, 0x93, 5, 74, 1000},
    {kBlank, 240, 5, false, "> Channel1 : Do Chip Blank Checking......", 1000, 0x93, 5, 282, 1000},
    {kErase, 0xF8, 3, false, "> Channel1 : Do Chip Erase......", 1000, 0x93, 3, 74, 1000},
    {kErase, 240, 3, false, "> Channel1 : Do Chip Erase......", 1000, 0x93, 5, 282, 1000},
    {kProgram, 0x10, 7, false, "> Channel1 : Do Chip Data Verify......", 16, 0x95, 0, 4170, 300},
    {kProgram, 240, 7, false, "> Channel1 : Do Chip Data Verify......", 16, 0x95, 0, 5146, 1000},
    {kProgram, 224, 7, false, "> Channel1 : Do Chip Data Verify......", 100, 0x95, 0, 1098, 1000},
    {kVerify, 0x00, 9, false, "> Channel1 : Do Data Verify......", 1000, 0x93, 0x53, 74, 1000},
    {kVerify, 224, 9, false, "> Channel1 : Do Data Verify......", 1000, 0x9B, 0, 74, 1000},
    {kAuto, 0x47, 5, true, "> Channel1 : Start Auto-Programming......", 1000, 0x93, 5, 74, 1000},
    {kAuto, 240, 5, true, "> Channel1 : Start Auto-Programming......", 1000, 0x93, 5, 74, 1000},
    {kAuto, 224, 7, true, "> Channel1 : Start Auto-Programming......", 100, 0x95, 0, 1098, 1000},
    {kRead, 0x10, 13, false, "> Read Chip Main Flash......", 16, 0x9B, 0, 74, 1000},
};

TEST(CommandStartTest, EachCommandStartsItsOperation) {
    for (const StartCase& c : kStarts) {
        SCOPED_TRACE(std::string(c.command.name) + " family " + std::to_string(c.family));
        EngineWorld world;
        world.ReadyJob(c.family, c.family == 224 ? 1 : 16);
        world.Connect(1);
        world.Ch(1).AutoMode = true;
        world.Ch(1).Operation = 99;
        c.command.run(world.ctx);
        const auto& ch = world.Ch(1);
        EXPECT_TRUE(ch.Busy);
        EXPECT_EQ(ch.Operation, c.operation);
        EXPECT_EQ(ch.AutoMode, c.autoAfter);
        ASSERT_EQ(world.log.lines.size(), 1u);
        EXPECT_EQ(world.log.lines[0], c.line);
        EXPECT_EQ(world.Gauge(1).Maximum(), c.gaugeMaximum);
        EXPECT_EQ(world.Gauge(1).Colour(), link::GaugeColour::Blue);
        EXPECT_EQ(world.shell.frontCalls, 1);
        EXPECT_EQ(ch.TimeoutTicks, c.ticks);
        ASSERT_EQ(world.Port(1).writes.size(), 1u);
        const Bytes request = world.LastRequest(1);
        ASSERT_EQ(request.size(), c.requestLength);
        EXPECT_EQ(request[0], c.requestCommand);
        EXPECT_EQ(Le16(&request[1]), c.requestParameter);
    }
}

// Only the Auto command leaves a channel in Auto mode: a download or a read after an Auto
// run is recorded as what it is, and never counts a part.
TEST(CommandStartTest, AutoModeSetOnlyByAuto) {
    const Named commands[] = {kDownload, kBlank, kErase, kProgram, kVerify, kAuto, kRead};
    const bool kept[] = {false, false, false, false, false, true, false};
    for (size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].name);
        EngineWorld world;
        world.ReadyJob(0x10, 16);
        world.Connect(1);
        world.Ch(1).AutoMode = true;
        commands[i].run(world.ctx);
        EXPECT_EQ(world.Ch(1).AutoMode, kept[i]);
    }
}

TEST(CommandLoopTest, StartsIdleConnectedSlotsUpToTheFoundCount) {
    struct Case {
        const char* name;
        uint8_t found;
        std::array<bool, 4> connected;
        std::array<bool, 4> busy;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AllFour",
         4,
         {true, true, true, true},
         {false, false, false, false},
         {"> Channel1 : Do Chip Erase......", "> Channel2 : Do Chip Erase......",
          "> Channel3 : Do Chip Erase......", "> Channel4 : Do Chip Erase......"}},
        {"SkipsBusyAndUnconnected",
         4,
         {true, true, false, true},
         {false, true, false, false},
         {"> Channel1 : Do Chip Erase......", "> Channel4 : Do Chip Erase......"}},
        {"OnlyUpToFoundCount",
         2,
         {true, true, true, true},
         {false, false, false, false},
         {"> Channel1 : Do Chip Erase......", "> Channel2 : Do Chip Erase......"}},
        // The count of identify replies may pass the number of channels.
        {"CountBeyondChannels",
         255,
         {true, false, false, true},
         {false, false, false, false},
         {"> Channel1 : Do Chip Erase......", "> Channel4 : Do Chip Erase......"}},
        {"NoneIdle", 1, {false, true, true, true}, {false, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        world.ReadyJob(0x10, 16);
        world.ctx.Job.PowerOnTime = 99;
        world.ctx.FoundDeviceCount = c.found;
        for (uint8_t i = 0; i < 4; ++i) {
            world.ctx.Channels[i].Connected = c.connected[i];
            world.ctx.Channels[i].Busy = c.busy[i];
        }
        ops::EraseCommand(world.ctx);
        EXPECT_EQ(world.log.lines, c.lines);
        for (uint8_t i = 0; i < 4; ++i) {
            const bool started = std::find(c.lines.begin(), c.lines.end(),
                                           "> Channel" + std::to_string(i + 1) +
                                               " : Do Chip Erase......") != c.lines.end();
            EXPECT_EQ(world.ports[i].writes.size(), started ? 1u : 0u) << "channel " << i + 1;
            if (started) {
                EXPECT_EQ(world.ctx.Channels[i].Operation, 3);
            }
        }
        // The options are collected even when no channel starts.
        EXPECT_EQ(world.ctx.Job.PowerOnTime, 10);
    }
}

TEST(CommandOptionsTest, InvalidOptionTextStopsTheCommand) {
    const Named commands[] = {kDownload, kBlank, kErase, kProgram, kVerify, kAuto, kRead};
    for (const Named& command : commands) {
        SCOPED_TRACE(command.name);
        EngineWorld world;
        world.ReadyJob(0x10, 16);
        world.Connect(1);
        world.options.state.GainEdit = "0xZZ";
        command.run(world.ctx);
        EXPECT_EQ(world.boxes.errors.size(), 1u);
        EXPECT_TRUE(world.Port(1).writes.empty());
        EXPECT_FALSE(world.Ch(1).Busy);
        EXPECT_TRUE(world.log.lines.empty());
    }
}

TEST(CommandOptionsTest, ProgramWritesTheOnlineSerialBeforeTheFirstBlock) {
    struct Case {
        const char* name;
        bool sn, online;
        Command command;
        bool written;
    };
    const Case cases[] = {
        {"ProgramBoth", true, true, ops::ProgramCommand, true},
        {"ProgramSnOnly", true, false, ops::ProgramCommand, false},
        {"AutoBoth", true, true, ops::AutoCommand, false},
        {"DownloadBoth", true, true, ops::DownloadCommand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        world.ReadyJob(0x10, 16);
        world.Connect(1);
        world.options.state.CheckBoxSN = c.sn;
        world.options.state.ChkBoxPCSN = c.online;
        world.options.state.SNEdit = "0x11223344";
        world.options.state.AddrEdit = "0x00000104";
        c.command(world.ctx);
        const uint8_t expected[4] = {0x44, 0x33, 0x22, 0x11};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(world.ctx.Image[0x104 + i], c.written ? expected[i] : 0) << i;
        }
        if (c.command == ops::ProgramCommand) {
            // The first program block already carries the serial number.
            const Bytes block = world.LastRequest(1);
            ASSERT_EQ(block.size(), 4170u);
            EXPECT_EQ(block[72 + 0x104], c.written ? 0x44 : 0);
        }
    }
}

TEST(CommandOptionsTest, SecondProgramPressStartsNothingButCollectsAgain) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.Connect(1);
    world.options.state.CheckBoxSN = true;
    world.options.state.ChkBoxPCSN = true;
    world.options.state.SNEdit = "7";
    world.options.state.AddrEdit = "16";
    ops::ProgramCommand(world.ctx);
    world.options.state.SNEdit = "9";
    ops::ProgramCommand(world.ctx);
    EXPECT_EQ(world.Port(1).writes.size(), 1u);
    EXPECT_EQ(world.ctx.Job.SNValue, 9u);
    EXPECT_EQ(world.ctx.Image[16], 9) << "the second press wrote its serial number too";
    size_t starts = 0;
    for (const auto& line : world.log.lines) starts += line.find("Channel1 :") != std::string::npos;
    EXPECT_EQ(starts, 1u);
}

TEST(ReadCommandTest, BusyChannelIgnoresTheCommandSilently) {
    EngineWorld world;
    world.ReadyJob(0x10, 16);
    world.ctx.Job.ChipSelected = false;  // would be refused if it got that far
    world.Ch(1).Busy = true;
    ops::ReadChipMemoryCommand(world.ctx);
    EXPECT_TRUE(world.boxes.infos.empty());
    EXPECT_TRUE(world.Port(1).writes.empty());
    EXPECT_TRUE(world.log.lines.empty());
}

TEST(ReadCommandTest, WorksOnTheFirstBoundChannel) {
    struct Case {
        std::array<bool, 4> bound;
        link::ChannelIndex expected;
    };
    const Case cases[] = {{{true, true, false, false}, 1},
                          {{false, true, true, false}, 2},
                          {{false, false, false, false}, 1}};
    for (const Case& c : cases) {
        EngineWorld world;
        for (uint8_t i = 0; i < 4; ++i) {
            if (!c.bound[i]) world.ctx.Channels[i].Port = nullptr;
        }
        EXPECT_EQ(ops::ReadChannelIndex(world.ctx), c.expected);
    }
}

}  // namespace
}  // namespace kelvor::testing::engine

#include <gtest/gtest.h>

#include <string>

#include "engine_support.h"
#include "operations/ChannelStatus.h"

namespace kelvor::testing::engine {
namespace {

struct ResultCase {
    uint8_t code;
    const char* line;  // channel 1's line
    bool beep;
};

const ResultCase kResults[] = {
    {0, "> Chip 1 : Operation Success!", true},
    {6, "> Chip 1 : Operation Success!", true},
    {2, "> Chip 1 : Chip no Response!", false},
    {7, "> Chip 1 : Chip no Response!", false},
    {4, "> Chip 1 : Chip not erased!", false},
    {16, "> Chip 1 : Chip write protected!", false},
    {19, "> Chip 1 : Chip read protected!", false},
    {26, "> Chip 1 : Flash is locked!", false},
    {35, "> Chip 1 : Packet error!", false},
    {37, "> Chip 1 : Unknow Command!", false},
    {42, "> Chip 1 : Packet Data error", false},
    {44, "> Chip 1 : Flash Memory Error!", false},
    {45, "> Chip 1 : Write EEP/OTP Error!", false},
    {49, "> Chip 1 : Data verify error!", false},
    {52, "> Chip 1 : Check sum error!", false},
    {54, "> Chip 1 : Chip unmatched!", false},
    {56, "> Chip 1 : Manufacturer unmatched!", false},
    {64, "> Chip 1 : Command Time Out!", false},
    {69, "> Chip 1 : Command error!", false},
    {71, "> Chip 1 : Write S/N Error!", false},
    {79, "> Chip 1 : Write Option Byte Error!", false},
    {81, "> Chip 1 : Flash Out of chip space!", false},
    {85, "> Chip 1 : Address out of chip!", false},
    {96, "> Chip 1 : Initialize interface error!", false},
    {224, "> Chip 1 : Communication error!", false},
    {230, "> Chip 1 : Receive Time Out!", false},
    {1, "> Chip 1 : Operation Error: 01", false},
    {99, "> Chip 1 : Operation Error: 099", false},
    {21, "> Chip 1 : Operation Error: 021", false},
    {255, "> Chip 1 : Operation Error: 0255", false},
};

TEST(ReportResultTest, EveryCodeHasItsLineAndOnlySuccessBeeps) {
    for (const ResultCase& c : kResults) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EngineWorld world;
        ops::ReportResult(world.ctx, world.Ch(1), c.code);
        ASSERT_EQ(world.log.lines.size(), 1u);
        EXPECT_EQ(world.log.lines[0], c.line);
        EXPECT_EQ(world.shell.beeps, c.beep ? 1 : 0);
    }
}

TEST(ReportResultTest, EveryByteValueGivesAChipLine) {
    EngineWorld world;
    for (int code = 0; code < 256; ++code) {
        ops::ReportResult(world.ctx, world.Ch(4), static_cast<uint8_t>(code));
    }
    ASSERT_EQ(world.log.lines.size(), 256u);
    for (const std::string& line : world.log.lines) EXPECT_EQ(line.rfind("> Chip 4 : ", 0), 0u);
    EXPECT_EQ(world.shell.beeps, 2);
}

TEST(ReportResultTest, ChannelNumberAppearsInPrefixAndResultLine) {
    struct Case {
        link::ChannelIndex channel;
        uint8_t code;
        const char* result;
        const char* prefixed;
    };
    const Case cases[] = {
        {1, 52, "> Chip 1 : Check sum error!", "> Channel 1: Download Success!"},
        {2, 52, "> Chip 2 : Check sum error!", "> Channel 2: Download Success!"},
        {3, 52, "> Chip 3 : Check sum error!", "> Channel 3: Download Success!"},
        {4, 200, "> Chip 4 : Operation Error: 0200", "> Channel 4: Download Success!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.channel));
        EngineWorld world;
        ops::ReportResult(world.ctx, world.Ch(c.channel), c.code);
        ops::LogChannelLine(world.ctx, world.Ch(c.channel), "Download Success!");
        ASSERT_EQ(world.log.lines.size(), 2u);
        EXPECT_EQ(world.log.lines[0], c.result);
        EXPECT_EQ(world.log.lines[1], c.prefixed);
    }
}

TEST(StepLineTest, ChannelOneWritesWithoutItsPrefix) {
    const std::pair<link::ChannelIndex, const char*> cases[] = {
        {1, "> Current Chip is Blank!"},
        {2, "> Channel 2: Current Chip is Blank!"},
        {4, "> Channel 4: Current Chip is Blank!"},
    };
    for (const auto& [channel, line] : cases) {
        EngineWorld world;
        ops::LogStepLine(world.ctx, world.Ch(channel), "Current Chip is Blank!");
        ASSERT_EQ(world.log.lines.size(), 1u);
        EXPECT_EQ(world.log.lines[0], line);
    }
}

TEST(ReportBurnErrorTest, ShownNumberAndText) {
    struct Case {
        uint8_t code;
        const char* line;
    };
    const Case cases[] = {
        {129, "> Error=1:XDATA address overflow!"},
        {130, "> Error=2:Bit conflict, bit cannot be burnt!"},
        {131, "> Error=3:Exceeded burn threshold, bit burn failed!"},
        {132, "> Error=4:Burn attempted outside valid NVM address!"},
        {136, "> Error=8:User section of NVM is not empty!"},
        {137, "> Error=9:UserCRC value already burned!"},
        {138, "> Error=10:Calculated UserCRC over User section of NVM not as expected!"},
        {139, "> Error=11:Calculated UserCRC does not match UserCRC stored in NVM!"},
        {143, "> Error=15:MTP write failed!"},
        {144, "> Error=16:Wrong MTP file framing structure!"},
        {240, "> Error=240:Burn has not started to run!"},
        {253, "> Error=253:Burn started and is still running!"},
        {200, "> Error=72:Burn failed!"},
        {201, "> Error=201:Burn failed!"},
        {128, "> Error=0:Burn failed!"},
        {133, "> Error=5:Burn failed!"},
        {255, "> Error=255:Burn failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // The line is the same on every channel.
        for (link::ChannelIndex channel = 1; channel <= 4; ++channel) {
            EngineWorld world;
            ops::ReportBurnError(world.ctx, world.Ch(channel), c.code);
            ASSERT_EQ(world.log.lines.size(), 1u);
            EXPECT_EQ(world.log.lines[0], c.line);
            EXPECT_EQ(world.shell.beeps, 0);
        }
    }
}

TEST(FormatLineTest, NeverWritesBeyondTheGivenCapacity) {
    struct Case {
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {{1, ""}, {6, "> Chi"}, {12, "> Chip 1 : "}};
    for (const Case& c : cases) {
        char buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        const size_t n = ops::FormatResultLine(1, 99, buffer, c.capacity);
        EXPECT_EQ(std::string(buffer, n), c.expected);
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(buffer[c.capacity], 'Z');
        const size_t m = ops::FormatBurnErrorLine(130, buffer, c.capacity);
        EXPECT_LT(m, c.capacity);
        EXPECT_EQ(buffer[c.capacity], 'Z');
    }
}

TEST(StartChannelTest, ArmsTheChannelInOrder) {
    struct Case {
        uint16_t maximum;
        int32_t previousMaximum;
        int32_t progress;  // after StartChannel
    };
    // Progress 5 is clamped by the previous range, then by the new maximum.
    const Case cases[] = {{1000, 100, 5}, {1, 100, 1}, {64, 3, 3}, {500, 1000, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        EngineWorld world;
        auto& ch = world.Ch(1);
        world.ctx.Job.FlashSizeKB = 32;
        world.Gauge(1).SetMaximum(c.previousMaximum);
        world.Gauge(1).SetColour(link::GaugeColour::Red);
        ch.TransferStarted = true;
        ch.BlockIndex = 44;
        ch.RxCount = 9;
        ch.TimeoutTicks = 3;
        ops::StartChannel(world.ctx, ch, c.maximum);
        EXPECT_FALSE(ch.TransferStarted);
        EXPECT_EQ(ch.BlockIndex, 0);
        EXPECT_EQ(ch.RxCount, 0);
        EXPECT_EQ(ch.TimeoutTicks, 1000);
        EXPECT_TRUE(ch.Busy);
        EXPECT_EQ(ch.BlockLimit, 32);
        EXPECT_EQ(world.Gauge(1).Maximum(), c.maximum);
        EXPECT_EQ(world.Gauge(1).Progress(), c.progress);
        EXPECT_EQ(world.Gauge(1).Colour(), link::GaugeColour::Blue);
        EXPECT_EQ(world.shell.frontCalls, 1);
    }
}

TEST(FinishChannelTest, FullBarRedOnlyWhenFailed) {
    struct Case {
        uint8_t failed;
        link::GaugeColour colour;
    };
    const Case cases[] = {{0, link::GaugeColour::Blue},
                          {1, link::GaugeColour::Red},
                          {49, link::GaugeColour::Red},
                          {255, link::GaugeColour::Red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failed));
        EngineWorld world;
        auto& ch = world.Ch(2);
        ops::StartChannel(world.ctx, ch, 1000);
        ops::FinishChannel(world.ctx, ch, c.failed);
        EXPECT_FALSE(ch.Busy);
        EXPECT_EQ(ch.TimeoutTicks, 0);
        EXPECT_EQ(world.Gauge(2).Progress(), 1000);
        EXPECT_EQ(world.Gauge(2).Colour(), c.colour);
        EXPECT_TRUE(world.log.lines.empty());
    }
}

TEST(ChannelStatusTest, UnboundGaugeAndWindowAreTolerated) {
    ops::AppContext ctx;  // no log, no shell, no gauges
    auto& ch = ctx.Channel(3);
    ops::StartChannel(ctx, ch, 100);
    ops::ReportResult(ctx, ch, 0);
    ops::FailChannel(ctx, ch, 49);
    EXPECT_FALSE(ch.Busy);
    EXPECT_EQ(ch.TimeoutTicks, 0);
}

}  // namespace
}  // namespace kelvor::testing::engine

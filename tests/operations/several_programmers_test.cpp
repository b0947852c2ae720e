// Several programmers in one command: each gets its own share of the serial numbers, and
// the numbers of a run never repeat.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_support.h"
#include "job/JobOptions.h"
#include "link/Requests.h"
#include "link/SettingsBlock.h"
#include "link/SettingsScramble.h"
#include "operations/Commands.h"
#include "operations/SerialPlan.h"

namespace kelvor::testing {
namespace {

using engine::Bytes;
using engine::EngineWorld;

uint32_t Get16(const Bytes& p, size_t at) {
    return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8;
}
uint32_t Get32(const Bytes& p, size_t at) {
    return Get16(p, at) | Get16(p, at + 2) << 16;
}

// The settings request with its payload unscrambled.
Bytes Plain(Bytes p) {
    const uint8_t a = link::SettingsMaskA(0);
    const uint8_t b = link::SettingsMaskB();
    for (size_t i = 0; i < link::kSettingsPayloadSize / 2; ++i) {
        p[link::kSettingsTagOffset + 2 * i] ^= a;
        p[link::kSettingsTagOffset + 2 * i + 1] ^= b;
    }
    return p;
}

void ReadyWithSerial(EngineWorld& world, int programmers, const char* start, const char* gain) {
    world.ReadyJob(0x10, 16);
    for (int k = 1; k <= programmers; ++k) world.Connect(static_cast<link::ChannelIndex>(k));
    world.options.state.CheckBoxSN = true;
    world.options.state.SNEdit = start;
    world.options.state.GainEdit = gain;
    world.options.state.AddrEdit = "0x100";
    job::CheckBoxSNClick(world.ctx);  // the operator ticks the box
}

struct ShareCase {
    const char* name;
    int programmers;
    std::vector<uint32_t> starts;
    uint32_t gain;
    bool line;
};

class DownloadSerialShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(DownloadSerialShare, EachProgrammerGetsItsStartAndTheSharedGain) {
    const ShareCase& c = GetParam();
    EngineWorld world;
    ReadyWithSerial(world, c.programmers, "1000", "3");
    ops::DownloadCommand(world.ctx);
    for (int k = 1; k <= c.programmers; ++k) {
        SCOPED_TRACE(k);
        const auto index = static_cast<link::ChannelIndex>(k);
        const Bytes request = world.LastRequest(index);
        ASSERT_EQ(request.size(), link::kSettingsRequestSize);
        const Bytes plain = Plain(request);
        const size_t sn = link::kSettingsSerialOffset;
        EXPECT_NE(plain[sn], 0);
        EXPECT_EQ(Get16(plain, sn + 2), c.gain);
        EXPECT_EQ(Get32(plain, sn + 4), 0x100u);
        EXPECT_EQ(Get32(plain, sn + 8), c.starts[static_cast<size_t>(k - 1)]);
        // The copy of the payload carries the same numbers.
        const size_t copy = link::kSettingsCopyOffset - link::kSettingsTagOffset;
        EXPECT_EQ(Get32(plain, copy + sn + 8), c.starts[static_cast<size_t>(k - 1)]);
    }
    size_t lines = 0;
    for (const std::string& line : world.log.lines) {
        lines += line.find("programmers share the S/N") != std::string::npos;
    }
    EXPECT_EQ(lines, c.line ? 1u : 0u);
    // The job keeps the operator's numbers.
    EXPECT_EQ(world.ctx.Job.SNValue, 1000u);
    EXPECT_EQ(world.ctx.Job.SNGain, 3u);
}

INSTANTIATE_TEST_SUITE_P(Counts, DownloadSerialShare,
                         ::testing::Values(ShareCase{"one", 1, {1000}, 3, false},
                                           ShareCase{"two", 2, {1000, 1003}, 6, true},
                                           ShareCase{
                                               "four", 4, {1000, 1003, 1006, 1009}, 12, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(DownloadSerialShare, FourProgrammersNeverMakeTheSameNumber) {
    EngineWorld world;
    ReadyWithSerial(world, 4, "0xFFFFFFF0", "7");
    ops::DownloadCommand(world.ctx);
    // What the four programmers make, each counting by itself from what it was sent, and
    // what one programmer alone would have made.
    std::set<uint32_t> made;
    for (link::ChannelIndex k = 1; k <= 4; ++k) {
        const Bytes plain = Plain(world.LastRequest(k));
        const uint32_t gain = Get16(plain, link::kSettingsSerialOffset + 2);
        uint32_t value = Get32(plain, link::kSettingsSerialOffset + 8);
        for (int part = 0; part < 50; ++part, value += gain) {
            EXPECT_TRUE(made.insert(value).second) << "programmer " << int(k) << " part " << part;
        }
    }
    std::set<uint32_t> alone;
    uint32_t value = 0xFFFFFFF0u;
    for (int part = 0; part < 200; ++part, value += 7) alone.insert(value);
    EXPECT_EQ(made, alone);
}

TEST(DownloadSerialShare, AGainThatDoesNotFitSixteenBitsIsRefused) {
    EngineWorld world;
    ReadyWithSerial(world, 4, "1", "20000");
    ops::DownloadCommand(world.ctx);
    ASSERT_EQ(world.boxes.infos.size(), 1u);
    EXPECT_EQ(world.boxes.infos[0],
              "The S/N gain 20000 for 4 programmers makes a step of 80000, more than 65535. "
              "Lower the S/N gain or connect fewer programmers.");
    for (link::ChannelIndex k = 1; k <= 4; ++k) {
        EXPECT_TRUE(world.Port(k).writes.empty()) << int(k);
        EXPECT_FALSE(world.Ch(k).Busy) << int(k);
    }
    EXPECT_TRUE(world.log.lines.empty());
    // Without the S/N group the gain does not matter.
    world.options.state.CheckBoxSN = false;
    job::CheckBoxSNClick(world.ctx);
    ops::DownloadCommand(world.ctx);
    EXPECT_EQ(world.boxes.infos.size(), 1u);
    EXPECT_TRUE(world.Ch(4).Busy);
}

TEST(OnlineSerialPerProgrammer, EachProgramBlockCarriesItsChannelsNumber) {
    EngineWorld world;
    ReadyWithSerial(world, 4, "0x11223344", "5");
    world.options.state.ChkBoxPCSN = true;
    // Channel 3 is still busy with something else: it takes no number, and the others do
    // not leave a gap for it.
    world.Ch(3).Busy = true;
    ops::ProgramCommand(world.ctx);
    // The image holds the first programmer's number.
    EXPECT_EQ(world.ctx.Image[0x100], 0x44);
    const std::vector<std::pair<link::ChannelIndex, uint32_t>> expected = {
        {1, 0x11223344u}, {2, 0x11223349u}, {4, 0x1122334Eu}};
    for (const auto& [k, serial] : expected) {
        SCOPED_TRACE(int(k));
        const Bytes block = world.LastRequest(k);
        ASSERT_EQ(block.size(), link::kFlashBlockRequestSize);
        EXPECT_EQ(Get32(block, 72 + 0x100), serial);
        // The rest of the block is the image's.
        EXPECT_EQ(block[72 + 0xFF], world.ctx.Image[0xFF]);
        EXPECT_EQ(block[72 + 0x104], world.ctx.Image[0x104]);
        EXPECT_TRUE(world.Ch(k).OnlineSerialSet);
        EXPECT_EQ(link::ChannelImageByte(world.ctx, world.Ch(k), 0x101),
                  static_cast<uint8_t>(serial >> 8));
    }
    EXPECT_TRUE(world.Port(3).writes.empty());
    // A command without on-line serial numbers programs the image as it is.
    world.Ch(1).Busy = false;
    ops::EraseCommand(world.ctx);
    EXPECT_FALSE(world.Ch(1).OnlineSerialSet);
    EXPECT_EQ(link::ChannelImageByte(world.ctx, world.Ch(1), 0x100), world.ctx.Image[0x100]);
}

// A run of bytes as a channel programs them is the same as those bytes one by one: the
// channel's number wherever the run covers part of it, 0xFF past the image.
TEST(OnlineSerialPerProgrammer, ARunOfImageBytesMatchesTheBytesOneByOne) {
    EngineWorld world;
    ReadyWithSerial(world, 2, "0x11223344", "5");
    world.options.state.ChkBoxPCSN = true;
    ops::ProgramCommand(world.ctx);
    ASSERT_TRUE(world.Ch(2).OnlineSerialSet);
    world.ctx.Image[job::kImageSize - 1] = 0x5A;
    const uint64_t firsts[] = {0xF0, 0xFD, 0x100, 0x102, 0x103, job::kImageSize - 9};
    for (const uint64_t first : firsts) {
        for (link::ChannelIndex k : {link::ChannelIndex{1}, link::ChannelIndex{2}}) {
            std::array<uint8_t, 16> run{};
            link::ChannelImageBytes(world.ctx, world.Ch(k), first, run.data(), run.size());
            for (size_t i = 0; i < run.size(); ++i) {
                EXPECT_EQ(run[i], link::ChannelImageByte(world.ctx, world.Ch(k),
                                                         static_cast<uint32_t>(first + i)))
                    << "channel " << int(k) << " from " << first << " byte " << i;
            }
        }
    }
    EXPECT_NE(link::ChannelImageByte(world.ctx, world.Ch(1), 0x100),
              link::ChannelImageByte(world.ctx, world.Ch(2), 0x100));
}

}  // namespace
}  // namespace kelvor::testing

// Hang-up with two programmers listed: each channel opened its port through Find Device,
// and a hang-up closes that channel only and takes its own entry off the list.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/ChannelEvents.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

struct TwoPortWorld : LinkWorld {
    TwoPortWorld() {
        ctx.Channel(2).Port = &second;
        ports.entries = {"SIM1", "SIM2"};
        ports.text = "SIM2";
        Open(1, "SIM1");
        Open(2, "SIM2");
    }
    void Open(link::ChannelIndex channel, const std::string& name) {
        ctx.SelectedPortName = name;
        link::BitBtnFindDevClick(ctx, channel, [](uint32_t) {});
        ctx.Channel(channel).Connected = true;
    }
    FakeSerialPort& PortOf(link::ChannelIndex channel) { return channel == 1 ? port : second; }
    FakeSerialPort second;
};

struct TwoPortCase {
    const char* name;
    std::vector<link::ChannelIndex> hangups;
    std::vector<std::string> entriesAfter;
    std::string textAfter;
};

class ChannelHangupTwoPorts : public ::testing::TestWithParam<TwoPortCase> {};

TEST_P(ChannelHangupTwoPorts, OnlyTheChannelAndItsOwnEntryGo) {
    const TwoPortCase& c = GetParam();
    auto w = std::make_unique<TwoPortWorld>();
    ASSERT_EQ(w->port.openedName, "SIM1");
    ASSERT_EQ(w->second.openedName, "SIM2");
    for (link::ChannelIndex channel : c.hangups) ops::RequestHangup(w->ctx, channel);
    for (const link::ChannelIndex channel : {link::ChannelIndex{1}, link::ChannelIndex{2}}) {
        const bool hungUp =
            std::find(c.hangups.begin(), c.hangups.end(), channel) != c.hangups.end();
        EXPECT_EQ(w->PortOf(channel).open, !hungUp) << "channel " << int{channel};
        EXPECT_EQ(w->ctx.Channel(channel).Connected, !hungUp) << "channel " << int{channel};
    }
    EXPECT_EQ(w->ports.entries, c.entriesAfter);
    EXPECT_EQ(w->ports.text, c.textAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelHangupTwoPorts,
    ::testing::Values(TwoPortCase{"first_channel", {1}, {"SIM2"}, "SIM2"},
                      TwoPortCase{"second_channel", {2}, {"SIM1"}, "SIM2"},
                      TwoPortCase{"both", {2, 1}, {}, "Please Connect Device......"},
                      // A second hang-up event of the same open takes nothing more.
                      TwoPortCase{"same_channel_twice", {2, 2}, {"SIM1"}, "SIM2"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(ChannelHangupTwoPorts, FreshListForgetsTheNameSoALaterHangupTakesNothing) {
    auto w = std::make_unique<TwoPortWorld>();
    ScriptedPorts ports;
    ports.candidates = {"SIM1", "SIM2"};
    ops::BitBtnFreshClick(w->ctx, 1, ports);
    ASSERT_EQ(w->ports.entries, (std::vector<std::string>{"SIM1", "SIM2"}));
    // Channel 1's port was closed by the fresh list; a late hang-up of it keeps the list.
    ops::RequestHangup(w->ctx, 1);
    EXPECT_EQ(w->ports.entries, (std::vector<std::string>{"SIM1", "SIM2"}));
}

}  // namespace
}  // namespace kelvor::testing

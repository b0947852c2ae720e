// The port list of the channels: hang-up, listing the openable ports, Fresh List and the
// choice of a port.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/ChannelSession.h"
#include "operations/ChannelEvents.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

// --- Hang-up ----------------------------------------------------------------------------------

struct HangupCase {
    const char* name;
    std::vector<std::string> entries;
    std::string text;
    std::vector<std::string> entriesAfter;
    std::string textAfter;
    std::string own;  // the entry the channel's port was opened by
};

class ChannelHangup : public ::testing::TestWithParam<HangupCase> {};

TEST_P(ChannelHangup, ClosesDisconnectsAndDropsItsOwnEntry) {
    const HangupCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    w->ports.entries = c.entries;
    w->ports.text = c.text;
    w->port.open = true;
    ch.PortName = c.own;
    ch.Connected = true;
    ch.Busy = true;
    ch.Operation = 7;
    ch.TimeoutTicks = 123;
    ch.Identity = "Kelvor840GPX V4.0";
    w->shell.infoPanel = "Kelvor840GPX V4.0";
    ops::RequestHangup(w->ctx, 1);
    EXPECT_FALSE(w->port.open);
    EXPECT_FALSE(ch.Connected);
    // A running operation ends at once, with its own line, rather than by its time-out.
    EXPECT_FALSE(ch.Busy);
    EXPECT_EQ(ch.TimeoutTicks, 0);
    ASSERT_EQ(w->log.lines.size(), 1u);
    EXPECT_EQ(w->log.lines[0], "> Programmer on channel 1 unplugged (" + c.own + ")!");
    EXPECT_EQ(w->shell.infoPanel, "Device = ??????");
    EXPECT_EQ(w->ports.entries, c.entriesAfter);
    EXPECT_EQ(w->ports.text, c.textAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelHangup,
    ::testing::Values(
        HangupCase{"last_entry", {"SIM1"}, "SIM1", {}, "Please Connect Device......", "SIM1"},
        // Only the channel's own entry goes, wherever it stands.
        HangupCase{"second_of_two", {"COM3", "COM5"}, "COM5", {"COM3"}, "COM5", "COM5"},
        HangupCase{"first_of_two", {"COM3", "COM5"}, "COM5", {"COM5"}, "COM5", "COM3"},
        HangupCase{"own_not_listed", {"COM3"}, "COM3", {"COM3"}, "COM3", "COM9"},
        HangupCase{"empty_list",
                   {},
                   "Please Connect Device.......",
                   {},
                   "Please Connect Device......",
                   "SIM1"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, HangupOfUnboundChannelOnlyTouchesTheList) {
    w->ports.entries = {"COM3"};
    w->ctx.Channel(3).Connected = true;
    w->ctx.Channel(3).PortName = "COM3";
    ops::RequestHangup(w->ctx, 3);
    EXPECT_FALSE(w->ctx.Channel(3).Connected);
    EXPECT_TRUE(w->ports.entries.empty());
    EXPECT_EQ(w->ports.text, "Please Connect Device......");
}

// --- Port list --------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::vector<std::string> candidates;
    std::set<std::string> held;
    std::vector<std::string> entries;
    std::string text;
};

class ChannelPortList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChannelPortList, ListsOpenablePortsSortedAndShowsTheLast) {
    const ListCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    ScriptedPorts ports;
    ports.candidates = c.candidates;
    ports.held = c.held;
    ops::ListProgrammerPorts(w->ctx, ports);
    EXPECT_EQ(ports.probed, c.candidates);
    EXPECT_EQ(w->ports.entries, c.entries);
    EXPECT_EQ(w->ports.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelPortList,
    ::testing::Values(
        ListCase{"none", {}, {}, {}, "Please Connect Device......."},
        ListCase{"all_held", {"COM3"}, {"COM3"}, {}, "Please Connect Device......."},
        ListCase{"one", {"COM5"}, {}, {"COM5"}, "COM5"},
        // Sorted as text: COM9 comes after COM10.
        ListCase{"alphabetical", {"COM9", "COM10", "COM2"}, {}, {"COM10", "COM2", "COM9"}, "COM9"},
        ListCase{"held_one_skipped", {"COM3", "COM4"}, {"COM4"}, {"COM3"}, "COM3"},
        ListCase{"simulated_paths",
                 {"/run/k/SIM2", "/run/k/SIM1"},
                 {},
                 {"/run/k/SIM1", "/run/k/SIM2"},
                 "/run/k/SIM2"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, FreshListClosesOwnPortSoItIsListedAgain) {
    ScriptedPorts ports;
    ports.candidates = {"COM3", "COM7"};
    ports.held = {"COM3"};
    ports.ownPorts = {&w->port};
    w->ports.entries = {"OLD1", "OLD2"};
    w->port.open = true;
    w->port.openedName = "COM7";
    ch1().Connected = true;
    ch1().Busy = true;
    ch1().TimeoutTicks = 55;
    w->ctx.SelectedPortName = "OLD2";

    ops::BitBtnFreshClick(w->ctx, 1, ports);

    EXPECT_FALSE(w->port.open);
    EXPECT_FALSE(ch1().Connected);
    EXPECT_FALSE(ch1().Busy);
    EXPECT_EQ(ch1().TimeoutTicks, 55);
    EXPECT_EQ(w->ports.entries, std::vector<std::string>{"COM7"});
    EXPECT_EQ(w->ports.text, "COM7");
    EXPECT_EQ(w->ctx.SelectedPortName, "COM7");
    EXPECT_TRUE(w->port.writes.empty());
    EXPECT_TRUE(w->log.lines.empty());
}

TEST_F(ChannelFixture, FreshListWithNothingAttachedSelectsThePrompt) {
    ScriptedPorts ports;
    w->ports.entries = {"COM3"};
    ops::BitBtnFreshClick(w->ctx, 1, ports);
    EXPECT_TRUE(w->ports.entries.empty());
    EXPECT_EQ(w->ctx.SelectedPortName, "Please Connect Device.......");
}

struct ChoiceCase {
    const char* name;
    int index;
    std::string selected;
};

class ChannelPortChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChannelPortChoice, ChangesOnlyTheSelectedName) {
    const ChoiceCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    w->ports.entries = {"COM3", "COM5"};
    w->ctx.SelectedPortName = "COM5";
    w->port.open = true;
    w->ctx.Channel(1).Connected = true;
    ops::ComboBoxCOMChange(w->ctx, c.index);
    EXPECT_EQ(w->ctx.SelectedPortName, c.selected);
    EXPECT_TRUE(w->port.open);
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelPortChoice,
                         ::testing::Values(ChoiceCase{"first", 0, "COM3"},
                                           ChoiceCase{"second", 1, "COM5"},
                                           ChoiceCase{"none_selected", -1, "COM5"},
                                           ChoiceCase{"beyond_list", 2, "COM5"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace kelvor::testing

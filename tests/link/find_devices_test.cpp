#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/ChannelEvents.h"
#include "operations/OperationTimer.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

const Bytes kIdentifyRequest = {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void NoWait(uint32_t) {}

// A port whose open fails for one name: the port of that name is busy elsewhere.
class BusyNamePort : public FakeSerialPort {
  public:
    bool Open(const std::string& name, std::string* error) override {
        if (name != busyName) return FakeSerialPort::Open(name, error);
        openedName = name;
        if (error != nullptr) *error = "busy";
        return false;
    }
    std::string busyName;
};

// Four bound channels and a list of ports; each port name stands for one programmer.
struct FourWorld : LinkWorld {
    FourWorld() {
        for (link::ChannelIndex i = 2; i <= link::kChannelCount; ++i) {
            ctx.Channel(i).Port = &more[i - 2];
        }
    }
    FakeSerialPort& PortOf(link::ChannelIndex i) { return i == 1 ? port : more[i - 2]; }
    // The channel that has the named port open, 0 when none has.
    link::ChannelIndex ChannelHolding(const std::string& name) {
        for (link::ChannelIndex i = 1; i <= link::kChannelCount; ++i) {
            if (PortOf(i).open && PortOf(i).openedName == name) return i;
        }
        return 0;
    }
    void Answer(const std::string& name, const std::string& identity) {
        const link::ChannelIndex i = ChannelHolding(name);
        ASSERT_NE(i, 0) << name << " is not open";
        Receive(i, IdentifyFrame(identity));
    }
    void RunOutIdentifyWait() {
        for (int t = 0; t < link::kIdentifyTimeoutTicks; ++t) ops::OperationTimerTick(ctx);
    }
    std::vector<std::string> ConnectedNames() {
        std::vector<std::string> names;
        for (const auto& ch : ctx.Channels) {
            if (ch.Connected) names.push_back(ch.PortName);
        }
        return names;
    }
    std::array<BusyNamePort, 3> more;
};

TEST(FindDevices, EveryAnsweringPortTakesTheNextChannelInListOrder) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B", "C"};
    link::FindDevices(w->ctx, NoWait);
    // One port at a time: only the first is open until it has answered.
    EXPECT_EQ(w->ChannelHolding("A"), 1);
    EXPECT_EQ(w->ChannelHolding("B"), 0);
    ASSERT_EQ(w->port.writes.size(), 1u);
    EXPECT_EQ(w->port.writes[0], kIdentifyRequest);

    w->Answer("A", "Kelvor840GPX V4.1");
    EXPECT_EQ(w->ChannelHolding("B"), 2);
    w->Answer("B", "Kelvor840GPX V4.2");
    EXPECT_EQ(w->ChannelHolding("C"), 3);
    w->Answer("C", "Kelvor840GPX V4.3");

    EXPECT_EQ(w->ctx.FoundDeviceCount, 3);
    EXPECT_EQ(w->ConnectedNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(w->ctx.Channel(4).Connected);
    EXPECT_FALSE(w->more[2].open);
    EXPECT_EQ(w->log.lines,
              (std::vector<std::string>{
                  "> Find Device............", "> Found Device 1: Kelvor840GPX V4.1!",
                  "> Found Device 2: Kelvor840GPX V4.2!", "> Found Device 3: Kelvor840GPX V4.3!"}));
    EXPECT_EQ(w->shell.infoPanel, "3 programmers: Kelvor840GPX V4.1");
    EXPECT_EQ(w->ctx.Search.Channel, 0);
}

TEST(FindDevices, OneProgrammerShowsItsIdentityAlone) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4.1");
    EXPECT_EQ(w->shell.infoPanel, "Kelvor840GPX V4.1");
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
}

// A port that stays silent, does not open or hangs up gives its channel to the next port,
// so the connected channels stay 1..FoundDeviceCount.
struct GapCase {
    const char* name;
    const char* fault;  // "silent", "open", "hangup"
};

class FindDevicesGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(FindDevicesGap, APortThatDoesNotAnswerLeavesNoHole) {
    const std::string fault = GetParam().fault;
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B", "C"};
    if (fault == "open") w->more[0].busyName = "B";
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4.1");
    if (fault == "silent") {
        ASSERT_EQ(w->ChannelHolding("B"), 2);
        w->RunOutIdentifyWait();
        EXPECT_EQ(w->log.lines.back(), "> Operation Time Out!");
    } else if (fault == "hangup") {
        ASSERT_EQ(w->ChannelHolding("B"), 2);
        ops::RequestHangup(w->ctx, 2);
    } else {
        EXPECT_EQ(w->boxes.errors, std::vector<std::string>{"Cannot open B: busy"});
    }
    // The third port is tried on channel 2.
    EXPECT_EQ(w->ChannelHolding("B"), 0);
    ASSERT_EQ(w->ChannelHolding("C"), 2);
    w->Answer("C", "Kelvor840GPX V4.3");
    EXPECT_EQ(w->ctx.FoundDeviceCount, 2);
    EXPECT_EQ(w->ConnectedNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(w->log.lines.back(), "> Found Device 2: Kelvor840GPX V4.3!");
    EXPECT_EQ(w->ctx.Search.Channel, 0);
}

// A connected programmer that goes away while the next port is being identified: the search
// goes on over every port of its list.
TEST(FindDevices, AHangupOnAConnectedChannelSkipsNoPort) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B", "C", "D"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4.1");
    ASSERT_EQ(w->ChannelHolding("B"), 2);
    ops::RequestHangup(w->ctx, 1);  // A's cable is pulled
    w->Answer("B", "Kelvor840GPX V4.2");
    ASSERT_NE(w->ChannelHolding("C"), 0) << "the search skipped C";
    w->Answer("C", "Kelvor840GPX V4.3");
    ASSERT_NE(w->ChannelHolding("D"), 0) << "the search skipped D";
    w->Answer("D", "Kelvor840GPX V4.4");
    std::vector<std::string> names = w->ConnectedNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "D"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, FindDevicesGap,
                         ::testing::Values(GapCase{"silent", "silent"}, GapCase{"open", "open"},
                                           GapCase{"hangup", "hangup"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(FindDevices, NoMoreProgrammersThanChannels) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B", "C", "D", "E"};
    link::FindDevices(w->ctx, NoWait);
    for (const char* name : {"A", "B", "C", "D"}) w->Answer(name, "Kelvor840GPX V4");
    EXPECT_EQ(w->ctx.FoundDeviceCount, 4);
    EXPECT_EQ(w->ChannelHolding("E"), 0);
    EXPECT_EQ(w->ctx.Search.Channel, 0);
}

TEST(FindDevices, TheLastSilentPortStaysOpenAsASingleFindLeavesIt) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4");
    w->RunOutIdentifyWait();
    EXPECT_EQ(w->ChannelHolding("B"), 2);
    // A late answer still connects it, on the next channel.
    w->Answer("B", "Kelvor840GPX V4");
    EXPECT_EQ(w->ctx.FoundDeviceCount, 2);
    EXPECT_TRUE(w->ctx.Channel(2).Connected);
}

TEST(FindDevices, ClosesEveryChannelFirstAndFindsAgain) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4");
    w->Answer("B", "Kelvor840GPX V4");
    w->ctx.Channel(2).Busy = true;
    w->ports.entries = {"B"};
    link::FindDevices(w->ctx, NoWait);
    EXPECT_EQ(w->ctx.FoundDeviceCount, 0);
    EXPECT_FALSE(w->ctx.Channel(2).Connected);
    EXPECT_FALSE(w->ctx.Channel(2).Busy);
    EXPECT_FALSE(w->more[0].open);
    // B is now the first port, so channel 1 takes it.
    EXPECT_EQ(w->ChannelHolding("B"), 1);
    w->Answer("B", "Kelvor840GPX V4");
    EXPECT_EQ(w->ConnectedNames(), std::vector<std::string>{"B"});
}

TEST(FindDevices, FreshListClosesEveryChannelAndEndsTheSearch) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4");
    ScriptedPorts listed;
    listed.candidates = {"A", "B"};
    ops::BitBtnFreshClick(w->ctx, listed);
    for (link::ChannelIndex i = 1; i <= link::kChannelCount; ++i) {
        EXPECT_FALSE(w->PortOf(i).open) << int(i);
        EXPECT_FALSE(w->ctx.Channel(i).Connected) << int(i);
    }
    EXPECT_EQ(w->ctx.Search.Channel, 0);
    EXPECT_EQ(w->ports.entries, (std::vector<std::string>{"A", "B"}));
}

TEST(FindDevices, EmptyListDoesNothing) {
    auto w = std::make_unique<FourWorld>();
    w->ctx.Channel(1).Connected = true;
    w->ctx.FoundDeviceCount = 1;
    link::FindDevices(w->ctx, NoWait);
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_TRUE(w->log.lines.empty());
}

// --- The live list ------------------------------------------------------------------------

TEST(RefreshProgrammerPorts, KeepsTheConnectedPortsAndTheSelection) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B"};
    link::FindDevices(w->ctx, NoWait);
    w->Answer("A", "Kelvor840GPX V4");
    w->Answer("B", "Kelvor840GPX V4");
    w->ctx.SelectedPortName = "B";
    w->ports.text = "B";

    // A third programmer is plugged in; A and B are held by this program, so a probe of them
    // would fail.
    ScriptedPorts listed;
    listed.candidates = {"A", "B", "C"};
    listed.ownPorts = {&w->port, &w->more[0]};
    ops::RefreshProgrammerPorts(w->ctx, listed);
    EXPECT_EQ(w->ports.entries, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(w->ports.text, "B");
    EXPECT_EQ(w->ctx.SelectedPortName, "B");
    EXPECT_EQ(listed.probed, std::vector<std::string>{"C"});
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
    EXPECT_TRUE(w->ctx.Channel(2).Connected);
    EXPECT_TRUE(w->port.open);
    EXPECT_EQ(w->port.writes.size(), 1u);  // nothing more was sent

    // C leaves again, and the selected B is unplugged too (its hang-up has not come yet).
    listed.candidates = {"A"};
    ops::RefreshProgrammerPorts(w->ctx, listed);
    EXPECT_EQ(w->ports.entries, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(w->ctx.Channel(2).Connected);
}

TEST(RefreshProgrammerPorts, ASelectionThatLeftGivesWayToTheLastEntry) {
    auto w = std::make_unique<FourWorld>();
    w->ctx.SelectedPortName = "X";
    ScriptedPorts listed;
    listed.candidates = {"A", "C"};
    ops::RefreshProgrammerPorts(w->ctx, listed);
    EXPECT_EQ(w->ports.text, "C");
    EXPECT_EQ(w->ctx.SelectedPortName, "C");
    listed.candidates = {};
    ops::RefreshProgrammerPorts(w->ctx, listed);
    EXPECT_TRUE(w->ports.entries.empty());
    EXPECT_EQ(w->ports.text, "Please Connect Device.......");
}

}  // namespace
}  // namespace kelvor::testing

namespace kelvor::testing {
namespace {

TEST(FindDevicesTimer, OnlyCountdownsATickCountsDownKeepItBusy) {
    auto w = std::make_unique<FourWorld>();
    // A stray partial frame armed idle channel 3, which no tick counts down.
    w->ctx.Channel(3).TimeoutTicks = 1000;
    EXPECT_FALSE(ops::TickHasWork(w->ctx));
    w->ctx.Search.Channel = 3;
    EXPECT_TRUE(ops::TickHasWork(w->ctx));
    w->ctx.Search.Channel = 0;
    w->ctx.Channel(1).TimeoutTicks = 1;
    EXPECT_TRUE(ops::TickHasWork(w->ctx));
    w->ctx.Channel(1).TimeoutTicks = 0;
    w->ctx.Channel(4).Busy = true;
    EXPECT_TRUE(ops::TickHasWork(w->ctx));
}

// Find Device on given channels at once: every port has its request before any answer, a
// port that does not open leaves the others alone, and each wait is taken once, only where
// a device needs it.
std::vector<uint32_t> recordedWaits;
void RecordWait(uint32_t milliseconds) {
    recordedWaits.push_back(milliseconds);
}

TEST(FindDevicesOn, AsksEveryPortAtOnceAndWaitsOnce) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B", "C", "D"};
    w->more[1].busyName = "C";  // channel 3's port is held elsewhere
    const link::ChannelIndex channels[] = {1, 2, 3, 4};
    const std::string names[] = {"A", "B", "C", "D"};
    recordedWaits.clear();
    link::FindDevicesOn(w->ctx, channels, names, 4, RecordWait);
    // Nothing was open before: only the settling after opening, once for all.
    EXPECT_EQ(recordedWaits, (std::vector<uint32_t>{10}));
    for (const int i : {1, 2, 4}) {
        const auto& port = w->PortOf(static_cast<link::ChannelIndex>(i));
        ASSERT_EQ(port.writes.size(), 1u) << "channel " << i;
        EXPECT_EQ(port.writes[0], kIdentifyRequest);
    }
    EXPECT_EQ(w->ChannelHolding("C"), 0);
    EXPECT_EQ(w->ctx.Channel(3).TimeoutTicks, 0);  // nothing awaited where nothing was sent
    // The answers, in any order, connect their own channels.
    w->Answer("D", "Kelvor840GPX V4.4");
    w->Answer("A", "Kelvor840GPX V4.1");
    w->Answer("B", "Kelvor840GPX V4.2");
    EXPECT_EQ(w->ConnectedNames(), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(w->ctx.Channel(4).Identity, "Kelvor840GPX V4.4");

    // Asked again: the ports that were open are closed first, with the wait that follows.
    recordedWaits.clear();
    link::FindDevicesOn(w->ctx, channels, names, 4, RecordWait);
    EXPECT_EQ(recordedWaits, (std::vector<uint32_t>{5, 10}));
}

TEST(FindDevicesOn, PseudoTerminalsNeedNoSettling) {
    auto w = std::make_unique<FourWorld>();
    w->ports.entries = {"A", "B"};
    w->port.settles = false;
    w->more[0].settles = false;
    const link::ChannelIndex channels[] = {1, 2};
    const std::string names[] = {"A", "B"};
    recordedWaits.clear();
    link::FindDevicesOn(w->ctx, channels, names, 2, RecordWait);
    EXPECT_TRUE(recordedWaits.empty());
    EXPECT_EQ(w->PortOf(2).writes.size(), 1u);
}

}  // namespace
}  // namespace kelvor::testing

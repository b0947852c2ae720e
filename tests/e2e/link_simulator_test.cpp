// Port discovery, Find Device and hang-up against the simulated programmer over a real
// pseudo-terminal.

#include <memory>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "platform/PortDiscovery.h"
#include "platform/QtSerialPort.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"

namespace kelvor::testing {
namespace {

constexpr int kPatienceMs = 5000;  // an upper bound for an event to arrive, not a measure

void NoWait(uint32_t) {}

// The application's link side: the logic with the window faked, channel 1 bound to the
// Qt serial component, whose events go where the window sends them.
struct LinkApp {
    LinkApp() {
        ctx = std::make_unique<ops::AppContext>();
        ctx->Log = &log;
        ctx->Boxes = &boxes;
        ctx->Ports = &list;
        ctx->Shell = &shell;
        ctx->Channel(1).Port = &port;
        port.OnReceive = [this](const uint8_t* bytes, size_t count) {
            ops::ReceiveData(*ctx, 1, bytes, count);
        };
        port.OnHangup = [this] { ops::RequestHangup(*ctx, 1); };
    }
    void ListAndFind() {
        ops::ListProgrammerPorts(*ctx, discovery);
        ctx->SelectedPortName = list.Text();
        link::BitBtnFindDevClick(*ctx, 1, NoWait);
    }
    [[nodiscard]] link::ChannelSession& Ch1() { return ctx->Channel(1); }

    std::unique_ptr<ops::AppContext> ctx;
    FakeLog log;
    FakeDialogs boxes;
    FakePortList list;
    FakeShell shell;
    platform::PortDiscovery discovery;
    platform::QtSerialPort port;
};

struct SimIdentityCase {
    const char* name;
    std::vector<std::string> args;
    bool connected;
    std::string identity;  // shown when connected
    bool v4;
    bool answers = true;  // whether any reply comes at all
};

class LinkSimulatorIdentify : public ::testing::TestWithParam<SimIdentityCase> {};

TEST_P(LinkSimulatorIdentify, FindDeviceIdentifiesOnlyTheExpectedModel) {
    const SimIdentityCase& c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.Start("SIM1", c.args));
    LinkApp app;
    app.ctx->ProgrammerV4 = !c.v4;

    app.ListAndFind();
    EXPECT_EQ(app.list.entries, std::vector<std::string>{sim.PortPath()});
    EXPECT_EQ(app.ctx->SelectedPortName, sim.PortPath());
    ASSERT_TRUE(app.port.IsOpen());
    EXPECT_TRUE(app.shell.timerEnabled);

    if (c.connected) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.Ch1().Connected; }, kPatienceMs));
        EXPECT_EQ(app.log.lines,
                  (std::vector<std::string>{"> Find Device............",
                                            "> Found Device 1: " + c.identity + "!"}));
        EXPECT_EQ(app.shell.infoPanel, c.identity);
        EXPECT_EQ(app.ctx->FoundDeviceCount, 1);
        EXPECT_EQ(app.ctx->ProgrammerV4, c.v4);
    } else {
        // A reply that arrives re-arms the countdown to 1000; a silent one leaves 300.
        (void)QTest::qWaitFor([&] { return app.Ch1().TimeoutTicks == 1000; }, 500);
        EXPECT_EQ(app.Ch1().TimeoutTicks, c.answers ? 1000 : 300);
        EXPECT_FALSE(app.Ch1().Connected);
        EXPECT_EQ(app.log.lines, std::vector<std::string>{"> Find Device............"});
        EXPECT_EQ(app.ctx->FoundDeviceCount, 0);
        EXPECT_EQ(app.shell.infoPanel, "Device = ??????");
        EXPECT_EQ(app.ctx->ProgrammerV4, !c.v4);
    }
    EXPECT_TRUE(app.boxes.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSimulatorIdentify,
    ::testing::Values(
        SimIdentityCase{"default_identity", {}, true, "Kelvor840GPX V4.0", true},
        SimIdentityCase{
            "version_3", {"--identity", "Kelvor840GPX V3.2"}, true, "Kelvor840GPX V3.2", false},
        SimIdentityCase{"long_identity",
                        {"--identity", "Kelvor840GPX V4.1 build 2024 serial 000123"},
                        true,
                        "Kelvor840GPX V4.1 build 2024 serial 000123",
                        true},
        SimIdentityCase{"other_model", {"--identity", "Kelvor830GPX V4.0"}, false, "", true},
        SimIdentityCase{"silent", {"--silent"}, false, "", true, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(LinkSimulator, ListedOnlyWhileItRunsAndFree) {
    SimProcess sim;
    LinkApp app;
    ops::ListProgrammerPorts(*app.ctx, app.discovery);
    EXPECT_TRUE(app.list.entries.empty());
    EXPECT_EQ(app.list.text, "Please Connect Device.......");

    ASSERT_TRUE(sim.Start("SIM1"));
    app.ListAndFind();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.Ch1().Connected; }, kPatienceMs));

    // Held by channel 1, the port is not offered to a listing of its own.
    app.list.ClearEntries();
    ops::ListProgrammerPorts(*app.ctx, app.discovery);
    EXPECT_TRUE(app.list.entries.empty());

    // Fresh List lets go of it first, so it comes back; a new Find Device identifies again.
    ops::BitBtnFreshClick(*app.ctx, 1, app.discovery);
    EXPECT_FALSE(app.port.IsOpen());
    EXPECT_FALSE(app.Ch1().Connected);
    EXPECT_EQ(app.list.entries, std::vector<std::string>{sim.PortPath()});
    link::BitBtnFindDevClick(*app.ctx, 1);  // with the real short waits
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.Ch1().Connected; }, kPatienceMs));
    EXPECT_EQ(app.ctx->FoundDeviceCount, 1);
}

TEST(LinkSimulator, KillingItRaisesTheHangupAndRemovesTheEntry) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start("SIM1"));
    LinkApp app;
    app.ListAndFind();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.Ch1().Connected; }, kPatienceMs));

    sim.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.Ch1().Connected; }, kPatienceMs));
    EXPECT_FALSE(app.port.IsOpen());
    EXPECT_TRUE(app.list.entries.empty());
    EXPECT_EQ(app.list.text, "Please Connect Device......");

    // The simulator took its announcement with it.
    app.list.ClearEntries();
    ops::ListProgrammerPorts(*app.ctx, app.discovery);
    EXPECT_TRUE(app.list.entries.empty());

    // Find Device on the vanished port shows the component's text and sends nothing.
    app.list.AddEntry(sim.PortPath());
    app.ctx->SelectedPortName = sim.PortPath();
    link::BitBtnFindDevClick(*app.ctx, 1, NoWait);
    EXPECT_FALSE(app.port.IsOpen());
    EXPECT_EQ(app.boxes.errors.size(), 1u);
}

}  // namespace
}  // namespace kelvor::testing

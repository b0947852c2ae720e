#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

const Bytes kIdentifyRequest = {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// --- Identify replies -------------------------------------------------------------------------

struct ReplyCase {
    const char* name;
    Bytes frame;
    bool v4Before;
    bool connected;
    bool v4After;
    std::string panel;  // InfoPanel afterwards
};

std::string Long(size_t n) {
    std::string s = "Kelvor840GPX V4";
    s.resize(n, 'x');
    return s;
}

std::vector<ReplyCase> ReplyCases() {
    const std::string unknown = "Device = ??????";
    Bytes badChecksum = IdentifyPacket("Kelvor840GPX V4.1");
    badChecksum[badChecksum.size() - 1] ^= 0xFF;
    Bytes controlInside = IdentifyPacket("Kelvor840GPX V3.0\x02 V4", 22);
    return {
        {"version_4", IdentifyFrame("Kelvor840GPX V4.0"), false, true, true, "Kelvor840GPX V4.0"},
        {"version_3_clears", IdentifyFrame("Kelvor840GPX V3.2"), true, true, false,
         "Kelvor840GPX V3.2"},
        {"version_above_4", IdentifyFrame("Kelvor840GPX V5"), false, true, true, "Kelvor840GPX V5"},
        // Any code from '4' up counts, letters too.
        {"letter_after_v", IdentifyFrame("Kelvor840GPX VA"), false, true, true, "Kelvor840GPX VA"},
        {"no_v_clears", IdentifyFrame("Kelvor840GPX"), true, true, false, "Kelvor840GPX"},
        {"lower_v_does_not_count", IdentifyFrame("Kelvor840GPX v4.0"), true, true, false,
         "Kelvor840GPX v4.0"},
        // Only the first capital V is looked at.
        {"first_v_decides", IdentifyFrame("Kelvor840GPX V3 V4"), true, true, false,
         "Kelvor840GPX V3 V4"},
        {"v_at_the_end", IdentifyFrame("Kelvor840GPX V"), true, true, false, "Kelvor840GPX V"},
        {"text_to_first_control_byte", Frame(controlInside), true, true, false,
         "Kelvor840GPX V3.0"},
        {"checksum_not_examined", Frame(badChecksum), false, true, true, "Kelvor840GPX V4.1"},
        {"longest_text", IdentifyFrame(Long(256)), false, true, true, Long(255)},
        {"other_model", IdentifyFrame("Kelvor830GPX V4.0"), true, false, true, unknown},
        {"count_zero", Frame(IdentifyPacket("Kelvor840GPX V4.0", 0)), false, false, false, unknown},
        {"wrong_signature", Frame(IdentifyPacket("Kelvor840GPX V4.0", -1, {0xA3, 0xA5, 0x34})),
         false, false, false, unknown},
        {"short_frame", Frame(Bytes{0xA3, 0xA5, 0x35, 0x05}), false, false, false, unknown},
        {"bad_escape", Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xDB, 0x01, 0xC0}, false, false, false,
         unknown},
    };
}

class IdentifyReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(IdentifyReply, ConnectsCountsAndReportsOnlyAMatch) {
    const ReplyCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    w->ctx.ProgrammerV4 = c.v4Before;
    w->Receive(1, c.frame);
    const link::ChannelSession& ch = w->ctx.Channel(1);
    EXPECT_EQ(ch.Connected, c.connected);
    EXPECT_EQ(w->ctx.FoundDeviceCount, c.connected ? 1 : 0);
    EXPECT_EQ(w->ctx.ProgrammerV4, c.v4After);
    EXPECT_EQ(w->shell.infoPanel, c.panel);
    if (c.connected) {
        EXPECT_EQ(w->log.lines, std::vector<std::string>{"> Found Device 1: " + c.panel + "!"});
    } else {
        EXPECT_TRUE(w->log.lines.empty());
    }
    EXPECT_EQ(ch.RxCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentifyReply, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(IdentifyCount, EachIdentifiedChannelCountsWithItsOwnNumber) {
    auto w = std::make_unique<LinkWorld>();
    const Bytes frame = IdentifyFrame("Kelvor840GPX V4.0");
    w->Receive(1, frame);
    w->Receive(2, frame);
    EXPECT_EQ(w->ctx.FoundDeviceCount, 2);
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
    EXPECT_TRUE(w->ctx.Channel(2).Connected);
    EXPECT_EQ(w->log.lines, (std::vector<std::string>{"> Found Device 1: Kelvor840GPX V4.0!",
                                                      "> Found Device 2: Kelvor840GPX V4.0!"}));
}

TEST(IdentifyCount, TwoRepliesBeforeConnectingCountTwice) {
    auto w = std::make_unique<LinkWorld>();
    const Bytes frame = IdentifyFrame("Kelvor840GPX V4.0");
    w->Receive(1, frame);
    // Something cleared Connected in between (a hang-up, say) without a new Find Device.
    w->ctx.Channel(1).Connected = false;
    w->Receive(1, frame);
    EXPECT_EQ(w->ctx.FoundDeviceCount, 2);
    EXPECT_EQ(w->log.lines.size(), 2u);
}

TEST(IdentifyCount, StopsAtItsTopInsteadOfWrapping) {
    auto w = std::make_unique<LinkWorld>();
    w->ctx.FoundDeviceCount = 0xFF;
    w->Receive(1, IdentifyFrame("Kelvor840GPX V4.0"));
    EXPECT_EQ(w->ctx.FoundDeviceCount, 0xFF);
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
}

// --- Find Device ------------------------------------------------------------------------------

std::vector<std::string>* gEvents = nullptr;

void RecordWait(uint32_t ms) {
    if (gEvents != nullptr) gEvents->push_back("wait " + std::to_string(ms));
}

// Records its calls in the shared event list, in order with the waits.
class EventPort : public FakeSerialPort {
  public:
    bool Open(const std::string& name, std::string* error) override {
        events->push_back("open " + name);
        const bool ok = FakeSerialPort::Open(name, error);
        if (ok && vanishesOnOpen) open = false;
        return ok;
    }
    void Close() override {
        events->push_back("close");
        FakeSerialPort::Close();
    }
    bool Write(const uint8_t* bytes, size_t count) override {
        events->push_back("write " + std::to_string(count));
        return FakeSerialPort::Write(bytes, count);
    }
    std::vector<std::string>* events = nullptr;
    bool vanishesOnOpen = false;
};

struct FindCase {
    const char* name;
    std::vector<std::string> entries;
    bool bound;
    bool openBefore;
    std::string openError;  // "-" opens; empty fails without a text
    bool vanishes;
    std::vector<std::string> events;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    bool timerEnabled;
    uint16_t ticks;
    uint8_t found;  // FoundDeviceCount afterwards (3 before)
};

std::vector<FindCase> FindCases() {
    const std::string find = "> Find Device............";
    const std::string none = "> No device, Please connecting..!";
    return {
        {"empty_list_does_nothing", {}, true, true, "-", false, {}, {}, {}, false, 77, 3},
        {"closes_and_reopens",
         {"SIM1"},
         true,
         true,
         "-",
         false,
         {"close", "wait 5", "open SIM1", "wait 10", "write 10"},
         {find},
         {},
         true,
         300,
         0},
        {"closed_port_is_not_closed_again",
         {"SIM1"},
         true,
         false,
         "-",
         false,
         {"wait 5", "open SIM1", "wait 10", "write 10"},
         {find},
         {},
         true,
         300,
         0},
        {"open_fails_shows_component_text",
         {"SIM1"},
         true,
         false,
         "Permission error while locking the device",
         false,
         {"wait 5", "open SIM1"},
         {find},
         {"Cannot open SIM1: Permission error while locking the device"},
         false,
         0,
         0},
        {"open_fails_without_text",
         {"SIM1"},
         true,
         false,
         "",
         false,
         {"wait 5", "open SIM1"},
         {find},
         {"Cannot open SIM1."},
         false,
         0,
         0},
        {"port_gone_after_open",
         {"SIM1"},
         true,
         false,
         "-",
         true,
         {"wait 5", "open SIM1", "wait 10"},
         {find, none},
         {},
         false,
         300,
         0},
        {"unbound_channel",
         {"SIM1"},
         false,
         false,
         "-",
         false,
         {"wait 5", "wait 10"},
         {find, none},
         {},
         false,
         300,
         0},
    };
}

class IdentifyFindDevice : public ::testing::TestWithParam<FindCase> {};

TEST_P(IdentifyFindDevice, OpensThePortAndSendsTheRequest) {
    const FindCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    std::vector<std::string> events;
    gEvents = &events;
    EventPort port;
    port.events = &events;
    port.open = c.openBefore;
    port.vanishesOnOpen = c.vanishes;
    if (c.openError != "-") port.openError = c.openError.empty() ? "" : c.openError;
    link::ChannelSession& ch = w->ctx.Channel(1);
    ch.Port = c.bound ? &port : nullptr;
    ch.Connected = true;
    ch.Busy = true;
    ch.TimeoutTicks = 77;
    w->ports.entries = c.entries;
    w->ctx.SelectedPortName = "SIM1";
    w->ctx.FoundDeviceCount = 3;
    w->shell.timerEnabled = false;

    // An open that fails without a text needs a port that reports failure silently.
    class SilentFailPort : public EventPort {
      public:
        bool Open(const std::string& name, std::string*) override {
            events->push_back("open " + name);
            return false;
        }
    } silent;
    silent.events = &events;
    if (c.bound && c.openError.empty()) ch.Port = &silent;

    link::BitBtnFindDevClick(w->ctx, 1, RecordWait);
    gEvents = nullptr;

    EXPECT_EQ(events, c.events);
    EXPECT_EQ(w->log.lines, c.log);
    EXPECT_EQ(w->boxes.errors, c.errors);
    EXPECT_EQ(w->shell.timerEnabled, c.timerEnabled);
    EXPECT_EQ(ch.TimeoutTicks, c.ticks);
    EXPECT_EQ(w->ctx.FoundDeviceCount, c.found);
    if (!c.entries.empty()) {
        EXPECT_FALSE(ch.Connected);
        EXPECT_FALSE(ch.Busy);
    } else {
        EXPECT_TRUE(ch.Connected);
        EXPECT_TRUE(ch.Busy);
    }
    if (!port.writes.empty()) {
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], kIdentifyRequest);
        EXPECT_EQ(port.openedName, "SIM1");
        EXPECT_TRUE(
            std::equal(kIdentifyRequest.begin(), kIdentifyRequest.end(), ch.TxFrame.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentifyFindDevice, ::testing::ValuesIn(FindCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(IdentifyFindDeviceChannel, WorksOnTheChannelItIsGivenOnly) {
    auto w = std::make_unique<LinkWorld>();
    FakeSerialPort second;
    w->ctx.Channel(2).Port = &second;
    w->ports.entries = {"SIM2"};
    w->ctx.SelectedPortName = "SIM2";
    w->port.open = true;
    w->ctx.Channel(1).Connected = true;
    w->ctx.Channel(1).TimeoutTicks = 9;

    link::BitBtnFindDevClick(w->ctx, 2, RecordWait);

    EXPECT_TRUE(second.open);
    EXPECT_EQ(second.openedName, "SIM2");
    ASSERT_EQ(second.writes.size(), 1u);
    EXPECT_EQ(second.writes[0], kIdentifyRequest);
    EXPECT_EQ(w->ctx.Channel(2).TimeoutTicks, 300);
    // Channel 1 keeps its state.
    EXPECT_TRUE(w->port.open);
    EXPECT_TRUE(w->port.writes.empty());
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
    EXPECT_EQ(w->ctx.Channel(1).TimeoutTicks, 9);
}

TEST(IdentifyFindDeviceChannel, ChannelOutsideTheRangeDoesNothing) {
    auto w = std::make_unique<LinkWorld>();
    w->ports.entries = {"SIM1"};
    w->ctx.FoundDeviceCount = 2;
    for (link::ChannelIndex bad : {link::ChannelIndex{0}, link::ChannelIndex{5}}) {
        link::BitBtnFindDevClick(w->ctx, bad, RecordWait);
    }
    EXPECT_EQ(w->ctx.FoundDeviceCount, 2);
    EXPECT_TRUE(w->log.lines.empty());
}

TEST(IdentifyFindDeviceChannel, FindThenReplyConnectsTheProgrammer) {
    auto w = std::make_unique<LinkWorld>();
    w->ports.entries = {"SIM1"};
    w->ctx.SelectedPortName = "SIM1";
    link::BitBtnFindDevClick(w->ctx, 1, RecordWait);
    w->Receive(1, IdentifyFrame("Kelvor840GPX V4.0"));
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_EQ(w->log.lines, (std::vector<std::string>{"> Find Device............",
                                                      "> Found Device 1: Kelvor840GPX V4.0!"}));
}

}  // namespace
}  // namespace kelvor::testing

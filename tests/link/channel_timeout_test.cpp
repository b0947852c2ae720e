// The channel receive path: how every event re-arms the time-out, a connected channel that
// does not identify again, and channel numbers that reach only their own session.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/ChannelSession.h"
#include "link/LinkFrame.h"
#include "operations/ChannelEvents.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

const std::string kIdentity = "Kelvor840GPX V4.0";
const Bytes kFrame = IdentifyFrame(kIdentity);  // no byte of it needs escaping
const size_t kClose = kFrame.size() - 6;        // position of the closing delimiter

// --- Receive path: the time-out -------------------------------------------------------------

struct TimeoutCase {
    const char* name;
    uint16_t before;
    bool connected;
    Bytes event;
    uint16_t after;
};

std::vector<TimeoutCase> TimeoutCases() {
    const Bytes other = Frame(IdentifyPacket("Other840GPX"));
    return {
        {"partial_from_zero", 0, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_one", 1, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_identify", 300, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_top", 65535, false, Part(kFrame, 0, 4), 1000},
        {"noise", 999, false, Bytes{0x01}, 1000},
        {"ignored_identity", 300, false, other, 1000},
        // A programmer that identified itself is idle: nothing is awaited any more.
        {"matching_identity_disarms", 300, false, kFrame, 0},
    };
}

class ChannelTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(ChannelTimeout, EveryEventRearms) {
    const TimeoutCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    w->ctx.Channel(1).TimeoutTicks = c.before;
    w->ctx.Channel(1).Connected = c.connected;
    w->Receive(1, c.event);
    EXPECT_EQ(w->ctx.Channel(1).TimeoutTicks, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelTimeout, ::testing::ValuesIn(TimeoutCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, ConnectedChannelDoesNotIdentifyAgain) {
    ch1().Connected = true;
    w->ctx.FoundDeviceCount = 1;
    w->Receive(1, kFrame);
    // The reply went to the dispatcher: the identification is not counted or shown again.
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_EQ(w->shell.infoPanel, "Device = ??????");
    for (const std::string& line : w->log.lines)
        EXPECT_EQ(line.find("Found Device"), std::string::npos);
    EXPECT_EQ(ch1().RxCount, 0);
}

// --- Channel numbers --------------------------------------------------------------------------

struct IndexCase {
    link::ChannelIndex channel;
    int session;  // 0-based record that must receive the bytes; -1 for none
};

class ChannelIndexing : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ChannelIndexing, BytesReachOnlyTheirOwnSession) {
    const IndexCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    const Bytes noise = {1, 2, 3};
    w->Receive(c.channel, noise);
    ops::RequestHangup(w->ctx, c.channel);  // must not touch another channel either
    for (int i = 0; i < link::kChannelCount; ++i) {
        const link::ChannelSession& s = w->ctx.Channels[static_cast<size_t>(i)];
        EXPECT_EQ(s.RxCount, i == c.session ? 3 : 0) << "session " << i;
        EXPECT_EQ(s.TimeoutTicks, i == c.session ? 1000 : 0) << "session " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelIndexing,
                         ::testing::Values(IndexCase{0, -1}, IndexCase{1, 0}, IndexCase{2, 1},
                                           IndexCase{4, 3}, IndexCase{5, -1}, IndexCase{255, -1}));

}  // namespace
}  // namespace kelvor::testing

// The channel send step: a packet framed into TxFrame and written to the bound port.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/ChannelSession.h"
#include "link/LinkFrame.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

// --- Send step --------------------------------------------------------------------------------

struct SendCase {
    const char* name;
    Bytes packet;
    uint16_t n;  // bytes of the packet to send
    bool bound;
    bool open;
    Bytes wire;  // what reaches the port; empty: nothing
    uint16_t result;
};

std::vector<SendCase> SendCases() {
    const Bytes p = {0x21, 0xC0, 0x00, 0x13, 0xDB, 0x05};
    const Bytes framed = {0xC0, 0x21, 0xDB, 0xDC, 0x00, 0x13, 0xDB, 0xDD,
                          0x05, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes firstThree = {0xC0, 0x21, 0xDB, 0xDC, 0x00, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return {
        {"whole_packet", p, 6, true, true, framed, 15},
        {"first_bytes_only", p, 3, true, true, firstThree, 11},
        {"unbound_channel", p, 6, false, false, {}, 15},
        {"closed_port", p, 6, true, false, {}, 15},
        {"nothing_to_send", p, 0, true, true, {}, 0},
        {"beyond_packet_buffer",
         p,
         static_cast<uint16_t>(link::kPacketBufferSize + 1),
         true,
         true,
         {},
         0},
    };
}

class ChannelSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(ChannelSend, FramesIntoTxFrameAndWritesIt) {
    const SendCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    if (!c.bound) ch.Port = nullptr;
    w->port.open = c.open;
    std::copy(c.packet.begin(), c.packet.end(), ch.PacketBuffer.begin());
    EXPECT_EQ(link::SendPacket(ch, c.n), c.result);
    if (c.wire.empty()) {
        EXPECT_TRUE(w->port.writes.empty());
    } else {
        ASSERT_EQ(w->port.writes.size(), 1u);
        EXPECT_EQ(w->port.writes[0], c.wire);
        EXPECT_TRUE(std::equal(c.wire.begin(), c.wire.end(), ch.TxFrame.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelSend, ::testing::ValuesIn(SendCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, LargestPacketAllEscapedFitsTxFrame) {
    w->port.open = true;
    std::fill(ch1().PacketBuffer.begin(), ch1().PacketBuffer.end(), 0xDB);
    const uint16_t n = static_cast<uint16_t>(link::kPacketBufferSize);
    ASSERT_EQ(link::SendPacket(ch1(), n), link::kTxFrameSize);
    ASSERT_EQ(w->port.writes.size(), 1u);
    EXPECT_EQ(w->port.writes[0].size(), link::kTxFrameSize);
    EXPECT_EQ(w->port.writes[0].back(), 0xFF);
    EXPECT_EQ(w->port.writes[0][link::kTxFrameSize - 6], 0xC0);
}

}  // namespace
}  // namespace kelvor::testing

// The receive path scans each event's new bytes only: however a frame is cut into events,
// and whatever the buffer dropped or someone else emptied, the sink sees each whole frame
// once, at the event that completes it, with the frame at the front of RxBuffer.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/ChannelLink.h"
#include "link/LinkFrame.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

// Keeps what each whole frame decodes to.
class RecordingSink : public link::FrameSink {
  public:
    void FrameReceived(link::ChannelSession& channel) override {
        uint8_t packet[link::kPacketBufferSize];
        uint16_t length = 0;
        const uint8_t result = link::DecodeLinkFrame(channel.RxBuffer.data(), &channel.RxCount,
                                                     packet, sizeof packet, &length);
        frames.push_back(result == link::kResultOk ? Bytes(packet, packet + length) : Bytes{});
    }
    std::vector<Bytes> frames;
};

Bytes Packet(size_t n, uint8_t seed) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
    p[1] = link::kFrameDelimiter;  // escaped on the wire
    p[2] = link::kFrameEscape;
    return p;
}

struct ScanWorld {
    void Receive(const Bytes& bytes, size_t from, size_t to) {
        link::ReceiveData(sink, channel, bytes.data() + from, to - from);
    }
    RecordingSink sink;
    link::ChannelSession channel;
};

TEST(ReceiveScan, EveryCutOfAFrameIntoThreeEventsGivesItOnce) {
    const Bytes packet = Packet(12, 0x31);
    const Bytes wire = Frame(packet);
    // The closing delimiter stands before the five trailing bytes.
    const size_t closing = wire.size() - link::kFrameTrailer - 1;
    for (size_t a = 0; a <= wire.size(); ++a) {
        for (size_t b = a; b <= wire.size(); ++b) {
            auto w = std::make_unique<ScanWorld>();
            w->Receive(wire, 0, a);
            w->Receive(wire, a, b);
            const size_t before = w->sink.frames.size();
            w->Receive(wire, b, wire.size());
            ASSERT_EQ(w->sink.frames.size(), 1u) << "cut at " << a << " and " << b;
            EXPECT_EQ(w->sink.frames[0], packet) << "cut at " << a << " and " << b;
            // Handed over by the event that brought the closing delimiter.
            const size_t completing = closing < a ? 0 : closing < b ? 1 : 2;
            EXPECT_EQ(before, completing < 2 ? 1u : 0u) << "cut at " << a << " and " << b;
            // The trailing bytes of later events are all that is held afterwards.
            const size_t end = completing == 0 ? a : completing == 1 ? b : wire.size();
            EXPECT_EQ(w->channel.RxCount, wire.size() - end) << "cut at " << a << " and " << b;
        }
    }
}

TEST(ReceiveScan, ByteByByteFramesFollowingEachOther) {
    auto w = std::make_unique<ScanWorld>();
    const std::vector<Bytes> packets = {Packet(9, 1), Packet(300, 2), Packet(4100, 3)};
    for (const Bytes& p : packets) {
        const Bytes wire = Frame(p);
        for (size_t i = 0; i < wire.size(); ++i) w->Receive(wire, i, i + 1);
    }
    EXPECT_EQ(w->sink.frames, packets);
}

// What the channel went through before the reply: each leaves a scan state of its own.
struct History {
    const char* name;
    void (*before)(ScanWorld&);
};

void Noise(ScanWorld& w, size_t n, size_t delimiterAt = SIZE_MAX) {
    Bytes noise(n, 0x55);
    if (delimiterAt < n) noise[delimiterAt] = link::kFrameDelimiter;
    for (size_t at = 0; at < n; at += 1999) w.Receive(noise, at, std::min(n, at + 1999));
}

const History kHistories[] = {
    {"nothing", [](ScanWorld&) {}},
    // Scanned noise, then a new step empties the buffer: a reply longer than the noise must
    // be scanned from its start.
    {"noise scanned, then emptied",
     [](ScanWorld& w) {
         Noise(w, 10);
         w.channel.RxCount = 0;
     }},
    {"half a reply scanned, then emptied",
     [](ScanWorld& w) {
         const Bytes stale = Frame(Packet(20, 4));
         w.Receive(stale, 0, 10);
         w.channel.RxCount = 0;
     }},
    {"overflowing noise", [](ScanWorld& w) { Noise(w, 3 * link::kRxBufferSize + 11); }},
    // An opening delimiter kept in the buffer, then dropped by the overflow of later noise:
    // the reply's own opening delimiter opens the frame.
    {"kept opening dropped by an overflow",
     [](ScanWorld& w) {
         Noise(w, link::kRxBufferSize - 10, 5);
         Noise(w, 500);
     }},
    {"kept opening dropped by a chunk larger than the buffer",
     [](ScanWorld& w) {
         Noise(w, 40, 5);
         const Bytes flood(link::kRxBufferSize + 3, 0x55);
         w.Receive(flood, 0, flood.size());
     }},
    {"opening dropped among noise", [](ScanWorld& w) { Noise(w, 3 * link::kRxBufferSize, 100); }},
};

TEST(ReceiveScan, AReplyCutAnyWayIsFoundWhateverCameBefore) {
    const Bytes packet = Packet(16, 9);
    const Bytes wire = Frame(packet);
    for (const History& h : kHistories) {
        // The reply in one event, in two, in three: every cut.
        for (size_t a = 0; a <= wire.size(); ++a) {
            for (size_t b = a; b <= wire.size(); ++b) {
                auto w = std::make_unique<ScanWorld>();
                h.before(*w);
                ASSERT_TRUE(w->sink.frames.empty()) << h.name;
                w->Receive(wire, 0, a);
                w->Receive(wire, a, b);
                w->Receive(wire, b, wire.size());
                ASSERT_EQ(w->sink.frames.size(), 1u) << h.name << ", cut at " << a << " and " << b;
                ASSERT_EQ(w->sink.frames[0], packet) << h.name << ", cut at " << a << " and " << b;
            }
        }
    }
}

TEST(ReceiveScan, OpeningDelimiterKeptThroughADropStillCounts) {
    auto w = std::make_unique<ScanWorld>();
    // The opening delimiter near the end of a nearly full buffer survives the drop.
    Bytes first(link::kRxBufferSize - 10, 0x55);
    first.back() = link::kFrameDelimiter;
    w->Receive(first, 0, first.size());
    const Bytes more(500, 0x66);
    w->Receive(more, 0, more.size());
    ASSERT_TRUE(w->sink.frames.empty());
    const Bytes closing = {link::kFrameDelimiter};
    w->Receive(closing, 0, 1);
    EXPECT_EQ(w->sink.frames.size(), 1u);
}

TEST(ReceiveScan, PiecewiseScanAgreesWithTheWholeTest) {
    const std::vector<Bytes> inputs = {
        {}, {0xC0}, {0xC0, 0xC0}, {1, 2, 0xC0, 3}, {1, 0xC0, 2, 0xC0, 3}, {0xC0, 1, 2, 3, 0xC0}};
    for (const Bytes& in : inputs) {
        const auto n = static_cast<uint16_t>(in.size());
        for (uint16_t cut = 0; cut <= n; ++cut) {
            uint16_t scanned = 0;
            uint16_t opening = 0;
            const bool early = link::ScanCompleteFrame(in.data(), cut, &scanned, &opening);
            const bool whole = early || link::ScanCompleteFrame(in.data(), n, &scanned, &opening);
            EXPECT_EQ(whole, link::HasCompleteFrame(in.data(), n)) << "cut " << cut;
            EXPECT_EQ(early, link::HasCompleteFrame(in.data(), cut)) << "cut " << cut;
        }
    }
    // A state that does not belong to the bytes is not trusted.
    const Bytes frame = {0xC0, 5, 0xC0};
    uint16_t scanned = 200;
    uint16_t opening = 0;
    EXPECT_TRUE(link::ScanCompleteFrame(frame.data(), 3, &scanned, &opening));
    scanned = 1;
    opening = 3;
    EXPECT_TRUE(link::ScanCompleteFrame(frame.data(), 3, &scanned, &opening));
}

}  // namespace
}  // namespace kelvor::testing

// The channel receive path: when collected bytes are handed on as a frame, and what is kept
// when more arrives than the buffer holds.

#include <algorithm>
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

// --- Receive path: when a frame is handed on -------------------------------------------------

struct ReceiveCase {
    const char* name;
    std::vector<Bytes> events;
    std::vector<int> foundAfter;    // FoundDeviceCount after each event
    std::vector<uint16_t> rxAfter;  // RxCount after each event
};

std::vector<ReceiveCase> ReceiveCases() {
    const Bytes twoFrames = Concat({kFrame, kFrame});
    return {
        {"whole_frame", {kFrame}, {1}, {0}},
        {"split_in_three",
         {Part(kFrame, 0, 5), Part(kFrame, 5, kClose), Part(kFrame, kClose, kFrame.size())},
         {0, 0, 1},
         {5, static_cast<uint16_t>(kClose), 0}},
        // The trailer of the frame arrives alone and just waits in the buffer.
        {"trailer_apart",
         {Part(kFrame, 0, kClose + 1), Part(kFrame, kClose + 1, kFrame.size())},
         {1, 1},
         {0, 5}},
        // Two frames in one event: the first is handled, the second dropped with the rest.
        {"two_frames_one_event", {twoFrames}, {1}, {0}},
        {"noise_then_frame", {Bytes{0x11, 0x22}, kFrame}, {0, 1}, {2, 0}},
        {"byte_by_byte_opening", {Bytes{0xC0}, Part(kFrame, 1, kFrame.size())}, {0, 1}, {1, 0}},
    };
}

class ChannelReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ChannelReceive, HandsOnOnlyWithTheClosingDelimiter) {
    const ReceiveCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    for (size_t i = 0; i < c.events.size(); ++i) {
        w->Receive(1, c.events[i]);
        EXPECT_EQ(w->ctx.FoundDeviceCount, c.foundAfter[i]) << "after event " << i;
        EXPECT_EQ(w->ctx.Channel(1).RxCount, c.rxAfter[i]) << "after event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelReceive, ::testing::ValuesIn(ReceiveCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, KeepsCollectedBytesBetweenEventsByteForByte) {
    const Bytes first = Part(kFrame, 0, 7);
    const Bytes second = Part(kFrame, 7, 20);
    w->Receive(1, first);
    w->Receive(1, second);
    ASSERT_EQ(ch1().RxCount, 20);
    EXPECT_TRUE(std::equal(ch1().RxBuffer.begin(), ch1().RxBuffer.begin() + 20, kFrame.begin()));
}

// --- Receive path: more bytes than the buffer holds -------------------------------------------

struct OverflowCase {
    const char* name;
    size_t noise;  // bytes without any delimiter, before the frame
    size_t chunk;  // size of the receive events that carry them
};

class ChannelOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(ChannelOverflow, KeepsTheNewestBytesAndLetsTheNextFrameThrough) {
    const OverflowCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    Bytes noise(c.noise);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(1 + i % 191);

    for (size_t at = 0; at < noise.size(); at += c.chunk) {
        const size_t n = std::min(c.chunk, noise.size() - at);
        ops::ReceiveData(w->ctx, ch, noise.data() + at, n);
        ASSERT_LE(ch.RxCount, link::kRxBufferSize);
    }
    const size_t kept = std::min(c.noise, link::kRxBufferSize);
    ASSERT_EQ(ch.RxCount, kept);
    EXPECT_TRUE(std::equal(ch.RxBuffer.begin(), ch.RxBuffer.begin() + static_cast<long>(kept),
                           noise.end() - static_cast<long>(kept)));

    // The next frame, in two events, is identified although the buffer was full.
    w->Receive(1, Part(kFrame, 0, 10));
    EXPECT_EQ(w->ctx.FoundDeviceCount, 0);
    w->Receive(1, Part(kFrame, 10, kFrame.size()));
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_TRUE(ch.Connected);
    EXPECT_EQ(ch.RxCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelOverflow,
    ::testing::Values(OverflowCase{"exactly_full", link::kRxBufferSize, 2048},
                      OverflowCase{"one_over", link::kRxBufferSize + 1, 2048},
                      OverflowCase{"many_times_over", 5 * link::kRxBufferSize + 77, 2048},
                      OverflowCase{"odd_chunks", 2 * link::kRxBufferSize, 1999},
                      OverflowCase{"one_chunk_larger_than_buffer", link::kRxBufferSize + 4000,
                                   link::kRxBufferSize + 4000}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, CountBeyondTheBufferIsNeverTrusted) {
    ch1().RxCount = 60000;
    const Bytes noise(100, 0x33);
    w->Receive(1, noise);
    ASSERT_EQ(ch1().RxCount, link::kRxBufferSize);
    EXPECT_TRUE(std::all_of(ch1().RxBuffer.end() - 100, ch1().RxBuffer.end(),
                            [](uint8_t b) { return b == 0x33; }));
}

}  // namespace
}  // namespace kelvor::testing

// Wire times of the paced line: arithmetic on given times, no clock.

#include <gtest/gtest.h>

#include "simulator/LinePacer.h"

namespace kelvor::simtest {
namespace {

using sim::LinePacer;

struct WireCase {
    uint32_t Baud;
    uint64_t Bytes;
    uint64_t Ns;
};

class SimWireTime : public ::testing::TestWithParam<WireCase> {};

TEST_P(SimWireTime, ElevenBitsPerByte) {
    const WireCase c = GetParam();
    EXPECT_EQ(LinePacer(c.Baud).WireTimeNs(c.Bytes), c.Ns);
}

INSTANTIATE_TEST_SUITE_P(Rates, SimWireTime,
                         ::testing::Values(WireCase{1000000, 1, 11000},
                                           WireCase{1000000, 4113, 45243000},
                                           WireCase{115200, 1, 95487},  // rounded up
                                           WireCase{9600, 10, 11458334}, WireCase{0, 100, 0}));

TEST(SimLinePacer, UnpacedLineLetsEverythingThrough) {
    LinePacer p(0);
    EXPECT_FALSE(p.Paced());
    EXPECT_EQ(p.Arrival(500, 4096), 500u);
    EXPECT_GE(p.Allowance(0), 1u << 20);
    EXPECT_EQ(p.NextSendTime(77), 77u);
}

TEST(SimLinePacer, ReceivedBytesQueueBehindThoseStillOnTheWire) {
    LinePacer p(1000000);
    EXPECT_EQ(p.Arrival(1000, 10), 1000u + 110000u);
    // Delivered while the first ten are still crossing: they follow them.
    EXPECT_EQ(p.Arrival(2000, 10), 1000u + 220000u);
    // After the wire fell idle a new chunk starts at its own time.
    EXPECT_EQ(p.Arrival(10000000, 1), 10011000u);
}

TEST(SimLinePacer, SendingKeepsOneMillisecondAhead) {
    LinePacer p(1000000);
    const uint64_t t0 = 5000000;
    // 1 ms of wire at 11 us per byte.
    EXPECT_EQ(p.Allowance(t0), 90u);
    p.Sent(t0, 90);
    EXPECT_EQ(p.Allowance(t0), 0u);
    // One byte fits again when the wire's queue has shrunk by one byte time.
    const uint64_t next = p.NextSendTime(t0);
    EXPECT_EQ(next, t0 + 990000u + 11000u - 1000000u);
    EXPECT_EQ(p.Allowance(next), 1u);
    EXPECT_EQ(p.Allowance(next - 1), 0u);
    // Long after, the full window is open again.
    EXPECT_EQ(p.Allowance(t0 + 50000000), 90u);
}

TEST(SimLinePacer, SlowLineSendsOneByteAtATime) {
    LinePacer p(9600);
    EXPECT_EQ(p.Allowance(0), 1u);
    p.Sent(0, 1);
    EXPECT_EQ(p.Allowance(0), 0u);
    const uint64_t next = p.NextSendTime(0);
    EXPECT_EQ(next, p.WireTimeNs(1));
    EXPECT_EQ(p.Allowance(next), 1u);
}

}  // namespace
}  // namespace kelvor::simtest

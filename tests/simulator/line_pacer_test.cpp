// Wire times of the paced line: arithmetic on given times, no clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

TEST(SimLinePacer, FirstByteWaitsForItsWireTime) {
    LinePacer p(1000000);
    const uint64_t t0 = 5000000;
    EXPECT_EQ(p.Allowance(t0), 0u);
    EXPECT_EQ(p.NextSendTime(t0), t0 + 11000u);
    EXPECT_EQ(p.Allowance(t0 + 10999), 0u);
    EXPECT_EQ(p.Allowance(t0 + 11000), 1u);
    // Late by three and a half byte times: the three that have crossed may go.
    EXPECT_EQ(p.Allowance(t0 + 11000 + 38500), 4u);
}

// Writes count bytes offered at t0 the way the simulator's loop does: it asks, writes what
// is allowed, asks again at once while bytes are left, sleeps until the next send time and
// wakes up late by the given delay. Returns the time each byte was written.
std::vector<uint64_t> WriteOut(LinePacer& p, uint64_t t0, size_t count, uint64_t lateNs) {
    std::vector<uint64_t> written;
    uint64_t now = t0;
    while (written.size() < count) {
        for (;;) {
            const size_t n = std::min(p.Allowance(now), count - written.size());
            if (n == 0) break;
            p.Sent(now, n);
            written.insert(written.end(), n, now);
            if (written.size() == count) return written;
        }
        now = p.NextSendTime(now) + lateNs;
    }
    return written;
}

class SimLinePacerLate : public ::testing::TestWithParam<uint64_t> {};

TEST_P(SimLinePacerLate, NoByteIsWrittenBeforeTheWireDeliversIt) {
    const uint64_t late = GetParam();
    LinePacer p(1000000);
    const uint64_t t0 = 7000000;
    const size_t count = 4113;
    const std::vector<uint64_t> written = WriteOut(p, t0, count, late);
    ASSERT_EQ(written.size(), count);
    for (size_t k = 0; k < count; ++k) {
        ASSERT_GE(written[k], t0 + (k + 1) * 11000u) << "byte " << k;
    }
    // A late wake-up costs no wire time: the burst keeps its schedule.
    EXPECT_LE(written.back(), t0 + count * 11000u + late);
}

INSTANTIATE_TEST_SUITE_P(WakeUps, SimLinePacerLate,
                         ::testing::Values(0u, 3000u, 11000u, 60000u, 1000000u));

TEST(SimLinePacer, NewOutputStartsWhenOfferedNotWhenTheWireFellIdle) {
    LinePacer p(1000000);
    const std::vector<uint64_t> first = WriteOut(p, 1000000, 10, 0);
    ASSERT_EQ(first.back(), 1000000u + 110000u);
    // The next reply is ready long after: its first byte needs a byte time of its own.
    const uint64_t t1 = 9000000;
    EXPECT_EQ(p.Allowance(t1), 0u);
    EXPECT_EQ(p.NextSendTime(t1), t1 + 11000u);
    const std::vector<uint64_t> second = WriteOut(p, t1, 5, 0);
    EXPECT_EQ(second.front(), t1 + 11000u);
    EXPECT_EQ(second.back(), t1 + 55000u);
}

TEST(SimLinePacer, SlowLineSendsOneByteAtATime) {
    LinePacer p(9600);
    EXPECT_EQ(p.Allowance(0), 0u);
    const uint64_t first = p.NextSendTime(0);
    EXPECT_EQ(first, p.WireTimeNs(1));
    EXPECT_EQ(p.Allowance(first), 1u);
    p.Sent(first, 1);
    EXPECT_EQ(p.Allowance(first), 0u);
    const uint64_t second = p.NextSendTime(first);
    EXPECT_EQ(second, 2 * p.WireTimeNs(1));
    EXPECT_EQ(p.Allowance(second - 1), 0u);
    EXPECT_EQ(p.Allowance(second), 1u);
}

}  // namespace
}  // namespace kelvor::simtest

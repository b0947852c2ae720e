// Serial numbers shared among programmers: whatever the count, the gain and the start, the
// parts made by all programmers together carry each number of the one-programmer sequence
// exactly once, and a gain that the settings block cannot carry is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "operations/SerialPlan.h"

namespace kelvor::ops {
namespace {

// What programmer k counts when it makes parts parts from its share.
std::vector<uint32_t> Counted(const SerialShare& share, int parts) {
    std::vector<uint32_t> out;
    uint32_t v = share.Start;
    for (int i = 0; i < parts; ++i, v += share.Gain) out.push_back(v);
    return out;
}

TEST(InterleavedSerials, FourProgrammersNeverRepeatAndLeaveNoGap) {
    struct Case {
        uint32_t start;
        uint16_t gain;
    } cases[] = {{0, 1}, {1000, 1}, {0x10, 3}, {0xFFFFFFF0u, 2}, {7, 16383}};
    for (const Case& c : cases) {
        for (uint8_t n = 1; n <= 4; ++n) {
            SCOPED_TRACE(::testing::Message() << c.start << " gain " << c.gain << " n " << int(n));
            constexpr int kParts = 50;  // per programmer
            std::multiset<uint32_t> made;
            for (uint8_t k = 1; k <= n; ++k) {
                SerialShare share;
                ASSERT_EQ(InterleavedShare(c.start, c.gain, n, k, &share), SerialPlanResult::Ok);
                EXPECT_EQ(share.Gain, c.gain * n);
                for (uint32_t v : Counted(share, kParts)) made.insert(v);
            }
            // Exactly the first n * kParts numbers of the single-programmer sequence.
            std::multiset<uint32_t> expected;
            for (int i = 0; i < n * kParts; ++i) {
                expected.insert(c.start + static_cast<uint32_t>(i) * c.gain);
            }
            EXPECT_EQ(made, expected);
        }
    }
}

TEST(InterleavedSerials, AGainTheBlockCannotCarryIsRefused) {
    SerialShare share{123, 45};
    EXPECT_EQ(InterleavedShare(0, 0x8000, 2, 1, &share), SerialPlanResult::GainTooLarge);
    EXPECT_EQ(InterleavedShare(0, 0x5556, 3, 2, &share), SerialPlanResult::GainTooLarge);
    EXPECT_EQ(InterleavedShare(0, 0x5555, 3, 2, &share), SerialPlanResult::Ok);
    EXPECT_EQ(share.Gain, 0xFFFF);
    EXPECT_EQ(InterleavedShare(0, 0xFFFF, 1, 1, &share), SerialPlanResult::Ok);
}

TEST(InterleavedSerials, CountsOutsideTheChannelsAreRefused) {
    SerialShare share;
    for (auto [n, k] : {std::pair{0, 1}, {5, 1}, {2, 0}, {2, 3}}) {
        EXPECT_EQ(InterleavedShare(0, 1, static_cast<uint8_t>(n), static_cast<uint8_t>(k), &share),
                  SerialPlanResult::BadCount)
            << n << "," << k;
    }
}

TEST(OnlineSerials, EachProgrammerOfARunGetsTheNextNumberInTurn) {
    std::set<uint32_t> used;
    uint32_t next = 4090;
    for (int run = 0; run < 10; ++run) {
        const uint8_t n = static_cast<uint8_t>(1 + run % 4);
        for (uint8_t k = 1; k <= n; ++k) {
            EXPECT_TRUE(used.insert(OnlineSerialFor(next, 5, k)).second) << run << "," << int(k);
        }
        next = SerialAfter(next, 5, n);
    }
    EXPECT_EQ(used.size(), 1u + 2 + 3 + 4 + 1 + 2 + 3 + 4 + 1 + 2);
    EXPECT_EQ(*used.rbegin() + 5, next);
}

}  // namespace
}  // namespace kelvor::ops

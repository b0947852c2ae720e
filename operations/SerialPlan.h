#pragma once

#include <cstdint>

namespace kelvor::ops {

// How serial numbers are shared out when several programmers run one job, so that no two
// parts ever get the same number.
//
// Programmer-side numbering (each programmer counts up by itself from the values in its
// settings block): the programmers are interleaved. With n programmers, programmer k
// (1-based) starts at start + (k - 1) * gain and counts by n * gain, so programmer k makes
// start + (k - 1) * gain + i * n * gain: every number of the single-programmer sequence,
// each exactly once.
//
// On-line numbering (the computer writes the number into the image): the k-th programmer of
// a run gets the next number in turn, next + (k - 1) * gain, and the run uses n numbers.
struct SerialShare {
    uint32_t Start = 0;
    uint16_t Gain = 0;
};

enum class SerialPlanResult : uint8_t {
    Ok = 0,
    GainTooLarge,  // n * gain does not fit the settings block's 16-bit gain
    BadCount,      // n outside 1..4 or k outside 1..n
};

// Programmer k's share of the sequence start, start + gain, ... among n programmers.
[[nodiscard]] SerialPlanResult InterleavedShare(uint32_t start, uint16_t gain, uint8_t n, uint8_t k,
                                                SerialShare* share);

// The number the k-th programmer of an on-line run writes (numbers wrap at 32 bits, as the
// programmer's own count does).
[[nodiscard]] constexpr uint32_t OnlineSerialFor(uint32_t next, uint16_t gain, uint8_t k) {
    return next + static_cast<uint32_t>(k - 1u) * gain;
}
// The next number to hand out after a run that used count numbers.
[[nodiscard]] constexpr uint32_t SerialAfter(uint32_t next, uint16_t gain, uint32_t count) {
    return next + count * gain;
}

}  // namespace kelvor::ops

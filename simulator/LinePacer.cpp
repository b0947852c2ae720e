#include "simulator/LinePacer.h"

#include <algorithm>
#include <limits>

namespace kelvor::sim {

uint64_t LinePacer::WireTimeNs(uint64_t count) const {
    if (baud_ == 0) return 0;
    // Rounded up, so that a paced line is never faster than the real one.
    const uint64_t bits = count * kBitsPerByte;
    return (bits * 1000000000ull + baud_ - 1) / baud_;
}

uint64_t LinePacer::Arrival(uint64_t nowNs, size_t count) {
    if (baud_ == 0) return nowNs;
    inFree_ = std::max(inFree_, nowNs) + WireTimeNs(count);
    return inFree_;
}

size_t LinePacer::Allowance(uint64_t nowNs) const {
    if (baud_ == 0) return std::numeric_limits<size_t>::max();
    const uint64_t start = std::max(outFree_, nowNs);
    const uint64_t limit = nowNs + std::max(kWriteAheadNs, WireTimeNs(1));
    if (start >= limit) return 0;
    // Whole bytes that fit between the end of the wire's queue and the write-ahead limit.
    const uint64_t window = limit - start;
    const uint64_t perByte = WireTimeNs(1);
    return static_cast<size_t>(window / perByte);
}

void LinePacer::Sent(uint64_t nowNs, size_t count) {
    if (baud_ == 0) return;
    outFree_ = std::max(outFree_, nowNs) + WireTimeNs(count);
}

uint64_t LinePacer::NextSendTime(uint64_t nowNs) const {
    if (baud_ == 0 || Allowance(nowNs) > 0) return nowNs;
    const uint64_t ahead = std::max(kWriteAheadNs, WireTimeNs(1));
    // One byte fits when outFree_ + perByte <= t + ahead.
    const uint64_t t = outFree_ + WireTimeNs(1);
    return t > ahead ? std::max(nowNs, t - ahead) : nowNs;
}

}  // namespace kelvor::sim

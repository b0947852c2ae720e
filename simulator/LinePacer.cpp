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

void LinePacer::Offer(uint64_t nowNs) {
    if (justSent_) {
        justSent_ = false;
        // Asked again at the time of the write: the bytes left follow back to back.
        // Asked later: everything written was all there was, and this is new output.
        if (nowNs != lastSent_) burst_ = false;
    }
    if (!burst_) {
        burst_ = true;
        lineAt_ = std::max(outFree_, nowNs);
    }
}

size_t LinePacer::Allowance(uint64_t nowNs) {
    if (baud_ == 0) return std::numeric_limits<size_t>::max();
    Offer(nowNs);
    if (nowNs <= lineAt_) return 0;
    // Whole bytes whose stop bit has ended by now.
    return static_cast<size_t>((nowNs - lineAt_) / WireTimeNs(1));
}

void LinePacer::Sent(uint64_t nowNs, size_t count) {
    if (baud_ == 0) return;
    if (!burst_) {
        burst_ = true;
        lineAt_ = std::max(outFree_, nowNs);
    }
    lineAt_ += WireTimeNs(count);
    outFree_ = lineAt_;
    lastSent_ = nowNs;
    justSent_ = true;
}

uint64_t LinePacer::NextSendTime(uint64_t nowNs) {
    if (baud_ == 0) return nowNs;
    Offer(nowNs);
    return std::max(nowNs, lineAt_ + WireTimeNs(1));
}

}  // namespace kelvor::sim

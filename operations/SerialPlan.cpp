#include "operations/SerialPlan.h"

#include "link/ChannelSession.h"

namespace kelvor::ops {

SerialPlanResult InterleavedShare(uint32_t start, uint16_t gain, uint8_t n, uint8_t k,
                                  SerialShare* share) {
    if (n < 1 || n > link::kChannelCount || k < 1 || k > n) return SerialPlanResult::BadCount;
    const uint32_t stride = uint32_t{gain} * n;
    if (stride > 0xFFFFu) return SerialPlanResult::GainTooLarge;
    share->Start = start + uint32_t{gain} * (k - 1u);
    share->Gain = static_cast<uint16_t>(stride);
    return SerialPlanResult::Ok;
}

}  // namespace kelvor::ops

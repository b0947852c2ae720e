#pragma once

#include <array>
#include <cstdint>

namespace kelvor::job {

// The job image, indexed by target address.
inline constexpr uint32_t kImageSize = 1048576;
using ImageBuffer = std::array<uint8_t, kImageSize>;

}  // namespace kelvor::job

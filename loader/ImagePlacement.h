#pragma once

// Placing the bytes of one parsed record into the image, with the bound check and the
// record of the lowest and highest address written.

#include <cstddef>
#include <cstdint>

namespace kelvor::loader {

inline constexpr uint32_t kImageBytes = 1048576;

struct Extent {
    bool any = false;
    uint32_t low = 0;
    uint32_t high = 0;
};

// True when count bytes from address all lie inside the image (count 0 always fits).
[[nodiscard]] inline bool FitsImage(uint64_t address, size_t count) {
    return count == 0 || (address < kImageBytes && count <= kImageBytes - address);
}

// Stores count bytes from address on; the caller has checked FitsImage.
void StoreRun(uint8_t* image, uint32_t address, const uint8_t* data, size_t count, Extent* extent);

// Stores count bytes from address on, or nothing (and returns KLDR_ERR_ADDRESS) when any of
// them would lie at or beyond the end of the image.
[[nodiscard]] int PlaceRun(uint8_t* image, uint64_t address, const uint8_t* data, size_t count,
                           Extent* extent);

// Hands the extent to the caller's start and end (0 and 0 when nothing was written).
void ReportExtent(const Extent& extent, uint32_t* start, uint32_t* end);

}  // namespace kelvor::loader

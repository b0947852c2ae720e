/*
 * Copies the data bytes of parsed records into the image and widens one running Extent to cover
 * them. PlaceRun checks the range and then calls StoreRun, which does no check of its own;
 * ReportExtent turns the final Extent into the caller's start and end.
 */
#include "loader/ImagePlacement.h"

#include <cstring>

#include "loader/KelvorLDR.h"

namespace kelvor::loader {

void StoreRun(uint8_t* image, uint32_t address, const uint8_t* data, size_t count, Extent* extent) {
    // An empty run must leave the extent alone: at address 0 the last byte computed below would
    // wrap to 0xFFFFFFFF.
    if (count == 0) return;
    std::memcpy(image + address, data, count);
    const auto last = static_cast<uint32_t>(address + count - 1);
    if (!extent->any) {
        extent->any = true;
        extent->low = address;
        extent->high = last;
        return;
    }
    if (address < extent->low) extent->low = address;
    if (last > extent->high) extent->high = last;
}

int PlaceRun(uint8_t* image, uint64_t address, const uint8_t* data, size_t count, Extent* extent) {
    if (!FitsImage(address, count)) return KLDR_ERR_ADDRESS;
    StoreRun(image, static_cast<uint32_t>(address), data, count, extent);
    return KLDR_OK;
}

void ReportExtent(const Extent& extent, uint32_t* start, uint32_t* end) {
    *start = extent.any ? extent.low : 0;
    *end = extent.any ? extent.high : 0;
}

}  // namespace kelvor::loader

#pragma once

// The common harness of the two text-record readers: the input is the whole object file,
// read through an in-memory FILE into a 1 MB image that starts as a known pattern. Afterwards
// no byte outside the reported extent may have changed, and the result must be one of the
// documented codes with a line number inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/loader_model.h"
#include "loader/ImagePlacement.h"
#include "loader/KelvorLDR.h"

namespace kelvor::fuzz {

inline constexpr uint8_t kUntouched = 0xA5;

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// The image, allocated with its exact size so that a store past its end is caught.
inline uint8_t* PatternImage() {
    static uint8_t* image = [] {
        auto* bytes = new uint8_t[KELVORLDR_IMAGE_SIZE];
        std::memset(bytes, kUntouched, KELVORLDR_IMAGE_SIZE);
        return bytes;
    }();
    return image;
}

// Compared block by block with memcmp: a byte loop over the whole image, instrumented,
// would slow every run down a hundredfold.
inline bool AllUntouched(const uint8_t* bytes, size_t n) {
    static uint8_t pattern[4096];
    static const bool filled = (std::memset(pattern, kUntouched, sizeof pattern), true);
    (void)filled;
    for (size_t at = 0; at < n; at += sizeof pattern) {
        const size_t piece = n - at < sizeof pattern ? n - at : sizeof pattern;
        if (std::memcmp(bytes + at, pattern, piece) != 0) return false;
    }
    return true;
}

using Reader = int (*)(std::FILE*, uint8_t*, loader::Extent*);
using Model = ModelResult (*)(const uint8_t*, size_t);

// Where the plain reading decides, the reader must agree with it: the same first bad line
// (or none), and the same bytes in the same places.
inline void CompareWithModel(const ModelResult& expected, int result, const uint8_t* image,
                             const loader::Extent& extent) {
    if (expected.What == ModelResult::Open) return;
    const int code = KLDR_CODE(result);
    if (expected.What == ModelResult::Good) {
        Require(code == KLDR_OK || (code == KLDR_ERR_EMPTY && expected.Stores.empty()));
    } else {
        Require(code != KLDR_OK && code != KLDR_ERR_EMPTY);
        Require(static_cast<uint32_t>(KLDR_LINE(result)) == expected.BadLine);
    }
    Require(extent.any == !expected.Stores.empty());
    if (expected.Stores.empty()) return;

    static uint8_t* const modelImage = [] {
        auto* bytes = new uint8_t[KELVORLDR_IMAGE_SIZE];
        std::memset(bytes, kUntouched, KELVORLDR_IMAGE_SIZE);
        return bytes;
    }();
    uint32_t low = expected.Stores.front().Address;
    uint32_t high = low;
    for (const ModelStore& s : expected.Stores) {
        modelImage[s.Address] = s.Value;
        if (s.Address < low) low = s.Address;
        if (s.Address > high) high = s.Address;
    }
    const bool same = extent.low == low && extent.high == high &&
                      std::memcmp(image + low, modelImage + low, size_t{high} - low + 1) == 0;
    for (const ModelStore& s : expected.Stores) modelImage[s.Address] = kUntouched;
    Require(same);
}

inline void ReadObjectFile(const uint8_t* data, size_t size, Reader read, Model model) {
    // fmemopen refuses an empty buffer; an empty file is still worth reading.
    std::vector<char> text(data, data + size);
    std::FILE* file = size > 0 ? fmemopen(text.data(), size, "rb") : std::fopen("/dev/null", "rb");
    if (file == nullptr) return;
    uint8_t* image = PatternImage();
    loader::Extent extent;
    const int result = read(file, image, &extent);
    std::fclose(file);

    const int code = KLDR_CODE(result);
    Require(code == KLDR_OK || code == KLDR_ERR_SYNTAX || code == KLDR_ERR_LENGTH ||
            code == KLDR_ERR_CHECKSUM || code == KLDR_ERR_RECORD_TYPE || code == KLDR_ERR_ADDRESS ||
            code == KLDR_ERR_EMPTY);
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;
    const auto line = static_cast<size_t>(KLDR_LINE(result));
    if (code == KLDR_OK || code == KLDR_ERR_EMPTY) {
        Require(line == 0);
    } else {
        Require(line >= 1 && line <= lines);
    }
    if (code == KLDR_OK) Require(extent.any);
    CompareWithModel(model(data, size), result, image, extent);

    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0xFFFFFFFF;
    loader::ReportExtent(extent, &start, &end);
    if (!extent.any) {
        Require(start == 0 && end == 0);
        Require(AllUntouched(image, KELVORLDR_IMAGE_SIZE));
        return;
    }
    Require(start == extent.low && end == extent.high);
    Require(start <= end && end < KELVORLDR_IMAGE_SIZE);
    Require(AllUntouched(image, start));
    Require(AllUntouched(image + end + 1, KELVORLDR_IMAGE_SIZE - end - 1));
    std::memset(image + start, kUntouched, size_t{end} - start + 1);
}

}  // namespace kelvor::fuzz

// The two image checksums and the buffer fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "loader/KelvorLDR.h"

namespace kelvor::testing::loader {
namespace {

// Bit by bit, straight from the definition of CRC-16/CCITT-FALSE.
uint16_t ReferenceCrc(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (in != top) crc ^= 0x1021;
        }
    }
    return crc;
}

class LoaderChecksum : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<uint8_t> random = RandomBytes(kImage, 2024);
        std::memcpy(image.data(), random.data(), kImage);
    }
    GuardedImage image;
};

TEST_F(LoaderChecksum, CheckValuesOfTheTextOneToNine) {
    static const char kText[] = "123456789";
    // At the start, in the middle and against the end of the image.
    for (uint32_t at : {0u, 0x12345u, kImage - 9}) {
        std::memcpy(image.data() + at, kText, 9);
        EXPECT_EQ(GetDrumonCheckSum(image.data(), at, at + 8), 0x29B1u) << at;
        EXPECT_EQ(GetBinaryCheckSum(image.data(), at, at + 8), 477u) << at;  // 0x31+..+0x39
    }
}

struct RangeCase {
    const char* name;
    uint32_t first;
    uint32_t last;
};

TEST_F(LoaderChecksum, AgreeWithReferenceOverRanges) {
    const RangeCase cases[] = {
        {"single first byte", 0, 0},    {"single last byte", kImage - 1, kImage - 1},
        {"whole image", 0, kImage - 1}, {"odd inner range", 0x1001, 0x2FFE},
        {"one NBF slot", 5120, 10239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = size_t{c.last} - c.first + 1;
        uint32_t sum = 0;
        for (size_t i = 0; i < count; ++i) sum += image.data()[c.first + i];
        EXPECT_EQ(GetBinaryCheckSum(image.data(), c.first, c.last), sum);
        EXPECT_EQ(GetDrumonCheckSum(image.data(), c.first, c.last),
                  ReferenceCrc(image.data() + c.first, count));
    }
}

TEST_F(LoaderChecksum, ErasedImageSums) {
    InitialDataBuffer(image.data(), KELVORLDR_LAST_ROW, 0xFF);
    EXPECT_EQ(GetBinaryCheckSum(image.data(), 0, kImage - 1), 0xFFu * kImage);
    std::vector<uint8_t> erased(kImage, 0xFF);
    EXPECT_EQ(GetDrumonCheckSum(image.data(), 0, kImage - 1),
              ReferenceCrc(erased.data(), erased.size()));
    EXPECT_EQ(GetDrumonCheckSum(image.data(), 0, kImage - 1) >> 16, 0u);
}

// A range that is empty or reaches past the image gives 0 and reads nothing: the small
// buffer here would be overrun (and caught by the sanitizer build) by any read.
TEST(LoaderChecksumRange, BadRangesGiveZero) {
    const RangeCase cases[] = {
        {"last below first", 10, 9},
        {"last at the image end", 0, kImage},
        {"first and last beyond", kImage + 5, kImage + 9},
        {"largest values", 0xFFFFFFF0u, 0xFFFFFFFFu},
        {"last just past the end", kImage - 1, kImage},
    };
    std::vector<uint8_t> tiny(16, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetBinaryCheckSum(tiny.data(), c.first, c.last), 0u);
        EXPECT_EQ(GetDrumonCheckSum(tiny.data(), c.first, c.last), 0u);
    }
    EXPECT_EQ(GetBinaryCheckSum(nullptr, 0, 0), 0u);
    EXPECT_EQ(GetDrumonCheckSum(nullptr, 0, 0), 0u);
}

struct FillCase {
    const char* name;
    uint32_t lastRow;
    uint8_t fill;
    size_t filledBytes;
};

TEST(LoaderFill, FillsRowsUpToTheLastRowAndNeverBeyond) {
    const FillCase cases[] = {
        {"whole image with 0xFF", 65535, 0xFF, kImage},
        {"whole image with 0x00", 65535, 0x00, kImage},
        {"first row only", 0, 0x11, 16},
        {"first 4 KB", 255, 0x22, 4096},
        {"row beyond the image is bounded", 65536, 0x33, kImage},
        {"largest row is bounded", 0xFFFFFFFFu, 0x44, kImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedImage image;
        std::memset(image.data(), 0x77, kImage);
        InitialDataBuffer(image.data(), c.lastRow, c.fill);
        const std::vector<uint8_t> bytes = image.Image();
        const size_t wrongFill = std::count_if(bytes.begin(), bytes.begin() + c.filledBytes,
                                               [&](uint8_t b) { return b != c.fill; });
        const size_t touchedRest = std::count_if(bytes.begin() + c.filledBytes, bytes.end(),
                                                 [](uint8_t b) { return b != 0x77; });
        EXPECT_EQ(wrongFill, 0u);
        EXPECT_EQ(touchedRest, 0u);
        EXPECT_TRUE(image.GuardsIntact());
    }
    InitialDataBuffer(nullptr, 65535, 0);  // must simply return
}

}  // namespace
}  // namespace kelvor::testing::loader

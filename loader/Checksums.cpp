/*
 * Computes a plain byte sum and a CRC-16 that uses a compile-time table to take a whole byte per
 * step.
 */
#include "loader/Checksums.h"

#include <array>

namespace kelvor::loader {
namespace {

// Entry i is byte i, placed in the high half, after eight shift steps: entry 1 is 0x1021.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t ByteSum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

uint16_t Crc16CcittFalse(const uint8_t* bytes, size_t count) {
    // Returned as it is when count is 0.
    unsigned crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        // The high byte of crc selects the entry, matching i << 8 in the table.
        crc = (crc << 8 ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<uint16_t>(crc);
}

}  // namespace kelvor::loader

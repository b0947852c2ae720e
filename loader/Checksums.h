#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvor::loader {

// Sum of the bytes modulo 2^32.
[[nodiscard]] uint32_t ByteSum(const uint8_t* bytes, size_t count);

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR.
[[nodiscard]] uint16_t Crc16CcittFalse(const uint8_t* bytes, size_t count);

}  // namespace kelvor::loader

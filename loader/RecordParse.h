#pragma once

// Parsing one text record of an object file into its fields. Nothing here touches the
// image: placing the bytes is the reader's separate step (ImagePlacement.h).

#include <cstddef>
#include <cstdint>

namespace kelvor::loader {

inline constexpr size_t kMaxRecordData = 255;

// Intel HEX record types.
enum HexRecordType : uint8_t {
    kHexData = 0,
    kHexEndOfFile = 1,
    kHexSegmentBase = 2,
    kHexSegmentStart = 3,
    kHexLinearBase = 4,
    kHexLinearStart = 5,
};

struct Record {
    uint8_t type = 0;      // Intel: 0..5; Motorola: the digit after 'S'
    uint8_t count = 0;     // bytes in data (Intel: the byte count; Motorola: without address
                           // and checksum)
    uint32_t address = 0;  // Intel: the 16-bit load offset; Motorola: the address field
    uint8_t data[kMaxRecordData]{};
};

// Both return 0 or a KLDR_ERR_* code (without a line number). text holds one line without
// its line end. On failure *out is left in an unspecified state.
[[nodiscard]] int ParseHexRecord(const char* text, size_t length, Record* out);
[[nodiscard]] int ParseSRecord(const char* text, size_t length, Record* out);

// Address field width of a Motorola record type in bytes, or 0 for S4 and non-digits.
[[nodiscard]] unsigned SRecordAddressBytes(uint8_t type);

}  // namespace kelvor::loader

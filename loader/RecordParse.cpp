/*
 * Decodes one line of Intel HEX or Motorola S-record text into a Record. Both parsers check the
 * start character and the digits first, then the length against the count field, then add up the
 * bytes and test the checksum; the first failed test decides the code. The digit check has to
 * cover the whole line early because PairAt looks digits up without checking them. Data bytes are
 * written before the checksum is known, while type, count and address follow at the very end, so a
 * Record may be used only after KLDR_OK.
 */
#include "loader/RecordParse.h"

#include <array>

#include "loader/KelvorLDR.h"

namespace kelvor::loader {
namespace {

// Lies outside the digit values 0 to 15, so one table lookup both tests and converts a character.
constexpr uint8_t kNotHex = 0xFF;

constexpr std::array<uint8_t, 256> MakeHexTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = kNotHex;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
    return table;
}
constexpr std::array<uint8_t, 256> kHexValue = MakeHexTable();

// Checks that every character of text[from..length) is a hex digit.
bool AllHex(const char* text, size_t from, size_t length) {
    for (size_t i = from; i < length; ++i) {
        // The cast matters where char is signed: a character above 0x7F would otherwise become a
        // negative index. As unsigned char it stays within the 256 entries.
        if (kHexValue[static_cast<unsigned char>(text[i])] == kNotHex) return false;
    }
    return true;
}

// The byte of the two hex digits at text[at], already checked by AllHex.
inline uint8_t PairAt(const char* text, size_t at) {
    return static_cast<uint8_t>((kHexValue[static_cast<unsigned char>(text[at])] << 4) |
                                kHexValue[static_cast<unsigned char>(text[at + 1])]);
}

}  // namespace

int ParseHexRecord(const char* text, size_t length, Record* out) {
    // ':' count(2) offset(4) type(2) data(2n) checksum(2)
    constexpr size_t kOverhead = 11;
    if (length == 0 || text[0] != ':') return KLDR_ERR_SYNTAX;
    if (!AllHex(text, 1, length)) return KLDR_ERR_SYNTAX;
    if (length < kOverhead) return KLDR_ERR_LENGTH;
    const uint8_t count = PairAt(text, 1);
    // Count 0x10 needs 11 + 2 * 16 = 43 characters. The exact match also keeps the PairAt calls
    // below inside the text.
    if (length != kOverhead + 2u * count) return KLDR_ERR_LENGTH;

    const uint8_t offsetHigh = PairAt(text, 3);
    const uint8_t offsetLow = PairAt(text, 5);
    const uint8_t type = PairAt(text, 7);
    unsigned sum = count + offsetHigh + offsetLow + type;
    size_t at = 9;
    // count comes from one byte, so it is at most 255 and fits the kMaxRecordData bytes of
    // out->data.
    for (unsigned i = 0; i < count; ++i, at += 2) {
        const uint8_t byte = PairAt(text, at);
        out->data[i] = byte;
        sum += byte;
    }
    sum += PairAt(text, at);
    // The checksum byte brings the sum to 0 modulo 256. For ":00000001FF" it is 0 + 0 + 0 + 1 +
    // 0xFF = 0x100, whose low byte is 0.
    if ((sum & 0xFFu) != 0) return KLDR_ERR_CHECKSUM;
    // Tested after the checksum, so a type digit damaged on the way is normally reported as a
    // checksum error, not as an unknown type.
    if (type > kHexLinearStart) return KLDR_ERR_RECORD_TYPE;
    // The base records carry exactly one 16-bit value.
    if ((type == kHexSegmentBase || type == kHexLinearBase) && count != 2) return KLDR_ERR_LENGTH;

    out->type = type;
    out->count = count;
    out->address = static_cast<uint32_t>(offsetHigh << 8 | offsetLow);
    return KLDR_OK;
}

unsigned SRecordAddressBytes(uint8_t type) {
    switch (type) {
        case 0:
        case 1:
        case 5:
        case 9:
            return 2;
        case 2:
        case 6:
        case 8:
            return 3;
        case 3:
        case 7:
            return 4;
        default:
            return 0;
    }
}

int ParseSRecord(const char* text, size_t length, Record* out) {
    // 'S' type(1) count(2) address(4, 6 or 8) data(2n) checksum(2); count covers the
    // address, data and checksum bytes.
    if (length < 2 || text[0] != 'S' || text[1] < '0' || text[1] > '9') return KLDR_ERR_SYNTAX;
    if (!AllHex(text, 2, length)) return KLDR_ERR_SYNTAX;
    const auto type = static_cast<uint8_t>(text[1] - '0');
    const unsigned addressBytes = SRecordAddressBytes(type);
    if (addressBytes == 0) return KLDR_ERR_RECORD_TYPE;
    if (length < 4) return KLDR_ERR_LENGTH;
    const uint8_t count = PairAt(text, 2);
    // The second test keeps dataCount below from wrapping: an S1 record needs a count of at least
    // 3, two address bytes and the checksum, and then carries no data.
    if (length != 4 + 2u * count || count < addressBytes + 1) return KLDR_ERR_LENGTH;

    unsigned sum = count;
    uint32_t address = 0;
    size_t at = 4;
    for (unsigned i = 0; i < addressBytes; ++i, at += 2) {
        const uint8_t byte = PairAt(text, at);
        address = address << 8 | byte;
        sum += byte;
    }
    const unsigned dataCount = count - addressBytes - 1;
    for (unsigned i = 0; i < dataCount; ++i, at += 2) {
        const uint8_t byte = PairAt(text, at);
        out->data[i] = byte;
        sum += byte;
    }
    // With the checksum included, the low byte must be 0xFF: "S9030000FC" gives 3 + 0 + 0 + 0xFC =
    // 0xFF.
    sum += PairAt(text, at);
    // The checksum is the ones' complement of the sum of the other bytes.
    if ((sum & 0xFFu) != 0xFFu) return KLDR_ERR_CHECKSUM;

    out->type = type;
    out->count = static_cast<uint8_t>(dataCount);
    out->address = address;
    return KLDR_OK;
}

}  // namespace kelvor::loader

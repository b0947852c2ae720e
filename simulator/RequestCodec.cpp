/*
 * Checks request packets and turns their header and 64-byte CommonBlock into structs. ReadHeader
 * and DecodeCommonBlock get no length, so the caller must first make sure that enough bytes are
 * there. A check stops at the first broken rule and records one status and reason in the Verdict,
 * so the order of the checks decides what the sender is told. Rules that depend on the chip family
 * come last, in CheckFamilyFields.
 */
#include "simulator/RequestCodec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "link/LinkFrame.h"
#include "simulator/Protocol.h"

namespace kelvor::sim {

// The status must not be 0, or Ok() would report a pass. vsnprintf cuts a reason longer than 159
// characters to fit the buffer.
bool Verdict::Fail(uint8_t status, const char* format, ...) {
    Status = status;
    va_list args;
    va_start(args, format);
    std::vsnprintf(Reason, sizeof Reason, format, args);
    va_end(args);
    return false;
}

RequestHeader ReadHeader(const uint8_t* packet) {
    RequestHeader h;
    h.Command = packet[0];
    h.Parameter = ReadLe16(packet + 1);
    h.Mark = packet[3];
    h.FamilyCode = packet[4];
    h.ChipCode = packet[5];
    h.PayloadLength = ReadLe16(packet + 6);
    return h;
}

bool CheckPacket(const uint8_t* packet, size_t length, Verdict& v) {
    // Must come first: the subtractions below are unsigned and would wrap for a packet of fewer
    // than 10 bytes.
    if (length < kHeaderSize + kChecksumSize) {
        return v.Fail(kStatusPacketDataError, "packet of %zu bytes is shorter than a header",
                      length);
    }
    // Index of the last byte the checksum covers, inclusive; for the smallest packet of 10 bytes
    // it is 7.
    const uint32_t last = static_cast<uint32_t>(length - kChecksumSize - 1);
    const uint16_t sent = ReadLe16(packet + length - kChecksumSize);
    const uint16_t computed = link::PacketChecksum(packet, 0, last);
    // Tested before the header fields, so a damaged packet is answered with the checksum status
    // and not with a complaint about a garbled length or mark.
    if (sent != computed) {
        return v.Fail(kStatusPacketError, "checksum %04X, computed %04X", sent, computed);
    }
    const RequestHeader h = ReadHeader(packet);
    if (h.PayloadLength != length - kHeaderSize - kChecksumSize) {
        return v.Fail(kStatusPacketDataError, "payload length %u in a packet of %zu bytes",
                      h.PayloadLength, length);
    }
    if (h.Mark != kHeaderMark) {
        return v.Fail(kStatusPacketDataError, "header byte 3 is %02X, not 13", h.Mark);
    }
    return true;
}

namespace {

// Checks that block[first..last] holds only zeros.
bool Zeros(const uint8_t* block, int first, int last, Verdict& v) {
    for (int i = first; i <= last; ++i) {
        if (block[i] != 0) {
            return v.Fail(kStatusPacketDataError, "CommonBlock byte %d is %02X, not 0", i,
                          block[i]);
        }
    }
    return true;
}

// Runs after the family-independent checks and relies on FamilyCode already matching the request
// header.
bool CheckFamilyFields(const CommonBlock& c, Verdict& v) {
    const uint8_t family = c.FamilyCode;
    if (family == kFamilySi4010) {
        if (c.Si4010Mark != 0 && c.Si4010Mark != 0xF0) {
            return v.Fail(kStatusPacketDataError, "Si4010 mark %02X", c.Si4010Mark);
        }
    } else if (c.Si4010Mark != 0) {
        return v.Fail(kStatusPacketDataError, "Si4010 mark %02X for family %u", c.Si4010Mark,
                      family);
    }

    // One flag value is expected per family, 0 unless listed here; family 249 may send either 0 or
    // 0x02.
    uint8_t variant = 0;
    if (family == 71) variant = 0x01;
    if (family == kFamilyCpt) variant = 0x40;
    const bool variantOk =
        c.ChipVariantFlags == variant || (family == 249 && c.ChipVariantFlags == 0x02);
    if (!variantOk) {
        return v.Fail(kStatusPacketDataError, "chip variant flags %02X for family %u",
                      c.ChipVariantFlags, family);
    }

    // Families 1 to 64 need a count of 2, the others 1; family 0 therefore counts as having one
    // lock byte.
    const uint8_t lockCount = HasTwoLockBytes(family) ? 2 : 1;
    if (c.LockByteCount != lockCount) {
        return v.Fail(kStatusPacketDataError, "lock byte count %u for family %u", c.LockByteCount,
                      family);
    }
    if (ClassOfFamily(family) == FamilyClass::SiM3) {
        if (c.LockByte1 != 0x5A && c.LockByte1 != 0xFF) {
            return v.Fail(kStatusPacketDataError, "SiM3 lock byte %02X", c.LockByte1);
        }
        if (c.LockByte2 != 0xFF) {
            return v.Fail(kStatusPacketDataError, "SiM3 second lock byte %02X", c.LockByte2);
        }
        // Bit 0 of the flags must be set exactly when the lock byte is 0x5A: flags 01 with lock FF
        // are refused, flags 00 with lock FF pass.
        if (((c.SiM3Flags & 1u) != 0) != (c.LockByte1 == 0x5A)) {
            return v.Fail(kStatusPacketDataError, "SiM3 flags %02X disagree with lock %02X",
                          c.SiM3Flags, c.LockByte1);
        }
    } else if (!HasTwoLockBytes(family) && c.LockByte2 != c.LockByte1) {
        // A family with a single lock byte carries it in both places, so the two must be equal.
        return v.Fail(kStatusPacketDataError, "lock bytes %02X and %02X differ", c.LockByte1,
                      c.LockByte2);
    }

    if (family != kFamilySi4010 && c.ReservedPages > 4) {
        return v.Fail(kStatusPacketDataError, "%u reserved pages", c.ReservedPages);
    }
    if (family == kFamilyCpt) {
        // An area may consist of one address, since end may equal start. A start of at most 0xFC00
        // leaves 1024 bytes below 0x10000, as many as kCptProgramBytes.
        if (c.ConfigAreaEnd < c.ConfigAreaStart || c.ConfigAreaStart > 0xFC00u) {
            return v.Fail(kStatusPacketDataError, "configuration area %04X..%04X",
                          c.ConfigAreaStart, c.ConfigAreaEnd);
        }
    }
    return true;
}

}  // namespace

// Reads 64 bytes from b. All fields are stored before the first check, so c is filled even when
// the result is false and must not be used as a valid job then.
bool DecodeCommonBlock(const uint8_t* b, uint8_t family, uint8_t chip, bool nbfTail, CommonBlock& c,
                       Verdict& v) {
    c.Si4010Mark = b[0];
    c.LockByte1 = b[1];
    c.LockByte2 = b[2];
    c.FamilyCode = b[4];
    c.ChipCode = b[5];
    c.RandomByte = b[6];
    c.AutoDetect = b[7];
    c.PowerOnTime = b[8];
    c.LockByteCount = b[9];
    c.RandomWord = ReadLe16(b + 10);
    c.FlashSizeBytes = ReadLe32(b + 16);
    c.FlashSizeKB = ReadLe16(b + 20);
    c.SiM3Flags = b[32];
    c.TargetFlags = b[33];
    c.InterfaceFlags = b[38];
    c.ReservedPages = b[39];
    // Two digits in base 255, low digit first: bytes 10 and 2 give 10 + 255 * 2 = 520. The largest
    // possible result, 65280, still fits 16 bits.
    c.InStableTime = static_cast<uint16_t>(b[44] + 255u * b[45]);
    c.OffStableTime = static_cast<uint16_t>(b[46] + 255u * b[47]);
    c.ChipVariantFlags = b[48];
    c.ImageCrc = ReadLe16(b + 52);
    c.ImageAcc = ReadLe16(b + 54);
    // With nbfTail these bytes belong to an NBF table, so the area is set to 0 instead of taking
    // on unrelated values.
    c.ConfigAreaStart = nbfTail ? 0 : ReadLe16(b + 60);
    c.ConfigAreaEnd = nbfTail ? 0 : ReadLe16(b + 62);

    if (b[3] != kHeaderMark) {
        return v.Fail(kStatusPacketDataError, "CommonBlock byte 3 is %02X, not 13", b[3]);
    }
    if (c.FamilyCode != family || c.ChipCode != chip) {
        return v.Fail(kStatusPacketDataError, "CommonBlock names family %u chip %u, header %u %u",
                      c.FamilyCode, c.ChipCode, family, chip);
    }
    if (c.RandomByte == 0xFF) return v.Fail(kStatusPacketDataError, "random byte is FF");
    if (c.RandomWord == 0xFFFF) return v.Fail(kStatusPacketDataError, "random word is FFFF");
    if (c.AutoDetect != 0 && c.AutoDetect != 0x0F) {
        return v.Fail(kStatusPacketDataError, "auto-detect marker %02X", c.AutoDetect);
    }
    if (c.FlashSizeKB == 0 || c.FlashSizeKB > kMaxFlashKB) {
        return v.Fail(kStatusPacketDataError, "flash size %u KB", c.FlashSizeKB);
    }
    // Counts 256-byte units and then shifts them to bytes: 64 KB gives 256 units and 0x10000
    // bytes. At the 1024 KB limit there are 4096 units, so the 16-bit mask cuts nothing off.
    const uint32_t expectedBytes = static_cast<uint32_t>((c.FlashSizeKB * 4u) & 0xFFFFu) << 8;
    if (c.FlashSizeBytes != expectedBytes) {
        return v.Fail(kStatusPacketDataError, "flash size %08X bytes for %u KB", c.FlashSizeBytes,
                      c.FlashSizeKB);
    }
    // A low digit of 255 would give one time two spellings: 255,0 equals 0,1. The high digit is
    // not limited.
    if (b[44] == 255 || b[46] == 255) {
        return v.Fail(kStatusPacketDataError, "stable time digit %u/%u is not below 255", b[44],
                      b[46]);
    }
    // Bits 0 and 1 must be equal and bit 4 is free, which leaves 00, 03, 10 and 13 (hex) as the
    // accepted values.
    const uint8_t interfaceBits = c.InterfaceFlags & 0x03u;
    if ((c.InterfaceFlags & ~0x13u) != 0 || interfaceBits == 1 || interfaceBits == 2) {
        return v.Fail(kStatusPacketDataError, "interface flags %02X", c.InterfaceFlags);
    }
    if ((c.TargetFlags & ~0x07u) != 0) {
        return v.Fail(kStatusPacketDataError, "target flags %02X", c.TargetFlags);
    }
    if ((c.SiM3Flags & ~0x01u) != 0) {
        return v.Fail(kStatusPacketDataError, "SiM3 flags %02X", c.SiM3Flags);
    }
    // These are the gaps between the fields decoded above; a new field placed in one of them must
    // be taken out of its range.
    if (!Zeros(b, 12, 15, v) || !Zeros(b, 22, 31, v) || !Zeros(b, 34, 37, v) ||
        !Zeros(b, 40, 43, v) || !Zeros(b, 49, 51, v)) {
        return false;
    }
    if (!nbfTail && !Zeros(b, 56, 59, v)) return false;
    return CheckFamilyFields(c, v);
}

// Compares raw bytes, not decoded fields, so a difference in a reserved byte also makes it another
// job. Both blocks must be 64 bytes long.
bool SameJob(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < kCommonBlockSize; ++i) {
        if (i == 6 || i == 10 || i == 11) continue;
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace kelvor::sim

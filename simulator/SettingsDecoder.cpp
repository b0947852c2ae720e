/*
 * Takes a scrambled 1034-byte settings request apart in layers: envelope, descrambling, inner
 * sums, CommonBlock, option groups, texts and filler. Each layer relies on the ones before it, and
 * the first failure ends the decoding with its status. The descrambled payload is kept in the
 * record's Plain array, and the later steps read it through PlainView, which is addressed by
 * request offsets so that the numbers match the packet layout.
 */
#include "simulator/SettingsDecoder.h"

#include <cstring>

#include "link/LinkFrame.h"
#include "link/SettingsScramble.h"
#include "simulator/Protocol.h"

namespace kelvor::sim {

// Both ends are inclusive; a first beyond last gives 0.
uint32_t BinaryCheckSum(const uint8_t* bytes, uint32_t first, uint32_t last) {
    uint32_t sum = 0;
    for (uint32_t i = first; i <= last; ++i) sum += bytes[i];
    return sum;
}

namespace {

// Offsets below are positions in the request; the plain payload starts at offset 8.
constexpr size_t kPayloadStart = 8;
constexpr size_t kTagOffset = 8;
constexpr size_t kCommonOffset = 12;
// Offset 68 is byte 56 of the CommonBlock that starts at 12, so an NBF table placed here covers
// the block's last eight bytes.
constexpr size_t kGroupOffset = 68;
constexpr size_t kQuantityOffset = 92;
constexpr size_t kSi4010TableOffset = 140;
constexpr size_t kTextsOffset = 248;
constexpr size_t kFillerOffset = 312;
constexpr size_t kInnerChecksumOffset = 516;
constexpr size_t kBalanceOffset = 518;
// The copy repeats offsets 8..519, which include the inner checksum and the balancing sum.
constexpr size_t kCopyOffset = 520;
constexpr size_t kCopyLength = 512;
constexpr size_t kFinalChecksumOffset = 1032;

class PlainView {
  public:
    // Keeps a reference, so the array must outlive the view.
    explicit PlainView(const std::array<uint8_t, 1024>& plain) : plain_(plain) {}
    [[nodiscard]] const uint8_t* At(size_t offset) const {
        // Request offset 12 becomes index 4. Nothing is range-checked: offsets must lie in
        // 8..1031, and a wider read must also end there.
        return plain_.data() + (offset - kPayloadStart);
    }
    [[nodiscard]] uint8_t Byte(size_t offset) const { return *At(offset); }
    [[nodiscard]] uint16_t Le16(size_t offset) const { return ReadLe16(At(offset)); }
    [[nodiscard]] uint32_t Le32(size_t offset) const { return ReadLe32(At(offset)); }

  private:
    const std::array<uint8_t, 1024>& plain_;
};

bool ZeroRange(const PlainView& p, size_t first, size_t last, Verdict& v) {
    for (size_t i = first; i <= last; ++i) {
        if (p.Byte(i) != 0) {
            return v.Fail(kStatusPacketDataError, "settings byte %zu is %02X, not 0", i, p.Byte(i));
        }
    }
    return true;
}

// Four 16-bit words take 8 bytes, which is why neighbouring tables are read 8 apart.
void ReadTable(const PlainView& p, size_t offset, std::array<uint16_t, 4>& table) {
    for (size_t i = 0; i < table.size(); ++i) table[i] = p.Le16(offset + 2 * i);
}

// A text field is "?" or the text, filled with zeros; a text of 16 characters or more
// fills it without a terminating zero.
bool ReadText(const PlainView& p, size_t offset, char* text, Verdict& v) {
    const uint8_t* field = p.At(offset);
    if (field[0] == 0) {
        return v.Fail(kStatusPacketDataError, "text field at %zu is empty", offset);
    }
    size_t length = 0;
    while (length < kSettingsTextSize && field[length] != 0) ++length;
    // Bytes after the first zero must be zero too, so nothing can hide behind the end of a text.
    for (size_t i = length; i < kSettingsTextSize; ++i) {
        if (field[i] != 0) {
            return v.Fail(kStatusPacketDataError, "text field at %zu has byte %02X after its end",
                          offset, field[i]);
        }
    }
    // The buffer needs kSettingsTextSize + 1 characters, because a text that fills its field still
    // gets a terminating zero here.
    std::memcpy(text, field, length);
    text[length] = '\0';
    return true;
}

bool CheckEnvelope(const uint8_t* packet, size_t length, Verdict& v) {
    // The exact length is settled first; all fixed offsets used later, up to the final checksum at
    // 1032..1033, depend on it.
    if (length != kSettingsRequestLength) {
        return v.Fail(kStatusPacketDataError, "settings request of %zu bytes, not 1034", length);
    }
    if (!CheckPacket(packet, length, v)) return false;
    const RequestHeader h = ReadHeader(packet);
    if (h.Command != kCmdSettings) {
        return v.Fail(kStatusPacketDataError, "command %02X is not a settings request", h.Command);
    }
    if (h.Parameter != 0) {
        return v.Fail(kStatusPacketDataError, "settings parameter %04X, not 0", h.Parameter);
    }
    if (!IsSupportedFamily(h.FamilyCode)) {
        return v.Fail(kStatusChipUnmatched, "family %u is not supported", h.FamilyCode);
    }
    return true;
}

bool CheckInnerSums(const uint8_t* packet, const PlainView& p, Verdict& v) {
    // Tested before the sums because a wrong mask shows up here at once, with the four bytes in
    // the reason.
    if (std::memcmp(p.At(kTagOffset), "MFZW", 4) != 0) {
        return v.Fail(kStatusChecksumError, "tag %02X %02X %02X %02X after descrambling, not MFZW",
                      p.Byte(8), p.Byte(9), p.Byte(10), p.Byte(11));
    }
    // The inner checksum runs over offsets 8..515 of the plain block.
    const uint8_t* plain = p.At(kPayloadStart);
    // The last index is 516 - 1 - 8 = 507, so the checksum covers the first 508 plain bytes.
    const uint16_t inner = link::PacketChecksum(plain, 0, kInnerChecksumOffset - 1 - kPayloadStart);
    if (inner != p.Le16(kInnerChecksumOffset)) {
        return v.Fail(kStatusChecksumError, "inner checksum %04X, computed %04X",
                      p.Le16(kInnerChecksumOffset), inner);
    }
    // Includes the two inner checksum bytes, so it can only be formed after them. Sum and balance
    // must cancel in 16 bits: a sum of F234 needs a balance of 0DCC.
    const uint32_t sum = BinaryCheckSum(plain, 0, kBalanceOffset - 1 - kPayloadStart);
    const uint16_t balance = p.Le16(kBalanceOffset);
    if (static_cast<uint16_t>(sum + balance) != 0) {
        return v.Fail(kStatusChecksumError, "balancing sum %04X does not balance %04X", balance,
                      static_cast<unsigned>(sum & 0xFFFFu));
    }
    // Both halves meet the same masks, so they must agree before and after descrambling.
    if (std::memcmp(packet + kPayloadStart, packet + kCopyOffset, kCopyLength) != 0) {
        return v.Fail(kStatusChecksumError, "the copy at 520..1031 differs from 8..519");
    }
    return true;
}

// Offsets 68..91 have two layouts: three NBF tables when nbfTail is set, otherwise the serial
// number fields after the CommonBlock.
bool ReadGroups(const PlainView& p, bool nbfTail, bool si4010, SettingsRecord& out, Verdict& v) {
    if (nbfTail) {
        ReadTable(p, kGroupOffset, out.NbfSize);
        ReadTable(p, kGroupOffset + 8, out.NbfCrc);
        ReadTable(p, kGroupOffset + 16, out.NbfAcc);
    } else {
        out.SNEnabled = p.Byte(76);
        out.SNSize = p.Byte(77);
        out.SNGain = p.Le16(78);
        out.SNAddress = p.Le32(80);
        out.SNValue = p.Le32(84);
        if (out.SNEnabled != 0 && out.SNEnabled != 0x0F) {
            return v.Fail(kStatusPacketDataError, "S/N marker %02X", out.SNEnabled);
        }
        if (out.SNSize != 4) return v.Fail(kStatusPacketDataError, "S/N size %u", out.SNSize);
        // A disabled serial number must carry neutral values, 0 and FFFFFFFF; the size must be 4
        // even then.
        if (out.SNEnabled == 0 && (out.SNValue != 0 || out.SNAddress != 0xFFFFFFFFu)) {
            return v.Fail(kStatusPacketDataError, "S/N off but value %08X at address %08X",
                          out.SNValue, out.SNAddress);
        }
        if (!ZeroRange(p, 88, 91, v)) return false;
    }

    out.QuantityControl = p.Byte(kQuantityOffset);
    out.QuantityLimit = static_cast<int32_t>(p.Le32(94));
    if (out.QuantityControl != 0 && out.QuantityControl != 0x0F) {
        return v.Fail(kStatusPacketDataError, "quantity marker %02X", out.QuantityControl);
    }
    // Four FF bytes read as a signed number give -1, the only limit accepted while the control is
    // off.
    if (out.QuantityControl == 0 && out.QuantityLimit != -1) {
        return v.Fail(kStatusPacketDataError, "quantity control off but limit %d",
                      out.QuantityLimit);
    }
    // Leaves out 140..163, whose rule depends on the family and follows below.
    if (!ZeroRange(p, 93, 93, v) || !ZeroRange(p, 98, 139, v) || !ZeroRange(p, 164, 247, v)) {
        return false;
    }

    if (si4010) {
        std::array<uint16_t, 4> size{}, crc{}, acc{};
        ReadTable(p, kSi4010TableOffset, size);
        ReadTable(p, kSi4010TableOffset + 8, crc);
        ReadTable(p, kSi4010TableOffset + 16, acc);
        // With nbfTail the tables arrive twice and must agree; otherwise the ones at 140 are the
        // sole source.
        if (nbfTail && (size != out.NbfSize || crc != out.NbfCrc || acc != out.NbfAcc)) {
            return v.Fail(kStatusPacketDataError, "the two NBF tables differ");
        }
        out.NbfSize = size;
        out.NbfCrc = crc;
        out.NbfAcc = acc;
    } else if (!ZeroRange(p, kSi4010TableOffset, kSi4010TableOffset + 23, v)) {
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 only after every layer has passed. The record is reset first and filled as decoding
// goes on, so after a failure it may be partly filled. A null verdict is allowed; the reason is
// then dropped.
uint8_t DecodeSettingsRequest(const uint8_t* packet, size_t length, bool programmerV4,
                              SettingsRecord& out, Verdict* verdict) {
    Verdict local;
    Verdict& v = verdict != nullptr ? *verdict : local;
    v = Verdict{};
    out = SettingsRecord{};
    if (!CheckEnvelope(packet, length, v)) return v.Status;
    out.Header = ReadHeader(packet);

    const uint8_t maskA = link::SettingsMaskA(out.Header.Parameter);
    const uint8_t maskB = link::SettingsMaskB();
    // XOR undoes itself, so applying the masks again restores the plain bytes. They alternate by
    // payload position, with maskA on offset 8. CheckEnvelope has already made sure that the
    // parameter behind maskA is 0.
    for (size_t i = 0; i < out.Plain.size(); ++i) {
        out.Plain[i] =
            static_cast<uint8_t>(packet[kPayloadStart + i] ^ (i % 2 == 0 ? maskA : maskB));
    }
    const PlainView p(out.Plain);
    if (!CheckInnerSums(packet, p, v)) return v.Status;

    const bool si4010 = out.Header.FamilyCode == kFamilySi4010;
    // Only a Si4010 request to a programmer that is not V4 uses the tail layout; programmerV4 has
    // no effect for other families.
    out.NbfInCommonTail = si4010 && !programmerV4;
    if (!DecodeCommonBlock(p.At(kCommonOffset), out.Header.FamilyCode, out.Header.ChipCode,
                           out.NbfInCommonTail, out.Common, v)) {
        return v.Status;
    }
    if (!ReadGroups(p, out.NbfInCommonTail, si4010, out, v)) return v.Status;

    char* texts[4] = {out.ChipName, out.ImageName, out.ImageVersion, out.ImageDate};
    for (size_t i = 0; i < 4; ++i) {
        if (!ReadText(p, kTextsOffset + kSettingsTextSize * i, texts[i], v)) return v.Status;
    }
    // Offsets 312..515 may hold any value except FF.
    for (size_t i = kFillerOffset; i < kInnerChecksumOffset; ++i) {
        if (p.Byte(i) == 0xFF) {
            v.Fail(kStatusPacketDataError, "filler byte %zu is FF", i);
            return v.Status;
        }
    }
    static_assert(kFinalChecksumOffset + 2 == kSettingsRequestLength);
    return kStatusOk;
}

}  // namespace kelvor::sim

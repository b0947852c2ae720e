#pragma once

// What the programmer's firmware knows of the link: command codes, statuses, sizes and
// family classes. Written from the protocol, independent of the application's builders.

#include <cstdint>

namespace kelvor::sim {

// Command codes (byte 0 of a request).
inline constexpr uint8_t kCmdSettings = 0x53;
inline constexpr uint8_t kCmdImageBlock = 0x55;
inline constexpr uint8_t kCmdControl = 0x93;
inline constexpr uint8_t kCmdProgramBlock = 0x95;
inline constexpr uint8_t kCmdReadBlock = 0x9B;

// Sub-functions of kCmdControl (its parameter).
inline constexpr uint16_t kControlErase = 0x03;
inline constexpr uint16_t kControlBlankCheck = 0x05;
inline constexpr uint16_t kControlWriteLock = 0x35;
inline constexpr uint16_t kControlVerifyStart = 0x53;

inline constexpr uint8_t kHeaderMark = 0x13;  // byte 3 of every request and of a CommonBlock
inline constexpr uint8_t kIdentifySignature[3] = {0xA3, 0xA5, 0x35};
inline constexpr uint16_t kIdentityTextOffset = 27;

// Sizes of the packets and of their parts.
inline constexpr uint16_t kHeaderSize = 8;
inline constexpr uint16_t kChecksumSize = 2;
inline constexpr uint16_t kCommonBlockSize = 64;
inline constexpr uint16_t kBlockBytes = 4096;  // one 4 KB block of image or flash
inline constexpr uint16_t kSettingsPayload = 1024;
inline constexpr uint16_t kSi4010SlotBytes = 5120;     // one NBF slot
inline constexpr uint16_t kSi4010BlockPayload = 5136;  // 16 bytes of header and one slot
inline constexpr uint16_t kSi4010BlankPayload = 272;
inline constexpr uint16_t kCptProgramBytes = 1024;
inline constexpr uint16_t kCptReadBytes = 512;
inline constexpr uint32_t kImageSize = 1048576;
inline constexpr uint16_t kMaxFlashKB = 1024;
inline constexpr uint8_t kSi4010Slots = 4;

// Largest request and reply packets.
inline constexpr uint16_t kMaxRequestPacket = kHeaderSize + kSi4010BlockPayload + kChecksumSize;
inline constexpr uint16_t kMaxReplyPacket = kHeaderSize + kBlockBytes + kChecksumSize;

// Statuses the firmware answers with (byte 8 of a status reply).
inline constexpr uint8_t kStatusOk = 0;
inline constexpr uint8_t kStatusMatch = 6;
inline constexpr uint8_t kStatusNoResponse = 2;
inline constexpr uint8_t kStatusNotErased = 4;
inline constexpr uint8_t kStatusWriteProtected = 16;
inline constexpr uint8_t kStatusReadProtected = 19;
inline constexpr uint8_t kStatusNotBlank = 21;
inline constexpr uint8_t kStatusPacketError = 35;      // request checksum wrong
inline constexpr uint8_t kStatusUnknownCommand = 37;   // code or sub-function not known here
inline constexpr uint8_t kStatusPacketDataError = 42;  // framing, header, length or a field wrong
inline constexpr uint8_t kStatusVerifyError = 49;
inline constexpr uint8_t kStatusChecksumError = 52;  // a checksum inside the settings block
inline constexpr uint8_t kStatusChipUnmatched = 54;
inline constexpr uint8_t kStatusAddressOutOfChip = 85;
inline constexpr uint8_t kStatusCommunicationError = 224;  // request out of sequence
// Burn errors of the Si4010 NVM (bit 7 set).
inline constexpr uint8_t kBurnBitConflict = 130;
inline constexpr uint8_t kBurnOutsideNvm = 132;
inline constexpr uint8_t kBurnNotEmpty = 136;

// Families that change what the firmware does.
inline constexpr uint8_t kFamilyCpt = 224;
inline constexpr uint8_t kFamilySi4010 = 240;

enum class FamilyClass : uint8_t { Flash8051, SiM3, Cpt, Si4010 };
inline constexpr int kFamilyClassCount = 4;

[[nodiscard]] constexpr FamilyClass ClassOfFamily(uint8_t family) {
    if (family == kFamilyCpt) return FamilyClass::Cpt;
    if (family == kFamilySi4010) return FamilyClass::Si4010;
    if (family >= 248) return FamilyClass::SiM3;
    return FamilyClass::Flash8051;
}

// The family codes of the chips this programmer supports.
[[nodiscard]] constexpr bool IsSupportedFamily(uint8_t family) {
    constexpr uint8_t kFamilies[] = {0,   16,  21,  32,  64,  65,  69,  71,  73,  74,
                                     75,  76,  77,  80,  96,  101, 103, 107, 109, 112,
                                     128, 131, 133, 134, 135, 224, 240, 248, 249, 250};
    for (uint8_t f : kFamilies) {
        if (f == family) return true;
    }
    return false;
}

// Families whose lock is a read lock byte and a write/erase lock byte.
[[nodiscard]] constexpr bool HasTwoLockBytes(uint8_t family) {
    return family >= 1 && family <= 64;
}

// What a request asks for, as far as faults and the log care. The group names are those of
// the --status option.
enum class RequestKind : uint8_t {
    Identify,
    Settings,
    ImageBlock,
    Erase,
    BlankCheck,
    WriteLock,
    VerifyStart,
    ProgramBlock,
    ReadBlock,
    Unknown,
};

[[nodiscard]] constexpr const char* RequestKindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::Identify:
            return "identify";
        case RequestKind::Settings:
            return "settings";
        case RequestKind::ImageBlock:
            return "image";
        case RequestKind::Erase:
            return "erase";
        case RequestKind::BlankCheck:
            return "blank";
        case RequestKind::WriteLock:
            return "lock";
        case RequestKind::VerifyStart:
            return "verify";
        case RequestKind::ProgramBlock:
            return "program";
        case RequestKind::ReadBlock:
            return "read";
        case RequestKind::Unknown:
            break;
    }
    return "unknown";
}

[[nodiscard]] constexpr uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] constexpr uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
constexpr void WriteLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFFu);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace kelvor::sim

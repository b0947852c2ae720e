#pragma once

// Decoding and checking of request headers and of the 64-byte CommonBlock.

#include <cstddef>
#include <cstdint>

namespace kelvor::sim {

// The outcome of a check: a status (0 when the check passed) and why it failed.
struct Verdict {
    uint8_t Status = 0;
    char Reason[160] = {};

    [[nodiscard]] bool Ok() const { return Status == 0; }
    // Records a failure; returns false so that checks read `return v.Fail(...)`.
    bool Fail(uint8_t status, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

struct RequestHeader {
    uint8_t Command = 0;
    uint16_t Parameter = 0;
    uint8_t Mark = 0;  // byte 3, always 0x13
    uint8_t FamilyCode = 0;
    uint8_t ChipCode = 0;
    uint16_t PayloadLength = 0;
};

// Reads the 8 header bytes; length must be at least 8.
[[nodiscard]] RequestHeader ReadHeader(const uint8_t* packet);

// Checks what every request shares: at least header and checksum, the PacketChecksum over
// all bytes before it, the payload length against the packet length and the 0x13 mark.
[[nodiscard]] bool CheckPacket(const uint8_t* packet, size_t length, Verdict& verdict);

// The job description carried by most requests, decoded.
struct CommonBlock {
    uint8_t Si4010Mark = 0;
    uint8_t LockByte1 = 0;
    uint8_t LockByte2 = 0;
    uint8_t FamilyCode = 0;
    uint8_t ChipCode = 0;
    uint8_t RandomByte = 0;
    uint8_t AutoDetect = 0;  // 0x0F or 0 as sent
    uint8_t PowerOnTime = 0;
    uint8_t LockByteCount = 0;
    uint16_t RandomWord = 0;
    uint32_t FlashSizeBytes = 0;
    uint16_t FlashSizeKB = 0;
    uint8_t SiM3Flags = 0;
    uint8_t TargetFlags = 0;
    uint8_t InterfaceFlags = 0;
    uint8_t ReservedPages = 0;
    uint16_t InStableTime = 0;
    uint16_t OffStableTime = 0;
    uint8_t ChipVariantFlags = 0;
    uint16_t ImageCrc = 0;
    uint16_t ImageAcc = 0;
    uint16_t ConfigAreaStart = 0;
    uint16_t ConfigAreaEnd = 0;
};

// Decodes and checks a CommonBlock against the family and chip of its request header.
// nbfTail: the settings block of an older programmer carries the NBF sizes in the last
// eight bytes, so they are not checked here.
[[nodiscard]] bool DecodeCommonBlock(const uint8_t* block, uint8_t family, uint8_t chip,
                                     bool nbfTail, CommonBlock& out, Verdict& verdict);

// True when two CommonBlocks describe the same job (the random bytes 6, 10, 11 aside).
[[nodiscard]] bool SameJob(const uint8_t* a, const uint8_t* b);

// The CPT family's requests take their bytes from the configuration-area start with its
// low four bits cleared.
[[nodiscard]] constexpr uint32_t CptStartIndex(uint16_t configAreaStart) {
    return configAreaStart & 0xFFF0u;
}

}  // namespace kelvor::sim

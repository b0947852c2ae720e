#pragma once

// The upgrade protocol: identification and choice of image, the program and verify
// requests, the transformation of each block's bytes, and the checks of every reply.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/UpgradeLink.h"
#include "upgrade_tool/UpgradeResult.h"

namespace kelvor::upgrade {

inline constexpr uint16_t kRegionStart = 0x2000;
inline constexpr uint16_t kRegionEnd = 0x47FF;
inline constexpr uint16_t kBlockUnits = 0x400;  // address units per block
inline constexpr size_t kBlockBytes = 2048;     // one address unit holds two image bytes
inline constexpr uint8_t kProgramCommand = 0xB7;
inline constexpr uint8_t kVerifyCommand = 0xBA;
inline constexpr uint8_t kProgramMarker = 0x0F;
inline constexpr size_t kCommandPacketSize = 10;
inline constexpr size_t kProgramPacketSize = 2058;
inline constexpr size_t kIdentifyRequestSize = 3;
inline constexpr uint8_t kIdentifySignature[kIdentifyRequestSize] = {0xA3, 0xA5, 0x35};
inline constexpr uint16_t kIdentifyMinimum = 30;
inline constexpr uint16_t kProgramReplyMinimum = 10;
inline constexpr uint16_t kVerifyReplySize = 28;
inline constexpr size_t kKernelIdentityLength = 21;
inline constexpr size_t kKernelIdentityOffset = 5;
inline constexpr size_t kDescriptionOffset = 27;
inline constexpr size_t kDescriptionCapacity = 52;
inline constexpr size_t kDescriptionShown = 51;
inline constexpr char kModelName[] = "Kelvor840GPX";
inline constexpr char kKernelV30[] = "KL840GPX_Ep KNEL V3.0";
inline constexpr char kKernelV32[] = "KL840GPX_Ep KNEL V3.2";

// Blocks between start and end (address units), counting a partial last block.
[[nodiscard]] constexpr uint16_t ComputeBlockCount(uint16_t start, uint16_t end) {
    const unsigned span = static_cast<unsigned>(end - start);
    return static_cast<uint16_t>(span / kBlockUnits + (span % kBlockUnits != 0 ? 1 : 0));
}
inline constexpr uint16_t kBlockCount = ComputeBlockCount(kRegionStart, kRegionEnd);
static_assert(kBlockCount * kBlockBytes == kReleaseImageBytes);

struct Identification {
    char kernelIdentity[kKernelIdentityLength + 1] = {};
    char description[kDescriptionCapacity + 1] = {};
    bool useV3Image = false;
    uint16_t expectedSum1 = 0;
    uint16_t expectedSum2 = 0;
    uint16_t regionStart = kRegionStart;
    uint16_t regionEnd = kRegionEnd;
    // The firmware version the description reports ("... FW 1.2.0"), when it reports one.
    bool reportsVersion = false;
    ReleaseVersion reportedVersion;
};

enum class IdentifyOutcome {
    Ignored,        // not an identify reply
    NoDescription,  // L = 0: the programmer offers no description
    Mismatch,       // not a programmer of this model; nothing changed
    Matched,        // identification and image choice set
};

// True for the two kernels that take the V3 image.
[[nodiscard]] bool IsV3Kernel(const char* identity);

// Applies a decoded identify reply of length bytes to *id. Bytes the reply does not hold
// read as zero.
[[nodiscard]] IdentifyOutcome ApplyIdentifyReply(const uint8_t* reply, uint16_t length,
                                                 const ReleaseSet* release, Identification* id);

// The firmware version a device description reports: the first "FW" followed by a version
// ("FW 1.2.0", "FW1.2"), as a word of its own. False when it reports none.
[[nodiscard]] bool ReportedFirmwareVersion(const char* description, ReleaseVersion* out);

// The text shown for a matched identification: "KNV3: " or "KNV1: " and the description,
// at most 51 characters of it.
[[nodiscard]] std::string DeviceLabelText(const Identification& id);

// Writes the 2048 transformed bytes of the block at address (block index index) to out.
// False, with nothing written, for an address outside the region or a misaligned one.
[[nodiscard]] bool ScrambleBlock(const ReleaseSet& release, bool useV3, uint16_t address,
                                 uint8_t index, uint8_t* out);

// The ten-byte command packet.
void BuildCommandPacket(uint8_t command, uint16_t address, uint8_t* out);
// The 2058-byte program packet of the block at address; false when the address is not one
// of the region's block addresses.
[[nodiscard]] bool BuildProgramPacket(const ReleaseSet& release, bool useV3, uint16_t address,
                                      uint16_t blockCount, uint8_t* out);

// Checks of decoded replies (the steps after the frame has been decoded).
[[nodiscard]] UpgradeResult CheckProgramReplyBytes(const uint8_t* reply, uint16_t length);
[[nodiscard]] UpgradeResult CheckVerifyReplyBytes(const uint8_t* reply, uint16_t length);
// 0 when the four checksum words of a verify reply (at least 28 bytes) equal the expected
// ones, 77 otherwise.
[[nodiscard]] UpgradeResult EvaluateVerifyReply(const uint8_t* reply, const Identification& id);

class UpgradeProtocol {
  public:
    using Sleeper = std::function<void(unsigned milliseconds)>;

    UpgradeProtocol(UpgradeLink& link, Sleeper sleep);

    // The release set in use, or none (then nothing is programmed).
    void SetReleaseSet(const ReleaseSet* release) { release_ = release; }
    [[nodiscard]] const ReleaseSet* Release() const { return release_; }

    void SendIdentify();
    [[nodiscard]] UpgradeResult ReadIdentifyReply(unsigned waitMs);
    // Identification from the reply just read.
    [[nodiscard]] IdentifyOutcome ApplyIdentify();

    void SendCommand(uint8_t command, uint16_t address);
    // False, with nothing sent, when no release set is present or the address is not a
    // block address of the region.
    bool SendProgramBlock(uint16_t address, uint16_t blockCount);
    [[nodiscard]] UpgradeResult CheckProgramReply();
    [[nodiscard]] UpgradeResult CheckVerifyReply();
    [[nodiscard]] UpgradeResult EvaluateVerify() const;

    void Pause(unsigned milliseconds) const;

    [[nodiscard]] const Identification& Id() const { return id_; }
    [[nodiscard]] UpgradeLink& Link() { return link_; }

  private:
    UpgradeLink& link_;
    Sleeper sleep_;
    const ReleaseSet* release_ = nullptr;
    Identification id_;
    uint16_t replyLength_ = 0;
};

}  // namespace kelvor::upgrade

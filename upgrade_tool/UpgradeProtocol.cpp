#include "upgrade_tool/UpgradeProtocol.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "link/LinkFrame.h"

namespace kelvor::upgrade {

namespace {

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

// The byte at position i of a reply of length bytes; zero beyond its end.
uint8_t ByteAt(const uint8_t* reply, uint16_t length, size_t i) {
    return i < length ? reply[i] : 0;
}

bool BlockIndexOf(uint16_t address, uint8_t* index) {
    if (address < kRegionStart) return false;
    const unsigned offset = static_cast<unsigned>(address - kRegionStart);
    if (offset % kBlockUnits != 0 || offset / kBlockUnits >= kBlockCount) return false;
    *index = static_cast<uint8_t>(offset / kBlockUnits);
    return true;
}

}  // namespace

bool IsV3Kernel(const char* identity) {
    return std::strncmp(identity, kKernelV30, kKernelIdentityLength) == 0 ||
           std::strncmp(identity, kKernelV32, kKernelIdentityLength) == 0;
}

IdentifyOutcome ApplyIdentifyReply(const uint8_t* reply, uint16_t length, const ReleaseSet* release,
                                   Identification* id) {
    for (size_t i = 0; i < kIdentifyRequestSize; ++i) {
        if (ByteAt(reply, length, i) != kIdentifySignature[i]) return IdentifyOutcome::Ignored;
    }
    const size_t l = ByteAt(reply, length, 3);
    if (l == 0) return IdentifyOutcome::NoDescription;

    char description[kDescriptionCapacity + 1] = {};
    for (size_t i = 0; i <= l && i < kDescriptionCapacity; ++i) {
        description[i] = static_cast<char>(ByteAt(reply, length, kDescriptionOffset + i));
    }
    // Characters 9 to 11 of the description name the model's suffix.
    constexpr size_t kSuffixAt = 9;
    constexpr size_t kSuffixLength = 3;
    if (std::memcmp(description + kSuffixAt, kModelName + kSuffixAt, kSuffixLength) != 0) {
        return IdentifyOutcome::Mismatch;
    }

    std::memcpy(id->description, description, sizeof description);
    for (size_t i = 0; i < kKernelIdentityLength; ++i) {
        id->kernelIdentity[i] = static_cast<char>(ByteAt(reply, length, kKernelIdentityOffset + i));
    }
    id->kernelIdentity[kKernelIdentityLength] = '\0';
    id->useV3Image = IsV3Kernel(id->kernelIdentity);
    if (release != nullptr) {
        const ReleaseImage& image = ChosenImage(*release, id->useV3Image);
        id->expectedSum1 = image.expectedSum1;
        id->expectedSum2 = image.expectedSum2;
    } else {
        id->expectedSum1 = 0;
        id->expectedSum2 = 0;
    }
    id->regionStart = kRegionStart;
    id->regionEnd = kRegionEnd;
    id->reportsVersion = ReportedFirmwareVersion(id->description, &id->reportedVersion);
    if (!id->reportsVersion) id->reportedVersion = ReleaseVersion{};
    return IdentifyOutcome::Matched;
}

bool ReportedFirmwareVersion(const char* description, ReleaseVersion* out) {
    const std::string_view text(description, strnlen(description, kDescriptionCapacity));
    for (size_t at = text.find("FW"); at != std::string_view::npos; at = text.find("FW", at + 1)) {
        if (at > 0 && text[at - 1] != ' ') continue;
        size_t begin = at + 2;
        if (begin < text.size() && text[begin] == ' ') ++begin;
        size_t end = begin;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
            ++end;
        }
        if (end < text.size() && text[end] != ' ') continue;
        if (ParseVersionText(text.substr(begin, end - begin), out)) return true;
    }
    return false;
}

std::string DeviceLabelText(const Identification& id) {
    std::string text = id.useV3Image ? "KNV3: " : "KNV1: ";
    text.append(id.description, strnlen(id.description, kDescriptionShown));
    return text;
}

bool ScrambleBlock(const ReleaseSet& release, bool useV3, uint16_t address, uint8_t index,
                   uint8_t* out) {
    uint8_t addressIndex = 0;
    if (!BlockIndexOf(address, &addressIndex) || index >= kBlockCount) return false;
    // Blocks 2j and 2j + 1 share the key pair at entries 2j and 2j + 1.
    const size_t pair = static_cast<size_t>(index & ~1u);
    if (pair + 1 >= release.keyTableLength) return false;
    const ReleaseImage& image = ChosenImage(release, useV3);
    const uint8_t evenKey = static_cast<uint8_t>(release.keyTable[pair] ^ release.commonMask);
    const uint8_t oddKey = static_cast<uint8_t>(release.keyTable[pair + 1] ^ release.commonMask);
    const uint8_t even = static_cast<uint8_t>(image.evenMask ^ evenKey);
    const uint8_t odd = static_cast<uint8_t>(image.oddMask ^ oddKey);
    const uint8_t* source = image.bytes.data() + 2 * static_cast<size_t>(address - kRegionStart);
    for (size_t k = 0; k < kBlockBytes; k += 2) {
        out[k] = static_cast<uint8_t>(source[k] ^ even);
        out[k + 1] = static_cast<uint8_t>(source[k + 1] ^ odd);
    }
    return true;
}

void BuildCommandPacket(uint8_t command, uint16_t address, uint8_t* out) {
    std::memset(out, 0, kCommandPacketSize);
    out[0] = command;
    out[1] = static_cast<uint8_t>(address);
    out[2] = static_cast<uint8_t>(address >> 8);
    const uint16_t checksum = link::PacketChecksum(out, 0, 7);
    out[8] = static_cast<uint8_t>(checksum);
    out[9] = static_cast<uint8_t>(checksum >> 8);
}

bool BuildProgramPacket(const ReleaseSet& release, bool useV3, uint16_t address,
                        uint16_t blockCount, uint8_t* out) {
    uint8_t index = 0;
    if (!BlockIndexOf(address, &index)) return false;
    out[0] = kProgramCommand;
    out[1] = static_cast<uint8_t>(address);
    out[2] = static_cast<uint8_t>(address >> 8);
    out[3] = index;
    out[4] = static_cast<uint8_t>(blockCount);
    out[5] = kProgramMarker;
    out[6] = static_cast<uint8_t>(kBlockBytes);
    out[7] = static_cast<uint8_t>(kBlockBytes >> 8);
    if (!ScrambleBlock(release, useV3, address, index, out + 8)) return false;
    // Only the high byte of the checksum travels, followed by a zero byte.
    const uint16_t checksum = link::PacketChecksum(out, 0, 8 + kBlockBytes - 1);
    out[8 + kBlockBytes] = static_cast<uint8_t>(checksum >> 8);
    out[9 + kBlockBytes] = 0;
    return true;
}

UpgradeResult CheckProgramReplyBytes(const uint8_t* reply, uint16_t length) {
    if (length < 11) return kUpgradeShortFrame;
    if (Word(reply + 6) == 0) return kUpgradeZeroLength;
    if (link::PacketChecksum(reply, 0, 8) != Word(reply + length - 2)) return kUpgradeChecksum;
    return reply[8];
}

UpgradeResult CheckVerifyReplyBytes(const uint8_t* reply, uint16_t length) {
    if (length < kVerifyReplySize) return kUpgradeShortFrame;
    return Word(reply + 6) == 1 ? reply[8] : kUpgradeOk;
}

UpgradeResult EvaluateVerifyReply(const uint8_t* reply, const Identification& id) {
    const bool sum2 = Word(reply + 8) == id.expectedSum2 && Word(reply + 26) == id.expectedSum2;
    const bool sum1 = Word(reply + 10) == id.expectedSum1 && Word(reply + 24) == id.expectedSum1;
    return sum1 && sum2 ? kUpgradeOk : kUpgradeSumMismatch;
}

UpgradeProtocol::UpgradeProtocol(UpgradeLink& link, Sleeper sleep)
    : link_(link), sleep_(std::move(sleep)) {}

void UpgradeProtocol::Pause(unsigned milliseconds) const {
    if (sleep_) sleep_(milliseconds);
}

void UpgradeProtocol::SendIdentify() {
    uint8_t* frame = link_.FrameBuffer();
    std::memcpy(frame, kIdentifySignature, kIdentifyRequestSize);
    link_.SendFrame(frame, kIdentifyRequestSize);
}

UpgradeResult UpgradeProtocol::ReadIdentifyReply(unsigned waitMs) {
    Pause(waitMs);
    replyLength_ = 0;
    const uint16_t n = link_.ReceiveRaw(kIdentifyMinimum);
    if (n == 0) return kUpgradeNoReply;
    return link_.DecodeFrame(link_.ReceiveBuffer(), n, &replyLength_);
}

IdentifyOutcome UpgradeProtocol::ApplyIdentify() {
    return ApplyIdentifyReply(link_.FrameBuffer(), replyLength_, release_, &id_);
}

void UpgradeProtocol::SendCommand(uint8_t command, uint16_t address) {
    uint8_t* frame = link_.FrameBuffer();
    BuildCommandPacket(command, address, frame);
    link_.SendFrame(frame, kCommandPacketSize);
}

bool UpgradeProtocol::SendProgramBlock(uint16_t address, uint16_t blockCount) {
    if (release_ == nullptr) return false;
    uint8_t* frame = link_.FrameBuffer();
    if (!BuildProgramPacket(*release_, id_.useV3Image, address, blockCount, frame)) return false;
    link_.SendFrame(frame, kProgramPacketSize);
    return true;
}

UpgradeResult UpgradeProtocol::CheckProgramReply() {
    replyLength_ = 0;
    const uint16_t n = link_.ReceiveRaw(kProgramReplyMinimum);
    if (n < 2) return kUpgradeReplyTimeout;
    const UpgradeResult decoded = link_.DecodeFrame(link_.ReceiveBuffer(), n, &replyLength_);
    if (decoded != kUpgradeOk) return decoded;
    return CheckProgramReplyBytes(link_.FrameBuffer(), replyLength_);
}

UpgradeResult UpgradeProtocol::CheckVerifyReply() {
    replyLength_ = 0;
    const uint16_t n = link_.ReceiveRaw(kVerifyReplySize);
    if (n == 0) return kUpgradeReplyTimeout;
    const UpgradeResult decoded = link_.DecodeFrame(link_.ReceiveBuffer(), n, &replyLength_);
    if (decoded != kUpgradeOk) return decoded;
    return CheckVerifyReplyBytes(link_.FrameBuffer(), replyLength_);
}

UpgradeResult UpgradeProtocol::EvaluateVerify() const {
    // Only a reply that passed CheckVerifyReply (28 bytes or more) is evaluated.
    if (replyLength_ < kVerifyReplySize) return kUpgradeSumMismatch;
    return EvaluateVerifyReply(link_.FrameBuffer(), id_);
}

}  // namespace kelvor::upgrade

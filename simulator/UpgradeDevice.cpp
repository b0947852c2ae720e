#include "simulator/UpgradeDevice.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "link/LinkFrame.h"

namespace kelvor::sim {

namespace {

constexpr uint8_t kIdentify[3] = {0xA3, 0xA5, 0x35};
constexpr uint8_t kProgram = 0xB7;
constexpr uint8_t kVerify = 0xBA;
constexpr size_t kKernelLength = 21;
constexpr size_t kProgramPacket = 2058;
constexpr size_t kBlockBytes = 2048;
constexpr uint16_t kFirstBlock = 0x2000;
constexpr uint16_t kLastAddress = 0x47FF;
constexpr uint16_t kBlockUnits = 0x400;
constexpr unsigned kBlocks = 10;
constexpr size_t kTrailer = 4;  // 0xFF bytes the upgrade tool puts behind every frame
constexpr size_t kVerifyReply = 28;

constexpr uint8_t kStatusChecksum = 35;
constexpr uint8_t kStatusCommand = 41;
constexpr uint8_t kStatusLength = 43;

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Frames a reply packet into out; 0 when it does not fit.
size_t Frame(const uint8_t* packet, uint16_t n, uint8_t* out, size_t capacity) {
    uint8_t frame[2 * 600 + 7];
    if (2u * n + 7u > sizeof frame) return 0;
    const uint16_t length = link::EncodeLinkFrame(packet, n, frame);
    if (length > capacity) return 0;
    std::memcpy(out, frame, length);
    return length;
}

}  // namespace

uint16_t RegionSum1(const uint8_t* bytes, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

uint16_t RegionSum2(const uint8_t* bytes, size_t n) {
    if (n == 0) return 0;
    return link::PacketChecksum(bytes, 0, static_cast<uint32_t>(n - 1));
}

UpgradeDeviceModel::UpgradeDeviceModel(const UpgradeDeviceConfig& config,
                                       const upgrade::ReleaseSet& release, LogSink log)
    : config_(config), release_(release), log_(std::move(log)) {
    std::string kernel = config_.kernel;
    kernel.resize(kKernelLength, ' ');
    config_.kernel = kernel;
    useV3_ = kernel == "KL840GPX_Ep KNEL V3.0" || kernel == "KL840GPX_Ep KNEL V3.2";
    if (config_.description.size() > kUpgradeDescriptionMax) {
        config_.description.resize(kUpgradeDescriptionMax);
    }
    std::memset(region_, 0xFF, sizeof region_);  // an erased region
}

void UpgradeDeviceModel::Log(const std::string& line) const {
    if (log_) log_(line);
}

size_t UpgradeDeviceModel::Receive(const uint8_t* bytes, size_t n, uint8_t* out, size_t capacity) {
    size_t produced = 0;
    for (size_t i = 0; i < n; ++i) {
        if (count_ == kReceiveCapacity) {
            Log("OVERFLOW");
            count_ = 0;
        }
        received_[count_++] = bytes[i];
    }
    for (;;) {
        size_t start = 0;
        while (start < count_ && received_[start] != link::kFrameDelimiter) ++start;
        if (start > 0) {
            Log("JUNK " + std::to_string(start));
            std::memmove(received_, received_ + start, count_ - start);
            count_ -= start;
        }
        if (count_ == 0) break;
        size_t end = 1;
        while (end < count_ && received_[end] != link::kFrameDelimiter) ++end;
        if (end == count_) break;  // the frame is not complete yet
        if (end == 1) {
            Log("FRAMING empty frame");
            std::memmove(received_, received_ + 1, count_ - 1);
            --count_;
            continue;
        }
        if (count_ < end + 1 + kTrailer) break;  // wait for the trailer
        bool trailer = true;
        for (size_t k = 0; k < kTrailer; ++k) trailer = trailer && received_[end + 1 + k] == 0xFF;
        size_t consumed = end + 1 + kTrailer;
        uint8_t packet[kProgramPacket + 16];
        uint16_t length = 0;
        uint8_t result = link::kResultFrame;
        if (trailer) {
            uint8_t frame[2 * (kProgramPacket + 16) + 2];
            if (end + 1 <= sizeof frame) {
                std::memcpy(frame, received_, end + 1);
                uint16_t frameCount = static_cast<uint16_t>(end + 1);
                result = link::DecodeLinkFrame(frame, &frameCount, packet, sizeof packet, &length);
            }
        } else {
            Log("FRAMING trailer");
            consumed = end + 1;
        }
        std::memmove(received_, received_ + consumed, count_ - consumed);
        count_ -= consumed;
        if (!trailer) continue;
        // The shared decoder refuses packets below eight bytes, but still hands them over.
        if (result != link::kResultOk && length == 0) {
            Log("FRAMING escape");
            continue;
        }
        produced += HandlePacket(packet, length, out + produced, capacity - produced);
    }
    return produced;
}

size_t UpgradeDeviceModel::HandlePacket(const uint8_t* packet, size_t n, uint8_t* out,
                                        size_t capacity) {
    size_t reply = 0;
    if (n == sizeof kIdentify && std::memcmp(packet, kIdentify, sizeof kIdentify) == 0) {
        Log("IDENTIFY");
        reply = IdentifyReply(out, capacity);
    } else if (n >= 1 && packet[0] == kProgram) {
        reply = ProgramReply(packet, n, out, capacity);
    } else if (n >= 1 && packet[0] == kVerify) {
        reply = VerifyReply(packet, n, out, capacity);
    } else {
        Log("UNKNOWN length=" + std::to_string(n));
        uint8_t r[11] = {n >= 1 ? packet[0] : uint8_t{0}, 0, 0, 0x13, 0, 0, 1, 0, kStatusCommand};
        PutWord(r + 9, link::PacketChecksum(r, 0, 8));
        reply = Frame(r, sizeof r, out, capacity);
    }
    return config_.silent ? 0 : reply;
}

size_t UpgradeDeviceModel::IdentifyReply(uint8_t* out, size_t capacity) {
    uint8_t r[27 + kUpgradeDescriptionMax + 2] = {};
    std::memcpy(r, kIdentify, sizeof kIdentify);
    std::memcpy(r + 5, config_.kernel.data(), kKernelLength);
    size_t described = 1;  // L + 1 bytes follow from byte 27
    if (!config_.noDescription && !config_.description.empty()) {
        described = config_.description.size();
        std::memcpy(r + 27, config_.description.data(), described);
    }
    r[3] = static_cast<uint8_t>(described - 1);
    const size_t n = 27 + described;
    PutWord(r + n, link::PacketChecksum(r, 0, static_cast<uint32_t>(n - 1)));
    return Frame(r, static_cast<uint16_t>(n + 2), out, capacity);
}

size_t UpgradeDeviceModel::ProgramReply(const uint8_t* p, size_t n, uint8_t* out, size_t capacity) {
    uint8_t status = 0;
    std::string problem;
    const uint16_t address = n >= 3 ? Word(p + 1) : 0;
    const unsigned offset = address >= kFirstBlock ? address - kFirstBlock : 0x10000u;
    const unsigned index = offset / kBlockUnits;
    if (n != kProgramPacket || Word(p + 6) != kBlockBytes) {
        status = kStatusLength;
        problem = " bad-length=" + std::to_string(n);
    } else if (p[2056] != static_cast<uint8_t>(link::PacketChecksum(p, 0, 2055) >> 8) ||
               p[2057] != 0) {
        status = kStatusChecksum;
        problem = " bad-checksum";
    } else if (offset % kBlockUnits != 0 || index >= kBlocks) {
        status = kStatusCommand;
        problem = " bad-address";
    } else if (p[3] != index || p[4] != kBlocks || p[5] != 0x0F) {
        status = kStatusCommand;
        problem = " bad-header";
    } else if (config_.faultBlock == static_cast<int>(index)) {
        status = config_.faultStatus;
    } else {
        const upgrade::ReleaseImage& image = useV3_ ? release_.v3 : release_.v1;
        const unsigned pair = index & ~1u;
        const uint8_t even =
            static_cast<uint8_t>(release_.keyTable[pair] ^ release_.commonMask ^ image.evenMask);
        const uint8_t odd =
            static_cast<uint8_t>(release_.keyTable[pair + 1] ^ release_.commonMask ^ image.oddMask);
        uint8_t* block = region_ + 2 * offset;
        for (size_t k = 0; k < kBlockBytes; ++k) {
            block[k] = static_cast<uint8_t>(p[8 + k] ^ (k % 2 == 0 ? even : odd));
        }
    }
    Log("PROGRAM address=" + Hex(address) + " index=" + std::to_string(n >= 4 ? p[3] : 0) +
        " count=" + std::to_string(n >= 5 ? p[4] : 0) + " status=" + std::to_string(status) +
        problem);
    uint8_t r[11] = {kProgram,
                     static_cast<uint8_t>(address),
                     static_cast<uint8_t>(address >> 8),
                     n >= 4 ? p[3] : uint8_t{0},
                     n >= 5 ? p[4] : uint8_t{0},
                     0x0F,
                     1,
                     0,
                     status};
    PutWord(r + 9, link::PacketChecksum(r, 0, 8));
    return Frame(r, sizeof r, out, capacity);
}

size_t UpgradeDeviceModel::VerifyReply(const uint8_t* p, size_t n, uint8_t* out, size_t capacity) {
    const uint16_t address = n >= 3 ? Word(p + 1) : 0;
    int status = -1;
    std::string problem;
    if (n != 10) {
        status = kStatusLength;
        problem = " bad-length=" + std::to_string(n);
    } else if (link::PacketChecksum(p, 0, 7) != Word(p + 8)) {
        status = kStatusChecksum;
        problem = " bad-checksum";
    } else if (address != kLastAddress || p[3] != 0 || p[4] != 0 || p[5] != 0 || p[6] != 0 ||
               p[7] != 0) {
        status = kStatusCommand;
        problem = " bad-header";
    } else if (config_.verifyStatus >= 0) {
        status = config_.verifyStatus;
    }
    uint8_t r[kVerifyReply] = {kVerify, static_cast<uint8_t>(address),
                               static_cast<uint8_t>(address >> 8), 0x13};
    if (status >= 0) {
        PutWord(r + 6, 1);
        r[8] = static_cast<uint8_t>(status);
        Log("VERIFY address=" + Hex(address) + " status=" + std::to_string(status) + problem);
    } else {
        const uint16_t sum1 = RegionSum1(region_, sizeof region_);
        const uint16_t sum2 = RegionSum2(region_, sizeof region_);
        PutWord(r + 6, static_cast<uint16_t>(kVerifyReply - 8));
        PutWord(r + 8, sum2);
        PutWord(r + 10, sum1);
        PutWord(r + 12, kFirstBlock);
        PutWord(r + 14, kLastAddress);
        r[16] = kBlocks;
        PutWord(r + 24, sum1);
        PutWord(r + 26, sum2);
        Log("VERIFY address=" + Hex(address) + " status=0 sum1=" + Hex(sum1) +
            " sum2=" + Hex(sum2));
    }
    return Frame(r, sizeof r, out, capacity);
}

}  // namespace kelvor::sim

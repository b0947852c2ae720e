#pragma once

// Requests built by hand, byte by byte, for the simulated programmer's tests. Nothing here
// uses the application's request builders, and the checksum is written out once more, so
// that the tests check the simulator against the protocol itself.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/SettingsScramble.h"

namespace kelvor::simtest {

using Bytes = std::vector<uint8_t>;

// Names parameterised cases after the Name member of their parameter.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& i) const {
        return i.param.Name;
    }
};

// One shift per byte with feedback 0x4A12, over bytes[first..last].
inline uint16_t RefChecksum(const uint8_t* bytes, size_t first, size_t last) {
    uint16_t c = 0;
    for (size_t i = first; i <= last; ++i) {
        const uint16_t f = (c & 1u) != 0 ? 0x4A12u : 0u;
        c = static_cast<uint16_t>((c >> 1) ^ bytes[i] ^ f);
    }
    return c;
}

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rewrites the trailing checksum after a test has changed a byte.
inline void Reseal(Bytes& packet) {
    Put16(packet, packet.size() - 2, RefChecksum(packet.data(), 0, packet.size() - 3));
}

// Header, payload and checksum.
inline Bytes Packet(uint8_t command, uint16_t parameter, uint8_t family, uint8_t chip,
                    const Bytes& payload) {
    Bytes p(8 + payload.size() + 2, 0);
    p[0] = command;
    Put16(p, 1, parameter);
    p[3] = 0x13;
    p[4] = family;
    p[5] = chip;
    Put16(p, 6, static_cast<uint16_t>(payload.size()));
    std::memcpy(p.data() + 8, payload.data(), payload.size());
    Reseal(p);
    return p;
}

// The expected reply carrying one status byte.
inline Bytes StatusReply(uint8_t command, uint16_t parameter, uint8_t family, uint8_t chip,
                         uint8_t status) {
    return Packet(command, parameter, family, chip, Bytes{status});
}

// The job fields a CommonBlock carries; the defaults describe a 32 KB C8051F000 job.
struct Job {
    uint8_t Si4010Mark = 0;
    uint8_t LockByte1 = 0xFF;
    uint8_t LockByte2 = 0xFF;
    uint8_t FamilyCode = 16;
    uint8_t ChipCode = 0;
    uint8_t RandomByte = 0x21;
    uint8_t AutoDetect = 0;
    uint8_t PowerOnTime = 10;
    uint8_t LockByteCount = 2;
    uint16_t RandomWord = 0x4321;
    uint16_t FlashSizeKB = 32;
    uint8_t SiM3Flags = 0;
    uint8_t TargetFlags = 0x02;
    uint8_t InterfaceFlags = 0x13;
    uint8_t ReservedPages = 2;
    uint16_t InStableTime = 16;
    uint16_t OffStableTime = 16;
    uint8_t ChipVariantFlags = 0;
    uint16_t ImageCrc = 0x1234;
    uint16_t ImageAcc = 0x5678;
    uint16_t ConfigAreaStart = 0;
    uint16_t ConfigAreaEnd = 0;
};

inline Job Si10xxJob(uint16_t kb = 16) {
    Job j;
    j.FamilyCode = 0;
    j.LockByteCount = 1;
    j.FlashSizeKB = kb;
    j.ReservedPages = 0;
    j.InterfaceFlags = 0x10;
    return j;
}
inline Job SiM3Job(uint16_t kb = 32) {
    Job j;
    j.FamilyCode = 249;
    j.LockByteCount = 1;
    j.FlashSizeKB = kb;
    j.ReservedPages = 0;
    j.TargetFlags = 0x06;
    return j;
}
inline Job CptJob() {
    Job j;
    j.FamilyCode = 224;
    j.LockByteCount = 1;
    j.FlashSizeKB = 1;
    j.ReservedPages = 0;
    j.InterfaceFlags = 0x10;
    j.ChipVariantFlags = 0x40;
    j.ConfigAreaStart = 0x1C00;
    j.ConfigAreaEnd = 0x1DFF;
    return j;
}
inline Job Si4010Job(uint8_t files) {
    Job j;
    j.FamilyCode = 240;
    j.Si4010Mark = 0xF0;
    j.LockByteCount = 1;
    j.FlashSizeKB = static_cast<uint16_t>(5 * files);
    j.ReservedPages = files;
    j.InterfaceFlags = 0x10;
    j.TargetFlags = 0x06;
    return j;
}

inline Bytes CommonBlock(const Job& j) {
    Bytes b(64, 0);
    b[0] = j.Si4010Mark;
    b[1] = j.LockByte1;
    b[2] = j.LockByte2;
    b[3] = 0x13;
    b[4] = j.FamilyCode;
    b[5] = j.ChipCode;
    b[6] = j.RandomByte;
    b[7] = j.AutoDetect;
    b[8] = j.PowerOnTime;
    b[9] = j.LockByteCount;
    Put16(b, 10, j.RandomWord);
    Put16(b, 17, static_cast<uint16_t>(j.FlashSizeKB * 4));
    Put16(b, 20, j.FlashSizeKB);
    b[32] = j.SiM3Flags;
    b[33] = j.TargetFlags;
    b[38] = j.InterfaceFlags;
    b[39] = j.ReservedPages;
    b[44] = static_cast<uint8_t>(j.InStableTime % 255);
    b[45] = static_cast<uint8_t>(j.InStableTime / 255);
    b[46] = static_cast<uint8_t>(j.OffStableTime % 255);
    b[47] = static_cast<uint8_t>(j.OffStableTime / 255);
    b[48] = j.ChipVariantFlags;
    Put16(b, 52, j.ImageCrc);
    Put16(b, 54, j.ImageAcc);
    Put16(b, 60, j.ConfigAreaStart);
    Put16(b, 62, j.ConfigAreaEnd);
    return b;
}

inline Bytes Control(uint16_t sub, const Job& j) {
    return Packet(0x93, sub, j.FamilyCode, j.ChipCode, CommonBlock(j));
}
inline Bytes ReadBlock(uint16_t k, const Job& j) {
    return Packet(0x9B, k, j.FamilyCode, j.ChipCode, CommonBlock(j));
}
inline Bytes ProgramBlock(uint16_t k, const Job& j, const Bytes& data4096) {
    Bytes payload = CommonBlock(j);
    payload.insert(payload.end(), data4096.begin(), data4096.end());
    return Packet(0x95, k, j.FamilyCode, j.ChipCode, payload);
}
inline Bytes CptProgram(const Job& j, const Bytes& data1024) {
    Bytes payload = CommonBlock(j);
    payload.insert(payload.end(), data1024.begin(), data1024.end());
    return Packet(0x95, 0, j.FamilyCode, j.ChipCode, payload);
}
inline Bytes ImageBlock(uint16_t k, uint8_t family, const Bytes& data4096) {
    return Packet(0x55, k, family, 0, data4096);
}

// The Si4010's own forms: header F0 00, then k, file count, 13, family, chip, power-on
// time, target flags and the four NBF sizes.
inline Bytes Si4010Head(uint16_t k, uint8_t files, const std::array<uint16_t, 4>& sizes) {
    Bytes b(16, 0);
    Put16(b, 0, k);
    b[2] = files;
    b[3] = 0x13;
    b[4] = 240;
    b[5] = 0;
    b[6] = 10;
    b[7] = 0x06;
    for (size_t i = 0; i < 4; ++i) Put16(b, 8 + 2 * i, sizes[i]);
    return b;
}
inline Bytes Si4010Block(uint16_t k, uint8_t files, const std::array<uint16_t, 4>& sizes,
                         const Bytes& slot5120) {
    Bytes payload = Si4010Head(k, files, sizes);
    payload.insert(payload.end(), slot5120.begin(), slot5120.end());
    return Packet(0x95, k, 0xF0, 0, payload);
}
inline Bytes Si4010BlankCheck(const std::array<uint16_t, 4>& sizes) {
    Bytes payload = Si4010Head(0, 0, sizes);
    payload.insert(payload.end(), 256, 0);
    return Packet(0x93, 5, 0xF0, 0, payload);
}

// Frames a packet: C0, the bytes with C0 and DB escaped, C0, five FF.
inline Bytes FrameOf(const Bytes& packet) {
    Bytes f{0xC0};
    for (uint8_t b : packet) {
        if (b == 0xC0 || b == 0xDB) {
            f.push_back(0xDB);
            f.push_back(b == 0xC0 ? 0xDC : 0xDD);
        } else {
            f.push_back(b);
        }
    }
    f.push_back(0xC0);
    f.insert(f.end(), 5, 0xFF);
    return f;
}

// The identify reply: A3 A5 35, the text length, zeros, the text and a NUL from offset 27.
inline Bytes IdentityReply(const std::string& text) {
    Bytes p(27 + text.size() + 1 + 2, 0);
    p[0] = 0xA3;
    p[1] = 0xA5;
    p[2] = 0x35;
    p[3] = static_cast<uint8_t>(text.size());
    Put16(p, 6, static_cast<uint16_t>(p.size() - 10));
    std::memcpy(p.data() + 27, text.data(), text.size());
    Reseal(p);
    return p;
}

// Deterministic test data that is neither 0x00 nor 0xFF throughout.
inline Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
    return b;
}

// --- The settings request -------------------------------------------------------------

struct Settings {
    Job J;
    bool NbfTail = false;  // the older Si4010 layout
    uint8_t SNEnabled = 0x0F;
    uint16_t SNGain = 1;
    uint32_t SNAddress = 0x7FF0;
    uint32_t SNValue = 0x01020304;
    uint8_t QuantityControl = 0x0F;
    int32_t QuantityLimit = 500;
    std::array<uint16_t, 4> NbfSize{};
    std::array<uint16_t, 4> NbfCrc{};
    std::array<uint16_t, 4> NbfAcc{};
    std::string Texts[4] = {"C8051F000", "PRODUCT", "A0", "2024-05-01"};
};

// The request before scrambling, with every checksum of the block in place: offsets as in
// the request (the payload starts at offset 8).
inline Bytes SettingsPlain(const Settings& s) {
    Bytes p(1034, 0);
    p[0] = 0x53;
    p[3] = 0x13;
    p[4] = s.J.FamilyCode;
    p[5] = s.J.ChipCode;
    Put16(p, 6, 1024);
    std::memcpy(p.data() + 8, "MFZW", 4);
    const Bytes common = CommonBlock(s.J);
    std::memcpy(p.data() + 12, common.data(), 64);
    if (s.NbfTail) {
        for (size_t i = 0; i < 4; ++i) {
            Put16(p, 68 + 2 * i, s.NbfSize[i]);
            Put16(p, 76 + 2 * i, s.NbfCrc[i]);
            Put16(p, 84 + 2 * i, s.NbfAcc[i]);
        }
    } else {
        p[76] = s.SNEnabled;
        p[77] = 4;
        Put16(p, 78, s.SNGain);
        Put32(p, 80, s.SNAddress);
        Put32(p, 84, s.SNValue);
    }
    p[92] = s.QuantityControl;
    Put32(p, 94, static_cast<uint32_t>(s.QuantityLimit));
    if (s.J.FamilyCode == 240) {
        for (size_t i = 0; i < 4; ++i) {
            Put16(p, 140 + 2 * i, s.NbfSize[i]);
            Put16(p, 148 + 2 * i, s.NbfCrc[i]);
            Put16(p, 156 + 2 * i, s.NbfAcc[i]);
        }
    }
    for (size_t t = 0; t < 4; ++t) {
        const std::string text = s.Texts[t].empty() ? "?" : s.Texts[t];
        std::memcpy(p.data() + 248 + 16 * t, text.data(), std::min<size_t>(16, text.size()));
    }
    for (size_t i = 312; i < 516; ++i) p[i] = static_cast<uint8_t>((i * 13) % 255);
    return p;
}

// Inner checksum, balancing sum and copy, as the application computes them.
inline void SealInner(Bytes& p) {
    Put16(p, 516, RefChecksum(p.data(), 8, 515));
    uint32_t sum = 0;
    for (size_t i = 8; i <= 517; ++i) sum += p[i];
    Put16(p, 518, static_cast<uint16_t>(0x10000u - (sum & 0xFFFFu)));
    std::memcpy(p.data() + 520, p.data() + 8, 512);
}

// Scrambling and the request's own checksum.
inline void Scramble(Bytes& p) {
    const uint8_t a = link::SettingsMaskA(static_cast<uint16_t>(p[1] | (p[2] << 8)));
    const uint8_t b = link::SettingsMaskB();
    for (size_t i = 0; i < 512; ++i) {
        p[8 + 2 * i] ^= a;
        p[9 + 2 * i] ^= b;
    }
    Reseal(p);
}

inline Bytes SettingsRequest(const Settings& s) {
    Bytes p = SettingsPlain(s);
    SealInner(p);
    Scramble(p);
    return p;
}

}  // namespace kelvor::simtest

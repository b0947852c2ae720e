#pragma once

// Decoding and checking of the settings request (the first request of a download).
// Public so that the application's tests can send their settings block through it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "simulator/RequestCodec.h"

namespace kelvor::sim {

inline constexpr size_t kSettingsRequestLength = 1034;
inline constexpr size_t kSettingsTextSize = 16;

// The job as the programmer holds it after a settings request. Field names follow the
// application's job record.
struct SettingsRecord {
    RequestHeader Header;
    CommonBlock Common;
    bool NbfInCommonTail = false;  // the older layout of an Si4010 job

    uint8_t SNEnabled = 0;
    uint8_t SNSize = 0;
    uint16_t SNGain = 0;
    uint32_t SNAddress = 0;
    uint32_t SNValue = 0;
    uint8_t QuantityControl = 0;
    int32_t QuantityLimit = 0;
    std::array<uint16_t, 4> NbfSize{};
    std::array<uint16_t, 4> NbfCrc{};
    std::array<uint16_t, 4> NbfAcc{};

    // The four texts, each up to 16 characters and NUL-terminated here.
    char ChipName[kSettingsTextSize + 1] = {};
    char ImageName[kSettingsTextSize + 1] = {};
    char ImageVersion[kSettingsTextSize + 1] = {};
    char ImageDate[kSettingsTextSize + 1] = {};

    // Offsets 8..1031 of the request after descrambling (index 0 is offset 8).
    std::array<uint8_t, 1024> Plain{};
};

// The loader's "binary" checksum as the programmer computes it: the sum of the bytes
// first..last.
[[nodiscard]] uint32_t BinaryCheckSum(const uint8_t* bytes, uint32_t first, uint32_t last);

// Decodes and checks a whole settings request of length bytes (header and PacketChecksum
// included). programmerV4: the programmer identifies itself as version 4 or later, which
// decides the layout of an Si4010 job. Returns 0 when the request is accepted, else the
// status the programmer answers with (35 packet checksum, 42 header or field, 52 a checksum
// or the copy inside the block, 54 an unknown family); verdict, when given, says why.
[[nodiscard]] uint8_t DecodeSettingsRequest(const uint8_t* packet, size_t length, bool programmerV4,
                                            SettingsRecord& out, Verdict* verdict = nullptr);

}  // namespace kelvor::sim

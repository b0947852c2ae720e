#pragma once

// A firmware release set: the two firmware images of the update region with their mask
// bytes and expected checksums, and the key material shared by both. It is data of one
// release, installed beside the tool as a file (layout in releases/README.md), never part of
// the program. Nothing of its contents is ever shown or logged.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvor::upgrade {

inline constexpr size_t kReleaseImageBytes = 20480;  // ten blocks of 2048 bytes
inline constexpr size_t kKeyTableMin = 10;           // entries 0 to 9 are used
inline constexpr size_t kKeyTableMax = 64;
inline constexpr uint16_t kReleaseFormatVersion = 1;
inline constexpr char kReleaseMagic[8] = {'K', 'L', 'V', 'R', 'R', 'S', 'E', 'T'};
inline constexpr size_t kReleaseHeaderBytes = 14;
inline constexpr size_t kReleaseImageRecordBytes = 6 + kReleaseImageBytes;
inline constexpr size_t kReleaseHashBytes = 32;
// File name of the installed release set, beside the tool.
inline constexpr char kReleaseFileName[] = "Kelvor840GPX_FwUpV3.krs";

struct ReleaseImage {
    uint8_t evenMask = 0;
    uint8_t oddMask = 0;
    uint16_t expectedSum1 = 0;
    uint16_t expectedSum2 = 0;
    std::array<uint8_t, kReleaseImageBytes> bytes{};
};

struct ReleaseSet {
    uint8_t commonMask = 0;
    uint8_t keyTableLength = 0;
    std::array<uint8_t, kKeyTableMax> keyTable{};
    ReleaseImage v3;  // for V3 kernels
    ReleaseImage v1;  // for every other kernel
};

enum class ReleaseSetStatus : uint8_t {
    Ok,
    Missing,     // no file at the path
    Unreadable,  // the file exists but cannot be read
    WrongSize,   // too short, too long, or not the size its header announces
    BadHash,     // the integrity hash does not match the contents
    BadMagic,
    BadVersion,
    BadField,  // image size or key table length out of range
};

[[nodiscard]] constexpr size_t ReleaseFileSize(size_t keyTableLength) {
    return kReleaseHeaderBytes + keyTableLength + 2 * kReleaseImageRecordBytes + kReleaseHashBytes;
}
inline constexpr size_t kReleaseFileMax = ReleaseFileSize(kKeyTableMax);

// Checks and reads a release set held in memory; *out is written only on Ok.
[[nodiscard]] ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n, ReleaseSet* out);

// Reads and checks the file at path; *out is written only on Ok.
[[nodiscard]] ReleaseSetStatus LoadReleaseSet(const char* path, ReleaseSet* out);

// Writes the file form of set into out (capacity bytes); returns its size, 0 when it does
// not fit or the key table length is out of range.
[[nodiscard]] size_t SerializeReleaseSet(const ReleaseSet& set, uint8_t* out, size_t capacity);

[[nodiscard]] inline const ReleaseImage& ChosenImage(const ReleaseSet& set, bool useV3) {
    return useV3 ? set.v3 : set.v1;
}

}  // namespace kelvor::upgrade

#pragma once

// A firmware release set: the two firmware images of the update region with their mask
// bytes and expected checksums, the key material shared by both, the release's version and
// its kind (a production release or a demo set). It is data of one release, installed as a
// file (layout in releases/README.md), never part of the program, and signed: a set is
// accepted only when an Ed25519 signature over all its other bytes verifies with one of the
// public keys the tool holds. Nothing of its contents is ever shown or logged.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade_tool/ReleaseKeys.h"

namespace kelvor::upgrade {

inline constexpr size_t kReleaseImageBytes = 20480;  // ten blocks of 2048 bytes
inline constexpr size_t kKeyTableMin = 10;           // entries 0 to 9 are used
inline constexpr size_t kKeyTableMax = 64;
inline constexpr uint16_t kReleaseFormatVersion = 2;
inline constexpr char kReleaseMagic[8] = {'K', 'L', 'V', 'R', 'R', 'S', 'E', 'T'};
inline constexpr size_t kReleaseHeaderBytes = 22;
inline constexpr size_t kReleaseImageRecordBytes = 6 + kReleaseImageBytes;
inline constexpr size_t kReleaseSignatureBytes = 64;
inline constexpr size_t kReleaseSeedBytes = 32;    // a key file holds the seed of a key pair
inline constexpr size_t kReleaseSecretBytes = 64;  // the signing key made from the seed

// File names of the installed sets: the production set, and the demo set, which is never
// installed under the production name.
inline constexpr char kReleaseFileName[] = "Kelvor840GPX_FwUpV3.krs";
inline constexpr char kDemoReleaseFileName[] = "Kelvor840GPX_FwUpV3.demo.krs";
// The data folder, relative to the program's folder (share/ beside bin/).
inline constexpr char kReleaseDataFolder[] = "../share/kelvor840gpx";

enum class ReleaseKind : uint8_t {
    Production = 1,  // signed with the release key
    Demo = 2,        // signed with the demo key; for simulated devices only
};

struct ReleaseVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;
    auto operator<=>(const ReleaseVersion&) const = default;
};

// "major.minor.patch".
[[nodiscard]] std::string VersionText(const ReleaseVersion& version);
// Reads "a", "a.b" or "a.b.c" (missing parts are 0, each part at most 65535); false, with
// nothing written, for anything else.
[[nodiscard]] bool ParseVersionText(std::string_view text, ReleaseVersion* out);

struct ReleaseImage {
    uint8_t evenMask = 0;
    uint8_t oddMask = 0;
    uint16_t expectedSum1 = 0;
    uint16_t expectedSum2 = 0;
    std::array<uint8_t, kReleaseImageBytes> bytes{};
};

struct ReleaseSet {
    ReleaseKind kind = ReleaseKind::Demo;
    ReleaseVersion version;
    uint8_t commonMask = 0;
    uint8_t keyTableLength = 0;
    std::array<uint8_t, kKeyTableMax> keyTable{};
    ReleaseImage v3;  // for V3 kernels
    ReleaseImage v1;  // for every other kernel
};

enum class ReleaseSetStatus : uint8_t {
    Ok,
    Missing,       // no file at the path
    Unreadable,    // the file exists but cannot be read
    WrongSize,     // too short, too long, or not the size its header announces
    BadSignature,  // unsigned, signed with another key, or changed since it was signed
    BadMagic,
    BadVersion,
    BadField,  // image size, key table length, kind or a reserved byte out of range
    WrongKey,  // validly signed, but by the key of the other kind
};

[[nodiscard]] constexpr size_t ReleaseFileSize(size_t keyTableLength) {
    return kReleaseHeaderBytes + keyTableLength + 2 * kReleaseImageRecordBytes +
           kReleaseSignatureBytes;
}
inline constexpr size_t kReleaseFileMax = ReleaseFileSize(kKeyTableMax);

// Checks and reads a release set held in memory against keys (the built-in ones unless
// given); *out is written only on Ok.
[[nodiscard]] ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n,
                                               const ReleaseKeys& keys, ReleaseSet* out);
[[nodiscard]] ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n, ReleaseSet* out);

// Reads and checks the file at path; *out is written only on Ok.
[[nodiscard]] ReleaseSetStatus LoadReleaseSet(const char* path, const ReleaseKeys& keys,
                                              ReleaseSet* out);
[[nodiscard]] ReleaseSetStatus LoadReleaseSet(const char* path, ReleaseSet* out);

// The key pair made from a 32-byte seed; false when the crypto library cannot start.
[[nodiscard]] bool ReleaseKeyPair(const uint8_t* seed, ReleasePublicKey* publicKey,
                                  std::array<uint8_t, kReleaseSecretBytes>* secretKey);

// Signs the body bytes of a set with secretKey, writing the signature behind them (at
// bytes + body); false when signing fails.
[[nodiscard]] bool SignReleaseBody(uint8_t* bytes, size_t body, const uint8_t* secretKey);

// Writes the file form of set into out (capacity bytes), signed with secretKey; returns its
// size, 0 when it does not fit, the key table length is out of range or signing fails.
[[nodiscard]] size_t SerializeReleaseSet(const ReleaseSet& set, const uint8_t* secretKey,
                                         uint8_t* out, size_t capacity);

// Where the tool looks for its set, in order, given the program's folder: the production set
// beside the program, then in the data folder; then the demo set in the same two places.
[[nodiscard]] std::vector<std::string> ReleaseSetCandidates(const std::string& programFolder);
// The first candidate that exists; the first candidate (the production set beside the
// program) when none does, so that the message names the file that is missing.
[[nodiscard]] std::string FindReleaseSet(const std::string& programFolder);

[[nodiscard]] inline const ReleaseImage& ChosenImage(const ReleaseSet& set, bool useV3) {
    return useV3 ? set.v3 : set.v1;
}

}  // namespace kelvor::upgrade

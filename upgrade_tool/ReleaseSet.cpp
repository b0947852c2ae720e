/*
 * Reads, checks, writes and locates signed firmware release files. A file is a fixed header, a key
 * table of variable length, two image records and a signature over everything before it. Loading
 * reads the file into memory and hands it to the parser, which fills the caller's set only after
 * every check has passed. Serializing writes the same layout and signs it, so reader and writer
 * must change together. Signing and checking go through libsodium, which is initialised on first
 * use.
 */
#include "upgrade_tool/ReleaseSet.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace kelvor::upgrade {

namespace {

// Places in the header, which starts with the magic. The format version is at 8, the image size at
// 10, the key table length at 12 and the common mask at 13; the three version words fill 16 to 21.
constexpr size_t kKindOffset = 14;
constexpr size_t kReservedOffset = 15;
constexpr size_t kVersionOffset = 16;

// Low byte first, whatever the host's byte order: the bytes 34 12 give 0x1234.
uint16_t ReadWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

void WriteWord(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Reads one record (two masks, two sums, then the image) and returns the start of the next. It
// checks no bounds; ParseReleaseSet has matched the total size before calling it.
const uint8_t* ReadImage(const uint8_t* p, ReleaseImage* image) {
    image->evenMask = p[0];
    image->oddMask = p[1];
    image->expectedSum1 = ReadWord(p + 2);
    image->expectedSum2 = ReadWord(p + 4);
    std::memcpy(image->bytes.data(), p + 6, kReleaseImageBytes);
    return p + kReleaseImageRecordBytes;
}

uint8_t* WriteImage(uint8_t* p, const ReleaseImage& image) {
    p[0] = image.evenMask;
    p[1] = image.oddMask;
    WriteWord(p + 2, image.expectedSum1);
    WriteWord(p + 4, image.expectedSum2);
    std::memcpy(p + 6, image.bytes.data(), kReleaseImageBytes);
    return p + kReleaseImageRecordBytes;
}

// The static runs sodium_init once, even with several threads, and keeps the result, so a failure
// lasts for the whole process. sodium_init returns 1 when the library was already initialised,
// hence >= 0.
bool CryptoReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The signature lies directly behind the body it covers, so bytes must hold body plus the
// signature length.
bool Verifies(const uint8_t* bytes, size_t body, const ReleasePublicKey& key) {
    return crypto_sign_verify_detached(bytes + body, bytes, body, key.data()) == 0;
}

}  // namespace

std::string VersionText(const ReleaseVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch);
}

// Takes one to three numbers separated by dots; those left out stay 0, so "2.5" becomes 2.5.0.
// *out is written only on success.
bool ParseVersionText(std::string_view text, ReleaseVersion* out) {
    uint16_t parts[3] = {0, 0, 0};
    size_t count = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        // Refuses an empty text and an empty number, as in "1..2", as well as signs and spaces.
        if (p == end || *p < '0' || *p > '9') return false;
        const auto [next, error] = std::from_chars(p, end, parts[count]);
        // Each part must fit 16 bits: 65535 passes, 65536 is out of range.
        if (error != std::errc()) return false;
        ++count;
        p = next;
        if (p == end) break;
        if (*p != '.') return false;
        ++p;
    }
    if (p != end) return false;
    *out = ReleaseVersion{parts[0], parts[1], parts[2]};
    return true;
}

// Leaves *out untouched unless the result is Ok, so a caller can keep its earlier set after a
// failure.
ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n, const ReleaseKeys& keys,
                                 ReleaseSet* out) {
    // Comes before any other read: it keeps the subtraction below from wrapping and guarantees
    // that the header is there.
    if (n < ReleaseFileSize(kKeyTableMin) || n > kReleaseFileMax) {
        return ReleaseSetStatus::WrongSize;
    }
    // The signature comes first: nothing of a set that fails it is looked at further.
    const size_t body = n - kReleaseSignatureBytes;
    // A library that cannot be initialised counts as a bad signature, so the set is refused.
    if (!CryptoReady()) return ReleaseSetStatus::BadSignature;
    // Remembers which of the two keys matched; the kind byte is compared with this further down.
    const bool production = Verifies(bytes, body, keys.production);
    if (!production && !Verifies(bytes, body, keys.demo)) return ReleaseSetStatus::BadSignature;

    if (std::memcmp(bytes, kReleaseMagic, sizeof kReleaseMagic) != 0) {
        return ReleaseSetStatus::BadMagic;
    }
    if (ReadWord(bytes + 8) != kReleaseFormatVersion) return ReleaseSetStatus::BadVersion;
    const size_t keyLength = bytes[12];
    const uint8_t kind = bytes[kKindOffset];
    if (ReadWord(bytes + 10) != kReleaseImageBytes || keyLength < kKeyTableMin ||
        keyLength > kKeyTableMax || bytes[kReservedOffset] != 0 ||
        (kind != static_cast<uint8_t>(ReleaseKind::Production) &&
         kind != static_cast<uint8_t>(ReleaseKind::Demo))) {
        return ReleaseSetStatus::BadField;
    }
    // The first size check allowed a range; now that the table length is known the size must match
    // exactly. The copies below rely on it to stay inside bytes.
    if (n != ReleaseFileSize(keyLength)) return ReleaseSetStatus::WrongSize;
    // A demo set never passes for a production one, however it is labelled.
    if ((kind == static_cast<uint8_t>(ReleaseKind::Production)) != production) {
        return ReleaseSetStatus::WrongKey;
    }

    out->kind = static_cast<ReleaseKind>(kind);
    out->version.major = ReadWord(bytes + kVersionOffset);
    out->version.minor = ReadWord(bytes + kVersionOffset + 2);
    out->version.patch = ReadWord(bytes + kVersionOffset + 4);
    out->commonMask = bytes[13];
    out->keyTableLength = static_cast<uint8_t>(keyLength);
    // Clears the whole table first, so that a shorter table leaves no bytes of an earlier set
    // behind it.
    out->keyTable.fill(0);
    std::memcpy(out->keyTable.data(), bytes + kReleaseHeaderBytes, keyLength);
    const uint8_t* p = bytes + kReleaseHeaderBytes + keyLength;
    // The v3 record comes first in the file, then v1, as SerializeReleaseSet writes them.
    p = ReadImage(p, &out->v3);
    ReadImage(p, &out->v1);
    return ReleaseSetStatus::Ok;
}

ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n, ReleaseSet* out) {
    return ParseReleaseSet(bytes, n, kBuiltInReleaseKeys, out);
}

ReleaseSetStatus LoadReleaseSet(const char* path, const ReleaseKeys& keys, ReleaseSet* out) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return errno == ENOENT ? ReleaseSetStatus::Missing : ReleaseSetStatus::Unreadable;
    }
    // One byte more than the largest file tells an oversized one.
    std::vector<uint8_t> bytes(kReleaseFileMax + 1);
    // A file over the limit yields kReleaseFileMax + 1 bytes here, which the parser answers with
    // WrongSize.
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return ReleaseSetStatus::Unreadable;
    return ParseReleaseSet(bytes.data(), n, keys, out);
}

ReleaseSetStatus LoadReleaseSet(const char* path, ReleaseSet* out) {
    return LoadReleaseSet(path, kBuiltInReleaseKeys, out);
}

// The same seed always gives the same pair. seed must point to kReleaseSeedBytes bytes; the
// assertions tie this module's sizes to libsodium's.
bool ReleaseKeyPair(const uint8_t* seed, ReleasePublicKey* publicKey,
                    std::array<uint8_t, kReleaseSecretBytes>* secretKey) {
    static_assert(crypto_sign_SEEDBYTES == kReleaseSeedBytes);
    static_assert(crypto_sign_PUBLICKEYBYTES == kReleasePublicKeyBytes);
    static_assert(crypto_sign_SECRETKEYBYTES == kReleaseSecretBytes);
    static_assert(crypto_sign_BYTES == kReleaseSignatureBytes);
    if (!CryptoReady()) return false;
    return crypto_sign_seed_keypair(publicKey->data(), secretKey->data(), seed) == 0;
}

// Returns the bytes written including the signature, or 0 on failure. The kind is not compared
// with the key here: a set whose kind does not belong to secretKey is written, but parsing it
// gives WrongKey.
size_t SerializeReleaseSet(const ReleaseSet& set, const uint8_t* secretKey, uint8_t* out,
                           size_t capacity) {
    const size_t keyLength = set.keyTableLength;
    if (keyLength < kKeyTableMin || keyLength > kKeyTableMax) return 0;
    const size_t size = ReleaseFileSize(keyLength);
    if (capacity < size || !CryptoReady()) return 0;
    std::memcpy(out, kReleaseMagic, sizeof kReleaseMagic);
    WriteWord(out + 8, kReleaseFormatVersion);
    WriteWord(out + 10, static_cast<uint16_t>(kReleaseImageBytes));
    out[12] = static_cast<uint8_t>(keyLength);
    out[13] = set.commonMask;
    out[kKindOffset] = static_cast<uint8_t>(set.kind);
    out[kReservedOffset] = 0;
    WriteWord(out + kVersionOffset, set.version.major);
    WriteWord(out + kVersionOffset + 2, set.version.minor);
    WriteWord(out + kVersionOffset + 4, set.version.patch);
    std::memcpy(out + kReleaseHeaderBytes, set.keyTable.data(), keyLength);
    uint8_t* p = out + kReleaseHeaderBytes + keyLength;
    p = WriteImage(p, set.v3);
    p = WriteImage(p, set.v1);
    // At this point p marks the end of the body, which is where the signature goes.
    return SignReleaseBody(out, static_cast<size_t>(p - out), secretKey) ? size : 0;
}

// Writes the signature behind the body, so the buffer needs kReleaseSignatureBytes of room there.
// The length is fixed, so it is not asked for.
bool SignReleaseBody(uint8_t* bytes, size_t body, const uint8_t* secretKey) {
    if (!CryptoReady()) return false;
    return crypto_sign_detached(bytes + body, nullptr, bytes, body, secretKey) == 0;
}

// The order is the preference: the ordinary name in both folders comes before the demo name, so a
// demo set is found only when neither ordinary file exists.
std::vector<std::string> ReleaseSetCandidates(const std::string& programFolder) {
    const std::string data = programFolder + "/" + kReleaseDataFolder + "/";
    const std::string beside = programFolder + "/";
    return {beside + kReleaseFileName, data + kReleaseFileName, beside + kDemoReleaseFileName,
            data + kDemoReleaseFileName};
}

std::string FindReleaseSet(const std::string& programFolder) {
    const std::vector<std::string> candidates = ReleaseSetCandidates(programFolder);
    for (const std::string& path : candidates) {
        // Asks only whether the path exists; the content is judged when the set is loaded.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return path;
    }
    // With nothing found the preferred path is returned rather than an empty string, so a later
    // load can report that file as missing.
    return candidates.front();
}

}  // namespace kelvor::upgrade

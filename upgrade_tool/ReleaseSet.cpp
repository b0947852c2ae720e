#include "upgrade_tool/ReleaseSet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "upgrade_tool/Sha256.h"

namespace kelvor::upgrade {

namespace {

uint16_t ReadWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

void WriteWord(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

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

}  // namespace

ReleaseSetStatus ParseReleaseSet(const uint8_t* bytes, size_t n, ReleaseSet* out) {
    if (n < ReleaseFileSize(kKeyTableMin) || n > kReleaseFileMax) {
        return ReleaseSetStatus::WrongSize;
    }
    // The hash comes first: nothing of a damaged file is looked at further.
    const size_t body = n - kReleaseHashBytes;
    const Sha256Digest digest = ComputeSha256(bytes, body);
    if (std::memcmp(digest.data(), bytes + body, kReleaseHashBytes) != 0) {
        return ReleaseSetStatus::BadHash;
    }
    if (std::memcmp(bytes, kReleaseMagic, sizeof kReleaseMagic) != 0) {
        return ReleaseSetStatus::BadMagic;
    }
    if (ReadWord(bytes + 8) != kReleaseFormatVersion) return ReleaseSetStatus::BadVersion;
    const size_t keyLength = bytes[12];
    if (ReadWord(bytes + 10) != kReleaseImageBytes || keyLength < kKeyTableMin ||
        keyLength > kKeyTableMax) {
        return ReleaseSetStatus::BadField;
    }
    if (n != ReleaseFileSize(keyLength)) return ReleaseSetStatus::WrongSize;

    out->commonMask = bytes[13];
    out->keyTableLength = static_cast<uint8_t>(keyLength);
    out->keyTable.fill(0);
    std::memcpy(out->keyTable.data(), bytes + kReleaseHeaderBytes, keyLength);
    const uint8_t* p = bytes + kReleaseHeaderBytes + keyLength;
    p = ReadImage(p, &out->v3);
    ReadImage(p, &out->v1);
    return ReleaseSetStatus::Ok;
}

ReleaseSetStatus LoadReleaseSet(const char* path, ReleaseSet* out) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return errno == ENOENT ? ReleaseSetStatus::Missing : ReleaseSetStatus::Unreadable;
    }
    // One byte more than the largest file tells an oversized one.
    std::vector<uint8_t> bytes(kReleaseFileMax + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return ReleaseSetStatus::Unreadable;
    return ParseReleaseSet(bytes.data(), n, out);
}

size_t SerializeReleaseSet(const ReleaseSet& set, uint8_t* out, size_t capacity) {
    const size_t keyLength = set.keyTableLength;
    if (keyLength < kKeyTableMin || keyLength > kKeyTableMax) return 0;
    const size_t size = ReleaseFileSize(keyLength);
    if (capacity < size) return 0;
    std::memcpy(out, kReleaseMagic, sizeof kReleaseMagic);
    WriteWord(out + 8, kReleaseFormatVersion);
    WriteWord(out + 10, static_cast<uint16_t>(kReleaseImageBytes));
    out[12] = static_cast<uint8_t>(keyLength);
    out[13] = set.commonMask;
    std::memcpy(out + kReleaseHeaderBytes, set.keyTable.data(), keyLength);
    uint8_t* p = out + kReleaseHeaderBytes + keyLength;
    p = WriteImage(p, set.v3);
    p = WriteImage(p, set.v1);
    const Sha256Digest digest = ComputeSha256(out, size - kReleaseHashBytes);
    std::memcpy(p, digest.data(), kReleaseHashBytes);
    return size;
}

}  // namespace kelvor::upgrade

// The upgrade tool's release-set reader over arbitrary file contents. Random bytes rarely
// carry a matching hash, so each input is read twice: as it is, and with its last 32 bytes
// replaced by the right hash, which lets the checks behind the hash see mutated fields.
// A set that is accepted must serialize back to the very bytes it was read from; a refused
// one must leave the caller's record alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/Sha256.h"

namespace {

using namespace kelvor::upgrade;

constexpr uint8_t kUntouched = 0xE7;

void Require(bool condition) {
    if (!condition) std::abort();
}

void ReadOnce(const std::vector<uint8_t>& bytes) {
    auto set = std::make_unique<ReleaseSet>();
    std::memset(static_cast<void*>(set.get()), kUntouched, sizeof(ReleaseSet));
    auto before = std::make_unique<ReleaseSet>();
    std::memcpy(static_cast<void*>(before.get()), set.get(), sizeof(ReleaseSet));

    const ReleaseSetStatus status = ParseReleaseSet(bytes.data(), bytes.size(), set.get());
    Require(status == ReleaseSetStatus::Ok || status == ReleaseSetStatus::WrongSize ||
            status == ReleaseSetStatus::BadHash || status == ReleaseSetStatus::BadMagic ||
            status == ReleaseSetStatus::BadVersion || status == ReleaseSetStatus::BadField);
    if (status != ReleaseSetStatus::Ok) {
        Require(std::memcmp(set.get(), before.get(), sizeof(ReleaseSet)) == 0);
        return;
    }
    Require(set->keyTableLength >= kKeyTableMin && set->keyTableLength <= kKeyTableMax);
    Require(bytes.size() == ReleaseFileSize(set->keyTableLength));
    for (size_t i = set->keyTableLength; i < kKeyTableMax; ++i) Require(set->keyTable[i] == 0);

    std::vector<uint8_t> written(kReleaseFileMax);
    const size_t n = SerializeReleaseSet(*set, written.data(), written.size());
    Require(n == bytes.size());
    Require(std::memcmp(written.data(), bytes.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized, so that a read past the file's end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    ReadOnce(bytes);
    if (size >= kReleaseHashBytes && size <= kReleaseFileMax + 1) {
        const size_t body = size - kReleaseHashBytes;
        const Sha256Digest digest = ComputeSha256(bytes.data(), body);
        std::memcpy(bytes.data() + body, digest.data(), kReleaseHashBytes);
        ReadOnce(bytes);
    }
    return 0;
}

// The upgrade tool's release-set reader over arbitrary file contents. Random bytes never
// carry a valid signature, so each input is read twice: as it is, and with its last 64
// bytes replaced by a signature of the rest made with a fuzz-only key that the reader is
// given as its release key, which lets the checks behind the signature see mutated fields.
// A set that is accepted must serialize back to the very bytes it was read from; a refused
// one must leave the caller's record alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "upgrade_tool/ReleaseSet.h"

namespace {

using namespace kelvor::upgrade;

constexpr uint8_t kUntouched = 0xE7;

struct FuzzKey {
    ReleasePublicKey publicKey{};
    std::array<uint8_t, kReleaseSecretBytes> secret{};
    ReleaseKeys keys{};
};

void Require(bool condition) {
    if (!condition) std::abort();
}

const FuzzKey& Key() {
    static const FuzzKey key = [] {
        FuzzKey k;
        std::array<uint8_t, kReleaseSeedBytes> seed;
        seed.fill(0x5A);
        Require(ReleaseKeyPair(seed.data(), &k.publicKey, &k.secret));
        k.keys = ReleaseKeys{k.publicKey, kBuiltInReleaseKeys.demo};
        return k;
    }();
    return key;
}

void ReadOnce(const std::vector<uint8_t>& bytes, bool signedByFuzzKey) {
    auto set = std::make_unique<ReleaseSet>();
    std::memset(static_cast<void*>(set.get()), kUntouched, sizeof(ReleaseSet));
    auto before = std::make_unique<ReleaseSet>();
    std::memcpy(static_cast<void*>(before.get()), set.get(), sizeof(ReleaseSet));

    const ReleaseSetStatus status =
        ParseReleaseSet(bytes.data(), bytes.size(), Key().keys, set.get());
    Require(status == ReleaseSetStatus::Ok || status == ReleaseSetStatus::WrongSize ||
            status == ReleaseSetStatus::BadSignature || status == ReleaseSetStatus::BadMagic ||
            status == ReleaseSetStatus::BadVersion || status == ReleaseSetStatus::BadField ||
            status == ReleaseSetStatus::WrongKey);
    if (status != ReleaseSetStatus::Ok) {
        Require(std::memcmp(set.get(), before.get(), sizeof(ReleaseSet)) == 0);
        return;
    }
    Require(set->keyTableLength >= kKeyTableMin && set->keyTableLength <= kKeyTableMax);
    Require(bytes.size() == ReleaseFileSize(set->keyTableLength));
    for (size_t i = set->keyTableLength; i < kKeyTableMax; ++i) Require(set->keyTable[i] == 0);
    // A set the fuzz key signed passes only as a production set (the key stands in for the
    // release key); anything else that passes is a demo set such as the kept demo input,
    // whose key's secret is not used here.
    Require(set->kind == (signedByFuzzKey ? ReleaseKind::Production : ReleaseKind::Demo));
    if (!signedByFuzzKey) return;

    std::vector<uint8_t> written(kReleaseFileMax);
    const size_t n = SerializeReleaseSet(*set, Key().secret.data(), written.data(), written.size());
    Require(n == bytes.size());
    Require(std::memcmp(written.data(), bytes.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized, so that a read past the file's end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    ReadOnce(bytes, false);
    if (size >= kReleaseSignatureBytes && size <= kReleaseFileMax + 1) {
        const size_t body = size - kReleaseSignatureBytes;
        Require(SignReleaseBody(bytes.data(), body, Key().secret.data()));
        ReadOnce(bytes, true);
    }
    return 0;
}

#pragma once

// Key pairs for tests: the demo key from releases/demo.key, and made-up keys from fixed
// seeds that stand for the release key (whose private half is never in the repository) and
// for a stranger's key.

#include <QFile>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "upgrade_tool/ReleaseSet.h"

namespace kelvor::upgrade::testing {

struct TestKey {
    ReleasePublicKey publicKey{};
    std::array<uint8_t, kReleaseSecretBytes> secret{};
};

inline TestKey KeyFromSeed(const std::array<uint8_t, kReleaseSeedBytes>& seed) {
    TestKey key;
    if (!ReleaseKeyPair(seed.data(), &key.publicKey, &key.secret)) key = TestKey{};
    return key;
}

inline TestKey KeyFromByte(uint8_t fill) {
    std::array<uint8_t, kReleaseSeedBytes> seed;
    seed.fill(fill);
    return KeyFromSeed(seed);
}

// The demo key as releases/demo.key holds it (the seed in hexadecimal).
inline TestKey DemoKey() {
    QFile file(QStringLiteral(KELVOR_SOURCE_DIR "/releases/demo.key"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray seed = QByteArray::fromHex(file.readAll().trimmed());
    std::array<uint8_t, kReleaseSeedBytes> bytes{};
    if (static_cast<size_t>(seed.size()) != bytes.size()) return {};
    std::memcpy(bytes.data(), seed.constData(), bytes.size());
    return KeyFromSeed(bytes);
}

inline const TestKey& StandInReleaseKey() {
    static const TestKey key = KeyFromByte(0x11);
    return key;
}

inline const TestKey& StrangerKey() {
    static const TestKey key = KeyFromByte(0x77);
    return key;
}

// The built-in demo key with the stand-in release key.
inline ReleaseKeys TestKeys() {
    return ReleaseKeys{StandInReleaseKey().publicKey, kBuiltInReleaseKeys.demo};
}

// A small set of the given kind and version, images filled from a simple pattern.
inline std::unique_ptr<ReleaseSet> MadeUpSet(ReleaseKind kind, ReleaseVersion version) {
    auto set = std::make_unique<ReleaseSet>();
    set->kind = kind;
    set->version = version;
    set->commonMask = 0x3C;
    set->keyTableLength = 12;
    for (size_t i = 0; i < set->keyTableLength; ++i) set->keyTable[i] = static_cast<uint8_t>(i * 7);
    set->v3.evenMask = 0x11;
    set->v3.oddMask = 0x22;
    set->v3.expectedSum1 = 0x1234;
    set->v3.expectedSum2 = 0x5678;
    set->v1.evenMask = 0x33;
    set->v1.oddMask = 0x44;
    set->v1.expectedSum1 = 0x9ABC;
    set->v1.expectedSum2 = 0xDEF0;
    for (size_t i = 0; i < kReleaseImageBytes; ++i) {
        set->v3.bytes[i] = static_cast<uint8_t>(i * 13 + 1);
        set->v1.bytes[i] = static_cast<uint8_t>(i * 29 + 5);
    }
    return set;
}

inline std::vector<uint8_t> Signed(const ReleaseSet& set, const TestKey& key) {
    std::vector<uint8_t> out(kReleaseFileMax);
    out.resize(SerializeReleaseSet(set, key.secret.data(), out.data(), out.size()));
    return out;
}

inline bool SignBody(uint8_t* bytes, size_t body, const TestKey& key) {
    return SignReleaseBody(bytes, body, key.secret.data());
}

inline bool WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

}  // namespace kelvor::upgrade::testing

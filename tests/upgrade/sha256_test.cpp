/*
 * Checks the SHA-256 code against known digests, first in one call through ComputeSha256 and then
 * in pieces through Sha256's Update and Final. Digests are compared as lowercase hex text, so a
 * failure prints both values in readable form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade_tool/Sha256.h"

namespace kelvor::upgrade {
namespace {

std::string Hex(const Sha256Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        // The high four bits come first, so 0xba becomes "ba" and a 32-byte digest gives 64
        // characters.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct Vector {
    const char* name;
    std::vector<uint8_t> message;
    const char* digest;
};

// FIPS 180-2 examples, plus lengths around the padding boundary (55, 56, 63, 64 and 65
// bytes) where a second padding block is or is not needed.
std::vector<Vector> Vectors() {
    // Padding adds at least 9 bytes: one marker byte and an 8-byte length. 55 + 9 = 64 fills one
    // block exactly, while 56 needs a second. The empty message passes length 0, and its data
    // pointer may be null.
    return {
        {"abc", Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"448 bits", Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
               "klmnopqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"million a", std::vector<uint8_t>(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"55 x", std::vector<uint8_t>(55, 'x'),
         "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {"56 x", std::vector<uint8_t>(56, 'x'),
         "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {"63 x", std::vector<uint8_t>(63, 'x'),
         "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {"64 x", std::vector<uint8_t>(64, 'x'),
         "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {"65 x", std::vector<uint8_t>(65, 'x'),
         "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
    };
}

TEST(Sha256, KnownDigests) {
    for (const Vector& v : Vectors()) {
        EXPECT_EQ(Hex(ComputeSha256(v.message.data(), v.message.size())), v.digest) << v.name;
    }
}

// Feeding a message in two pieces, split anywhere, gives the digest of the whole.
TEST(Sha256, PiecesGiveTheWholeDigest) {
    // 130 bytes are two blocks of 64 plus 2, so the splits fall before, on and after both block
    // boundaries.
    std::vector<uint8_t> message(130);
    for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i);
    const std::string whole = "8d39b60b9c767c58975b270c1d6b13c9b4507e5aee7ad496a3528e4c7f880721";
    // Both ends are included: splits 0 and 130 make one of the two updates empty, which must not
    // change the digest.
    for (size_t split = 0; split <= message.size(); ++split) {
        // A new object for each split, so nothing carries over from the previous digest.
        Sha256 hash;
        hash.Update(message.data(), split);
        hash.Update(message.data() + split, message.size() - split);
        EXPECT_EQ(Hex(hash.Final()), whole) << "split at " << split;
    }
}

}  // namespace
}  // namespace kelvor::upgrade

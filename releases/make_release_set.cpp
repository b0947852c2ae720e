// Makes a signed firmware release set from two images, their masks and checksums, the key
// material and a key file; also makes key files. See releases/README.md.
//
//   kelvor-make-release-set --key KEYFILE --kind production|demo --version A.B.C
//       --v3-image FILE --v3-masks EVEN,ODD --v3-sums SUM1,SUM2
//       --v1-image FILE --v1-masks EVEN,ODD --v1-sums SUM1,SUM2
//       --common-mask M --key-table HEX --out FILE
//   kelvor-make-release-set --new-key KEYFILE     a fresh key file (never overwrites one)
//   kelvor-make-release-set --public-key KEYFILE  its public half, as the tool holds it

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "upgrade_tool/ReleaseSet.h"

namespace {

using namespace kelvor::upgrade;

using Seed = std::array<uint8_t, kReleaseSeedBytes>;
using Secret = std::array<uint8_t, kReleaseSecretBytes>;

// Returns the exit status 1, so callers can leave with return Fail(...). Malformed option pairs
// end with 2 in main instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvor-make-release-set: %s\n", message.c_str());
    return 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: kelvor-make-release-set --key KEYFILE --kind production|demo\n"
                 "         --version A.B.C --common-mask M --key-table HEX\n"
                 "         --v3-image FILE --v3-masks EVEN,ODD --v3-sums SUM1,SUM2\n"
                 "         --v1-image FILE --v1-masks EVEN,ODD --v1-sums SUM1,SUM2 --out FILE\n"
                 "       kelvor-make-release-set --new-key KEYFILE\n"
                 "       kelvor-make-release-set --public-key KEYFILE\n");
}

// Reads up to one byte more than limit, so that a file that is too long shows: with a limit of
// 256, a file of 300 bytes gives 257. True therefore does not mean that the file fits; the caller
// has to look at the size.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out, size_t limit) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    out->resize(limit + 1);
    const size_t n = std::fread(out->data(), 1, out->size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    out->resize(n);
    return !failed;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Empty text is accepted and gives no bytes, so callers check the length themselves. "1aF0" gives
// 1 * 16 + 10 = 26 and 15 * 16 + 0 = 240. On a bad digit, out keeps what came before it.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string Hex(const uint8_t* bytes, size_t n) {
    std::string text;
    // Two digits and the terminating zero that snprintf adds.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 goes by the prefix: "0x1F" is 31, "010" is octal and gives 8, "10" is 10. A number
    // too large for the type comes back as ULONG_MAX, which is above the limits used in this
    // program. strtoul takes a minus sign and wraps the value around, hence the test of the first
    // character.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || value > limit || text[0] == '-') return false;
    *out = value;
    return true;
}

// "A,B" with each part at most limit.
bool ParsePair(const std::string& text, unsigned long limit, unsigned long* a, unsigned long* b) {
    // Splits at the first comma. A second one stays in the right half, where ParseNumber stops at
    // it: "1,2,3" is refused because of "2,3".
    const size_t comma = text.find(',');
    return comma != std::string::npos && ParseNumber(text.substr(0, comma), limit, a) &&
           ParseNumber(text.substr(comma + 1), limit, b);
}

// A key file holds the 32-byte seed as 64 hexadecimal digits on one line.
bool ReadKeyFile(const std::string& path, Seed* seed) {
    std::vector<uint8_t> raw;
    if (!ReadAll(path, &raw, 256)) return false;
    std::string text(raw.begin(), raw.end());
    // NewKey ends its line with a newline, and an editor may add a carriage return or blanks. Only
    // the end is trimmed; a blank in front makes ParseHex fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    std::vector<uint8_t> bytes;
    // The size is compared before the copy, since ParseHex takes any even number of digits: 62
    // digits give 31 bytes and are refused.
    if (!ParseHex(text, &bytes) || bytes.size() != seed->size()) return false;
    std::memcpy(seed->data(), bytes.data(), seed->size());
    sodium_memzero(bytes.data(), bytes.size());
    sodium_memzero(text.data(), text.size());
    return true;
}

void PrintPublicKey(const ReleasePublicKey& key) {
    std::printf("public key: %s\n", Hex(key.data(), key.size()).c_str());
    std::printf("as the tool holds it (upgrade_tool/ReleaseKeys.h):\n   {");
    // Prints the bytes as a C++ initialiser to paste into the header: two bytes 1 and 2 would come
    // out as {0x01, 0x02}, with the brace and comma after the last one.
    for (size_t i = 0; i < key.size(); ++i) {
        std::printf("0x%02X%s", key[i], i + 1 < key.size() ? ", " : "},\n");
    }
}

int NewKey(const std::string& path) {
    // Has to come before randombytes_buf. sodium_init gives 1 when the library is already running,
    // so only a negative result is a failure.
    if (sodium_init() < 0) return Fail("the crypto library does not start");
    Seed seed;
    randombytes_buf(seed.data(), seed.size());
    const std::string text = Hex(seed.data(), seed.size()) + "\n";
    // O_EXCL makes the test for an existing file and the creation one step, so a key cannot be
    // overwritten even if the file appears at the last moment. Mode 0600 applies from the creation
    // on, so there is no time in which other users could open the seed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return Fail("cannot create " + path + " (an existing key file is never replaced)");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first so that it runs whether or not the write succeeded; it can also report a
    // write error that was held back until then.
    if (::close(fd) != 0 || !written) return Fail("cannot write " + path);
    ReleasePublicKey publicKey;
    Secret secret;
    if (!ReleaseKeyPair(seed.data(), &publicKey, &secret)) return Fail("cannot make the key");
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(secret.data(), secret.size());
    std::printf("key file: %s\n", path.c_str());
    PrintPublicKey(publicKey);
    return 0;
}

int ShowPublicKey(const std::string& path) {
    Seed seed;
    if (!ReadKeyFile(path, &seed)) return Fail("not a key file: " + path);
    ReleasePublicKey publicKey;
    Secret secret;
    const bool made = ReleaseKeyPair(seed.data(), &publicKey, &secret);
    // Cleared before made is looked at, so the failure path drops both as well. sodium_memzero is
    // used because a compiler may leave out a plain memset on memory that is not read again.
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(secret.data(), secret.size());
    if (!made) return Fail("cannot make the key");
    PrintPublicKey(publicKey);
    return 0;
}

// name is "v3" or "v1" and selects the options, such as --v3-image. o.at throws on a missing
// option, so MakeSet has to check the required ones before it calls this.
bool ReadImage(const std::map<std::string, std::string>& o, const std::string& name,
               ReleaseImage* image, std::string* problem) {
    std::vector<uint8_t> bytes;
    const std::string path = o.at("--" + name + "-image");
    // The size must match exactly: ReadAll gives fewer bytes for a short file and
    // kReleaseImageBytes + 1 for a long one, and both are refused before the copy.
    if (!ReadAll(path, &bytes, kReleaseImageBytes) || bytes.size() != kReleaseImageBytes) {
        *problem = path + " is not an image of " + std::to_string(kReleaseImageBytes) + " bytes";
        return false;
    }
    std::memcpy(image->bytes.data(), bytes.data(), kReleaseImageBytes);
    unsigned long a = 0;
    unsigned long b = 0;
    // The limits, 0xFF here and 0xFFFF for the sums, are what keeps the casts below from cutting
    // off bits.
    if (!ParsePair(o.at("--" + name + "-masks"), 0xFF, &a, &b)) {
        *problem = "--" + name + "-masks needs EVEN,ODD (bytes)";
        return false;
    }
    image->evenMask = static_cast<uint8_t>(a);
    image->oddMask = static_cast<uint8_t>(b);
    if (!ParsePair(o.at("--" + name + "-sums"), 0xFFFF, &a, &b)) {
        *problem = "--" + name + "-sums needs SUM1,SUM2 (16-bit values)";
        return false;
    }
    image->expectedSum1 = static_cast<uint16_t>(a);
    image->expectedSum2 = static_cast<uint16_t>(b);
    return true;
}

int MakeSet(const std::map<std::string, std::string>& o) {
    for (const char* required :
         {"--key", "--kind", "--version", "--common-mask", "--key-table", "--v3-image",
          "--v3-masks", "--v3-sums", "--v1-image", "--v1-masks", "--v1-sums", "--out"}) {
        if (o.count(required) == 0) {
            Usage();
            return Fail(std::string("missing ") + required);
        }
    }
    // Holds both whole images, so it is made on the heap, as is the second set used for the check
    // further down.
    auto set = std::make_unique<ReleaseSet>();
    const std::string kind = o.at("--kind");
    if (kind != "production" && kind != "demo") return Fail("--kind is production or demo");
    set->kind = kind == "production" ? ReleaseKind::Production : ReleaseKind::Demo;
    if (!ParseVersionText(o.at("--version"), &set->version)) {
        return Fail("--version needs A.B.C (each at most 65535)");
    }
    unsigned long mask = 0;
    if (!ParseNumber(o.at("--common-mask"), 0xFF, &mask)) return Fail("--common-mask is a byte");
    set->commonMask = static_cast<uint8_t>(mask);
    std::vector<uint8_t> table;
    // The length is checked before it is cast to one byte and before the copy into the set's own
    // table.
    if (!ParseHex(o.at("--key-table"), &table) || table.size() < kKeyTableMin ||
        table.size() > kKeyTableMax) {
        return Fail("--key-table needs " + std::to_string(kKeyTableMin) + " to " +
                    std::to_string(kKeyTableMax) + " bytes in hexadecimal");
    }
    set->keyTableLength = static_cast<uint8_t>(table.size());
    std::memcpy(set->keyTable.data(), table.data(), table.size());
    std::string problem;
    if (!ReadImage(o, "v3", &set->v3, &problem) || !ReadImage(o, "v1", &set->v1, &problem)) {
        return Fail(problem);
    }

    // The key is read only after the options and images have passed, so mistakes in those end the
    // program before the seed is in memory.
    Seed seed;
    if (!ReadKeyFile(o.at("--key"), &seed)) return Fail("not a key file: " + o.at("--key"));
    ReleasePublicKey publicKey;
    Secret secret;
    const bool made = ReleaseKeyPair(seed.data(), &publicKey, &secret);
    sodium_memzero(seed.data(), seed.size());
    if (!made) return Fail("cannot make the key");
    // The tool accepts a kind only with its own key: say so now rather than ship a set that
    // every tool refuses.
    const ReleasePublicKey& expected = set->kind == ReleaseKind::Production
                                           ? kBuiltInReleaseKeys.production
                                           : kBuiltInReleaseKeys.demo;
    if (publicKey != expected) {
        // Nothing will be signed on this path, so the secret is cleared here; on the other it is
        // cleared right after signing, before the result is looked at.
        sodium_memzero(secret.data(), secret.size());
        return Fail("this key is not the " + kind + " key the upgrade tool holds");
    }
    std::vector<uint8_t> out(kReleaseFileMax);
    // A length of 0 means failure. Otherwise n is the part of the buffer that counts, and both the
    // check and the file use just those bytes.
    const size_t n = SerializeReleaseSet(*set, secret.data(), out.data(), out.size());
    sodium_memzero(secret.data(), secret.size());
    if (n == 0) return Fail("cannot sign the set");

    // The signed bytes are parsed again from memory before a file is created, so a set that
    // ParseReleaseSet refuses does not replace an earlier one at the output path.
    auto check = std::make_unique<ReleaseSet>();
    if (ParseReleaseSet(out.data(), n, check.get()) != ReleaseSetStatus::Ok) {
        return Fail("the signed set does not read back");
    }
    const std::string path = o.at("--out");
    // Written beside the target, so the rename stays within one folder and replaces the old set in
    // one step. Until then an earlier file at path is untouched.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return Fail("cannot create " + temporary);
    const bool written = std::fwrite(out.data(), 1, n, file) == n;
    // The order matters: fclose writes out what is still buffered and may fail doing so, and the
    // rename is reached only when closing and writing both succeeded. On any of the three failures
    // the partial file is removed.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail("cannot write " + path);
    }
    std::printf("%s: %s set, version %s, %zu bytes\n", path.c_str(), kind.c_str(),
                VersionText(set->version).c_str(), n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--new-key") == 0) return NewKey(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--public-key") == 0) return ShowPublicKey(argv[2]);
    std::map<std::string, std::string> options;
    // Takes the arguments as pairs of name and value. A name without its value, one that does not
    // begin with two dashes or one given twice ends with the usage and status 2; --new-key without
    // a path ends up here too and fails for want of a value.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc || std::strncmp(argv[i], "--", 2) != 0 || options.count(argv[i]) != 0) {
            Usage();
            return 2;
        }
        options[argv[i]] = argv[i + 1];
    }
    return MakeSet(options);
}

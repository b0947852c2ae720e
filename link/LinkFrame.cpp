#include "link/LinkFrame.h"

#include <bit>
#include <cstring>
#include <utility>

namespace kelvor::link {

namespace {

constexpr uint32_t kChecksumPositionLimit = 0xFFFFFFu;
constexpr uint16_t kChecksumFeedback = 0x4A12u;
constexpr uint16_t kMinimumPacket = 8;
constexpr uint8_t kIdentitySignature[3] = {0xA3, 0xA5, 0x35};

// Removes the bytes up to and including position last from the front of received.
void ConsumeThrough(uint8_t* received, uint16_t* count, uint16_t last) {
    const uint16_t rest = static_cast<uint16_t>(*count - (last + 1u));
    if (rest > 0) std::memmove(received, received + last + 1, rest);
    *count = rest;
}

// The position of the first mark in bytes[from..n-1], n when there is none. A mark close by
// is found byte by byte: where marks are dense that costs less than a call for each.
[[nodiscard]] uint16_t FindMark(const uint8_t* bytes, uint16_t from, uint16_t n, uint8_t mark) {
    constexpr uint16_t kNear = 2;
    const uint16_t near = static_cast<uint16_t>(n - from > kNear ? from + kNear : n);
    for (uint16_t i = from; i < near; ++i) {
        if (bytes[i] == mark) return i;
    }
    if (near >= n) return n;
    const void* hit = std::memchr(bytes + near, mark, static_cast<size_t>(n - near));
    return hit == nullptr ? n : static_cast<uint16_t>(static_cast<const uint8_t*>(hit) - bytes);
}

[[nodiscard]] bool IsPrintable(uint8_t b) {
    return b >= 0x20u && b < 0x80u;
}

// One checksum step is c' = M(c) ^ b, M shifting right with feedback from the bit shifted
// out. M is linear, so eight steps are M^8(c) ^ M^7(b0) ^ ... ^ M(b6) ^ b7: tables of
// M^k for a byte, and of M^8 for each half of c.
constexpr uint16_t ChecksumShift(uint16_t c) {
    return static_cast<uint16_t>((c >> 1) ^ ((c & 1u) != 0 ? kChecksumFeedback : 0u));
}

struct ChecksumTables {
    uint16_t byte[8][256];  // M^k(b)
    uint16_t low[256];      // M^8(b)
    uint16_t high[256];     // M^8(b << 8)
};

constexpr ChecksumTables MakeChecksumTables() {
    ChecksumTables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint16_t v = static_cast<uint16_t>(b);
        for (int k = 0; k < 8; ++k) {
            t.byte[k][b] = v;
            v = ChecksumShift(v);
        }
        t.low[b] = v;
        uint16_t h = static_cast<uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k) h = ChecksumShift(h);
        t.high[b] = h;
    }
    return t;
}

// Long runs go kBlockWords words a step. In polynomial terms c is a residue mod
// P = x^15 + x^12 + x^10 + x^5 + x^2 + 1 and M multiplies by 1/x, so a step over W bytes is
// c' = (c ^ V) / x^W with V = b0 x + b1 x^2 + ... + b(W-1) x^W: the bytes, each one bit
// further up (Skew), then one table of M^(W-8t) for each byte t of c ^ V. Only the two
// lowest of those lookups wait for c.
constexpr size_t kBlockWords = 7;
constexpr uint32_t kBlockBytes = 8 * kBlockWords;

// Byte k of w moved down to bit k and all eight XORed: a 15-bit value.
constexpr uint64_t Skew(uint64_t w) {
    w = (w & 0x00FF00FF00FF00FFull) ^ ((w & 0xFF00FF00FF00FF00ull) >> 7);
    w = (w & 0x000001FF000001FFull) ^ ((w & 0x01FF000001FF0000ull) >> 14);
    return (w & 0x7FFull) ^ ((w >> 28) & 0x7FF0ull);
}

struct BlockTables {
    uint16_t byte[kBlockWords][256];  // [t]: M^(W - 8t)(b)
};

constexpr BlockTables MakeBlockTables() {
    BlockTables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        for (size_t k = 0; k < kBlockWords; ++k) {
            uint16_t v = static_cast<uint16_t>(b);
            for (size_t step = 0; step < kBlockBytes - 8 * k; ++step) v = ChecksumShift(v);
            t.byte[k][b] = v;
        }
    }
    return t;
}

uint64_t LoadWord(const uint8_t* p) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// One step over kBlockBytes bytes, written out whole: a loop here is not unrolled at -O2.
template <size_t... J>
uint16_t BlockStep(uint16_t c, const uint8_t* p, const BlockTables& t,
                   std::index_sequence<J...> /*words*/) {
    const uint64_t v = ((Skew(LoadWord(p + 8 * J)) << (8 * J + 1)) ^ ...) ^ c;
    return static_cast<uint16_t>((v >> 56) ^ (t.byte[J][(v >> (8 * J)) & 0xFFu] ^ ...));
}

}  // namespace

uint16_t PacketChecksum(const uint8_t* bytes, uint32_t first, uint32_t last) {
    if (first > kChecksumPositionLimit || last > kChecksumPositionLimit || last < first) return 0;
    static constexpr ChecksumTables kTables = MakeChecksumTables();
    static constexpr BlockTables kBlock = MakeBlockTables();
    const uint8_t* p = bytes + first;
    uint32_t n = last - first + 1u;
    uint16_t c = 0;
    for (; n >= kBlockBytes; n -= kBlockBytes, p += kBlockBytes) {
        c = BlockStep(c, p, kBlock, std::make_index_sequence<kBlockWords>{});
    }
    // Eight steps at a time: the bytes' parts do not wait for each other.
    for (; n >= 8; n -= 8, p += 8) {
        c = static_cast<uint16_t>(
            kTables.low[c & 0xFFu] ^ kTables.high[c >> 8] ^ kTables.byte[7][p[0]] ^
            kTables.byte[6][p[1]] ^ kTables.byte[5][p[2]] ^ kTables.byte[4][p[3]] ^
            kTables.byte[3][p[4]] ^ kTables.byte[2][p[5]] ^ kTables.byte[1][p[6]] ^ p[7]);
    }
    for (; n > 0; --n, ++p) c = static_cast<uint16_t>(ChecksumShift(c) ^ *p);
    return c;
}

uint16_t EncodeLinkFrame(const uint8_t* packet, uint16_t n, uint8_t* frame) {
    size_t out = 0;
    frame[out++] = kFrameDelimiter;
    // Runs between the bytes that need escaping are copied whole.
    uint16_t nextDelimiter = FindMark(packet, 0, n, kFrameDelimiter);
    uint16_t nextEscape = FindMark(packet, 0, n, kFrameEscape);
    uint16_t i = 0;
    while (i < n) {
        if (nextDelimiter < i) nextDelimiter = FindMark(packet, i, n, kFrameDelimiter);
        if (nextEscape < i) nextEscape = FindMark(packet, i, n, kFrameEscape);
        const uint16_t stop = nextDelimiter < nextEscape ? nextDelimiter : nextEscape;
        if (stop > i) std::memcpy(frame + out, packet + i, static_cast<size_t>(stop - i));
        out += static_cast<size_t>(stop - i);
        i = stop;
        if (i >= n) break;
        frame[out++] = kFrameEscape;
        frame[out++] = packet[i] == kFrameDelimiter ? kEscapedDelimiter : kEscapedEscape;
        ++i;
    }
    frame[out++] = kFrameDelimiter;
    for (size_t k = 0; k < kFrameTrailer; ++k) frame[out++] = 0xFF;
    return static_cast<uint16_t>(out);
}

uint8_t DecodeLinkFrame(uint8_t* received, uint16_t* count, uint8_t* packet, size_t capacity,
                        uint16_t* packetLength) {
    const uint16_t n = *count;
    *packetLength = 0;

    uint16_t s = n;
    for (uint16_t i = 0; i < n; ++i) {
        if (received[i] == kFrameDelimiter) {
            s = static_cast<uint16_t>(i + 1);
            break;
        }
    }
    // A closing delimiter directly followed by the next opening one counts once.
    if (s < n && received[s] == kFrameDelimiter) ++s;
    if (s >= n) return kResultFrame;

    size_t stored = 0;
    bool overflow = false;
    bool escape = false;
    // Runs of plain bytes are copied whole; no delimiter is passed without returning.
    const uint16_t closing = FindMark(received, s, n, kFrameDelimiter);
    uint16_t nextEscape = FindMark(received, s, n, kFrameEscape);
    for (uint16_t i = s; i < n; ++i) {
        if (!escape) {
            if (nextEscape < i) nextEscape = FindMark(received, i, n, kFrameEscape);
            const uint16_t stop = closing < nextEscape ? closing : nextEscape;
            if (stop > i) {
                const size_t run = static_cast<size_t>(stop - i);
                const size_t room = stored < capacity ? capacity - stored : 0;
                const size_t copied = run < room ? run : room;
                if (copied > 0) std::memcpy(packet + stored, received + i, copied);
                stored += copied;
                if (copied < run) overflow = true;  // still read to its end, then refused
                i = stop;
                if (i >= n) break;
            }
        }
        const uint8_t b = received[i];
        if (b == kFrameDelimiter) {
            ConsumeThrough(received, count, i);
            if (overflow) return kResultFrame;
            *packetLength = static_cast<uint16_t>(stored);
            return stored < kMinimumPacket ? kResultFrame : kResultOk;
        }
        uint8_t value = b;
        if (escape) {
            escape = false;
            if (b == kEscapedDelimiter) {
                value = kFrameDelimiter;
            } else if (b == kEscapedEscape) {
                value = kFrameEscape;
            } else {
                // Drop the broken part, unless it is all there is: more bytes may yet follow.
                if (i + 1u < n) ConsumeThrough(received, count, i);
                return kResultFrame;
            }
        } else if (b == kFrameEscape) {
            escape = true;
            continue;
        }
        // A frame longer than the caller's buffer is still read to its end, then refused.
        if (stored < capacity) {
            packet[stored++] = value;
        } else {
            overflow = true;
        }
    }
    return kResultFrame;  // not complete yet: leave everything for the next bytes
}

bool HasCompleteFrame(const uint8_t* received, uint16_t count) {
    uint16_t scanned = 0;
    uint16_t opening = 0;
    return ScanCompleteFrame(received, count, &scanned, &opening);
}

bool ScanCompleteFrame(const uint8_t* received, uint16_t count, uint16_t* scanned,
                       uint16_t* opening) {
    if (*scanned > count || *opening > *scanned) {
        *scanned = 0;
        *opening = 0;
    }
    uint16_t at = *scanned;
    while (at < count) {
        const void* hit = std::memchr(received + at, kFrameDelimiter, count - at);
        if (hit == nullptr) break;
        const auto position = static_cast<uint16_t>(static_cast<const uint8_t*>(hit) - received);
        at = static_cast<uint16_t>(position + 1);
        if (*opening != 0) {
            *scanned = at;
            return true;
        }
        *opening = at;
    }
    *scanned = count;
    return false;
}

uint8_t CheckReplyPacket(const uint8_t* packet, uint16_t length) {
    if (length < kMinimumPacket) return kResultFrame;
    const uint16_t stored = static_cast<uint16_t>(packet[length - 2] |
                                                  (static_cast<uint16_t>(packet[length - 1]) << 8));
    if (PacketChecksum(packet, 0, static_cast<uint32_t>(length) - 3u) != stored) {
        return kResultChecksum;
    }
    const uint16_t payload =
        static_cast<uint16_t>(packet[6] | (static_cast<uint16_t>(packet[7]) << 8));
    // A payload of one byte is a status; a packet too short to hold it is no reply.
    if (payload == 1) return length > 8 ? packet[8] : kResultFrame;
    return kResultOk;
}

uint8_t MatchIdentity(const uint8_t* packet, uint16_t length, char* text, uint16_t textOffset) {
    if (length < 4 || std::memcmp(packet, kIdentitySignature, sizeof kIdentitySignature) != 0) {
        return kResultNotIdentity;
    }
    const uint16_t n = packet[3];
    if (n == 0) return kResultNotIdentity;

    // The received text: n + 1 bytes from the offset, ended by the first byte that is not
    // printable, by the end of the packet, or by the room of the text buffer.
    char received[kIdentityTextSize] = {};
    size_t used = 0;
    for (uint32_t i = 0; i <= n && used + 1 < kIdentityTextSize; ++i) {
        const uint32_t at = static_cast<uint32_t>(textOffset) + i;
        if (at >= length) break;
        const uint8_t b = packet[at];
        if (!IsPrintable(b)) break;
        received[used++] = static_cast<char>(b);
    }

    const size_t expected = strnlen(text, kIdentityTextSize);
    if (std::strncmp(received, text, expected) != 0) return kResultOtherIdentity;

    std::memset(text, 0, kIdentityTextSize);
    std::memcpy(text, received, used);
    return kResultOk;
}

}  // namespace kelvor::link

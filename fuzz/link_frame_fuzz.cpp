// The programmer link's receive side: the input is the byte stream as it arrives on the
// serial line. Every frame in it is decoded, checked as an ordinary reply and as an identify
// reply, and encoded again; the decoder must consume what it reports and never overrun.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/ChannelSession.h"
#include "link/Identify.h"
#include "link/LinkFrame.h"

namespace {

using namespace kelvor::link;

// A small buffer makes long frames take the "does not fit" path.
constexpr size_t kSmallCapacity = 16;
constexpr uint16_t kShortestPacket = 8;  // the header

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckIdentity(const uint8_t* packet, uint16_t length) {
    char text[kIdentityTextSize] = {};
    std::memcpy(text, kExpectedIdentity, sizeof kExpectedIdentity);
    char before[kIdentityTextSize];
    std::memcpy(before, text, sizeof text);

    const uint8_t result = MatchIdentity(packet, length, text, kIdentityTextOffset);
    Require(result == kResultOk || result == kResultOtherIdentity || result == kResultNotIdentity);
    Require(std::memchr(text, 0, sizeof text) != nullptr);
    if (result == kResultOk) {
        Require(std::strncmp(text, kExpectedIdentity, sizeof kExpectedIdentity - 1) == 0);
        for (const char c : text) {
            if (c == 0) break;
            Require(c >= 0x20 && static_cast<unsigned char>(c) < 0x80);
        }
    } else {
        Require(std::memcmp(text, before, sizeof text) == 0);
    }
}

// Encodes the decoded packet and decodes it again: the same bytes must come back.
void CheckRoundTrip(const uint8_t* packet, uint16_t length) {
    std::vector<uint8_t> frame(2 * size_t{length} + 7);
    const uint16_t framed = EncodeLinkFrame(packet, length, frame.data());
    Require(framed >= length + 7u && framed <= frame.size());
    Require(HasCompleteFrame(frame.data(), framed));

    std::vector<uint8_t> again(length);
    uint16_t count = framed;
    uint16_t againLength = 0;
    const uint8_t result =
        DecodeLinkFrame(frame.data(), &count, again.data(), again.size(), &againLength);
    Require(result == kResultOk);
    Require(againLength == length);
    Require(count == kFrameTrailer);
    Require(std::memcmp(again.data(), packet, length) == 0);
}

// What decoding the first frame must give, worked out the plain way: the opening delimiter
// (a doubled one counts once), escapes, the closing delimiter, and what is consumed.
struct Decoded {
    uint8_t Result = kResultFrame;
    std::vector<uint8_t> Packet;  // the bytes reported, Length of them
    size_t Consumed = 0;
};

Decoded ExpectedDecode(const uint8_t* rx, size_t n, size_t capacity) {
    Decoded d;
    size_t s = n;
    for (size_t i = 0; i < n; ++i) {
        if (rx[i] == kFrameDelimiter) {
            s = i + 1;
            break;
        }
    }
    if (s < n && rx[s] == kFrameDelimiter) ++s;
    std::vector<uint8_t> stored;
    bool escape = false;
    for (size_t i = s; i < n; ++i) {
        const uint8_t b = rx[i];
        if (b == kFrameDelimiter) {
            d.Consumed = i + 1;
            if (stored.size() > capacity) return d;  // refused, consumed
            d.Result = stored.size() < kShortestPacket ? kResultFrame : kResultOk;
            d.Packet = stored;
            return d;
        }
        if (escape) {
            escape = false;
            if (b == kEscapedDelimiter) {
                stored.push_back(kFrameDelimiter);
            } else if (b == kEscapedEscape) {
                stored.push_back(kFrameEscape);
            } else {
                d.Consumed = i + 1 < n ? i + 1 : 0;  // the broken part goes unless it is all
                return d;
            }
            continue;
        }
        if (b == kFrameEscape) {
            escape = true;
            continue;
        }
        stored.push_back(b);
    }
    return d;  // no closing delimiter yet: nothing consumed
}

// Decodes the first frame of rx[0..count) into packet and holds the result to the plain
// reading above.
uint8_t DecodeChecked(std::vector<uint8_t>& rx, uint16_t* count, std::vector<uint8_t>& packet,
                      uint16_t* length) {
    const std::vector<uint8_t> before(rx.begin(), rx.begin() + *count);
    const Decoded expected = ExpectedDecode(before.data(), before.size(), packet.size());
    *length = 0xFFFF;
    const uint8_t result = DecodeLinkFrame(rx.data(), count, packet.data(), packet.size(), length);
    Require(result == expected.Result);
    Require(*length == expected.Packet.size());
    Require(*length <= packet.size());
    if (*length > 0) Require(std::memcmp(packet.data(), expected.Packet.data(), *length) == 0);
    Require(*count == before.size() - expected.Consumed);
    if (*count > 0) Require(std::memcmp(rx.data(), before.data() + expected.Consumed, *count) == 0);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFFFF) return 0;
    // Exactly sized copies, so that a read or write past the received bytes is caught.
    std::vector<uint8_t> received(data, data + size);
    std::vector<uint8_t> small(data, data + size);
    std::vector<uint8_t> packet(kPacketBufferSize);
    std::vector<uint8_t> smallPacket(kSmallCapacity);
    auto count = static_cast<uint16_t>(size);
    auto smallCount = count;

    while (count > 0) {
        Require(smallCount == count);
        Require(std::memcmp(small.data(), received.data(), count) == 0);
        const bool complete = HasCompleteFrame(received.data(), count);
        const uint16_t before = count;

        uint16_t length = 0;
        const uint8_t result = DecodeChecked(received, &count, packet, &length);
        if (result == kResultOk) Require(complete);

        // The same stream into a small buffer: a frame that does not fit is consumed and
        // refused.
        uint16_t smallLength = 0;
        const uint8_t smallResult = DecodeChecked(small, &smallCount, smallPacket, &smallLength);
        Require(smallCount == count);
        if (length <= kSmallCapacity) Require(smallResult == result && smallLength == length);

        if (result == kResultOk) {
            (void)CheckReplyPacket(packet.data(), length);
            CheckRoundTrip(packet.data(), length);
        }
        // Identification looks at whatever was decoded, also a frame refused as too short.
        if (length > 0) CheckIdentity(packet.data(), length);

        if (count == before) break;  // nothing consumed: the rest waits for more bytes
    }
    return 0;
}

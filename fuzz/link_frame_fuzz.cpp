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

        uint16_t length = 0xFFFF;
        const uint8_t result =
            DecodeLinkFrame(received.data(), &count, packet.data(), packet.size(), &length);
        Require(result == kResultOk || result == kResultFrame);
        Require(count <= before);
        Require(length <= packet.size());
        if (result == kResultOk) {
            Require(complete);
            Require(length >= kShortestPacket);
        }

        // The same stream into a small buffer: the same bytes are consumed, and a frame that
        // does not fit is refused.
        uint16_t smallLength = 0xFFFF;
        const uint8_t smallResult = DecodeLinkFrame(small.data(), &smallCount, smallPacket.data(),
                                                    smallPacket.size(), &smallLength);
        Require(smallCount == count);
        Require(smallLength <= kSmallCapacity);
        if (result == kResultOk && length <= kSmallCapacity) {
            Require(smallResult == kResultOk && smallLength == length);
            Require(std::memcmp(smallPacket.data(), packet.data(), length) == 0);
        }
        if (length > kSmallCapacity) Require(smallResult == kResultFrame);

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

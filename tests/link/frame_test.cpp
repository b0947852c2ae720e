#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/LinkFrame.h"

namespace kelvor::link {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ff5() {
    return Bytes(5, 0xFF);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A packet with the common header, payload and checksum, as the programmer sends replies.
Bytes MakePacket(uint8_t command, const Bytes& payload) {
    Bytes p = {command,
               0x00,
               0x00,
               0x13,
               0x01,
               0x02,
               static_cast<uint8_t>(payload.size() & 0xFF),
               static_cast<uint8_t>(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    const uint16_t sum = PacketChecksum(p.data(), 0, static_cast<uint32_t>(p.size() - 1));
    p.push_back(static_cast<uint8_t>(sum & 0xFF));
    p.push_back(static_cast<uint8_t>(sum >> 8));
    return p;
}

// --- PacketChecksum -------------------------------------------------------------------------

struct ChecksumCase {
    const char* name;
    Bytes bytes;
    uint32_t first;
    uint32_t last;
    uint16_t expected;
};

class FrameChecksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(FrameChecksum, MatchesHandComputedValue) {
    const ChecksumCase& c = GetParam();
    EXPECT_EQ(PacketChecksum(c.bytes.data(), c.first, c.last), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameChecksum,
    ::testing::Values(ChecksumCase{"abc", {0x61, 0x62, 0x63}, 0, 2, 0x2543},
                      ChecksumCase{"single_byte", {0x05}, 0, 0, 0x0005},
                      ChecksumCase{"two_zero_bytes", {0x00, 0x00}, 0, 1, 0x0000},
                      // Only the range counts: the bytes around "abc" stay out.
                      ChecksumCase{"inner_range", {0x99, 0x61, 0x62, 0x63, 0x77}, 1, 3, 0x2543},
                      // Feedback from an odd value: 0x01 then 0x00 gives 0 ^ 0 ^ 0x4A12.
                      ChecksumCase{"feedback", {0x01, 0x00}, 0, 1, 0x4A12},
                      ChecksumCase{"last_below_first", {0x61, 0x62}, 1, 0, 0},
                      ChecksumCase{"first_beyond_limit", {0x61}, 0x1000000u, 0x1000000u, 0},
                      ChecksumCase{"last_beyond_limit", {0x61}, 0, 0x1000000u, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The checksum one step a byte, as the programmer reckons it.
uint16_t ChecksumByteByByte(const uint8_t* bytes, uint32_t first, uint32_t last) {
    uint16_t c = 0;
    for (uint32_t i = first; i <= last; ++i) {
        c = static_cast<uint16_t>((c >> 1) ^ bytes[i] ^ ((c & 1u) != 0 ? 0x4A12u : 0u));
    }
    return c;
}

// Every length from 1 to 130 (long runs go 56 bytes a step, then 8, then one) from every start
// of a 16-byte window, over bytes that set every bit, and whole packets of the largest size.
TEST(FrameChecksum, EqualsTheChecksumReckonedOneByteAtATime) {
    Bytes bytes(5200);
    uint32_t x = 0x2545F491u;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    for (uint32_t first = 0; first < 16; ++first) {
        for (uint32_t length = 1; length <= 130; ++length) {
            const uint32_t last = first + length - 1;
            ASSERT_EQ(PacketChecksum(bytes.data(), first, last),
                      ChecksumByteByByte(bytes.data(), first, last))
                << "from " << first << ", " << length << " bytes";
        }
    }
    for (uint32_t last : {5145u, 5146u, 5199u}) {
        EXPECT_EQ(PacketChecksum(bytes.data(), 0, last), ChecksumByteByByte(bytes.data(), 0, last));
    }
    const Bytes ones(200, 0xFF);
    for (uint32_t last : {63u, 111u, 199u}) {
        EXPECT_EQ(PacketChecksum(ones.data(), 0, last), ChecksumByteByByte(ones.data(), 0, last));
    }
}

// --- EncodeLinkFrame ------------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    Bytes packet;
    Bytes frame;
};

class FrameEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(FrameEncode, GivesExactBytesAndWritesNoFurther) {
    const EncodeCase& c = GetParam();
    Bytes out(2 * c.packet.size() + 7 + 8, 0xEE);
    const uint16_t length =
        EncodeLinkFrame(c.packet.data(), static_cast<uint16_t>(c.packet.size()), out.data());
    ASSERT_EQ(length, c.frame.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.frame);
    for (size_t i = length; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameEncode,
    ::testing::Values(
        EncodeCase{"both_escapes",
                   {0x01, 0xC0, 0xDB},
                   {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        EncodeCase{"identify", {0xA3, 0xA5, 0x35}, Cat({{0xC0, 0xA3, 0xA5, 0x35, 0xC0}, Ff5()})},
        EncodeCase{"lone_delimiter", {0xC0}, Cat({{0xC0, 0xDB, 0xDC, 0xC0}, Ff5()})},
        // The second bytes of the pairs are plain bytes on their own.
        EncodeCase{
            "pair_bytes_plain", {0xDC, 0xDD, 0xFF}, Cat({{0xC0, 0xDC, 0xDD, 0xFF, 0xC0}, Ff5()})},
        EncodeCase{
            "escape_then_pair_byte", {0xDB, 0xDC}, Cat({{0xC0, 0xDB, 0xDD, 0xDC, 0xC0}, Ff5()})}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- Encode and decode together ---------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    Bytes packet;
    size_t frameLength;
};

Bytes AllByteValues() {
    Bytes b(256);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

class FrameRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FrameRoundTrip, DecodesToTheSamePacket) {
    const RoundTripCase& c = GetParam();
    Bytes frame(2 * c.packet.size() + 7);
    const uint16_t length =
        EncodeLinkFrame(c.packet.data(), static_cast<uint16_t>(c.packet.size()), frame.data());
    ASSERT_EQ(length, c.frameLength);
    frame.resize(length);
    Bytes packet(c.packet.size());
    uint16_t count = length;
    uint16_t packetLength = 0;
    ASSERT_EQ(DecodeLinkFrame(frame.data(), &count, packet.data(), packet.size(), &packetLength),
              kResultOk);
    EXPECT_EQ(packetLength, c.packet.size());
    EXPECT_EQ(packet, c.packet);
    // The five trailing 0xFF stay behind the consumed frame.
    EXPECT_EQ(count, kFrameTrailer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRoundTrip,
    ::testing::Values(RoundTripCase{"every_byte_value", AllByteValues(), 256 + 2 + 7},
                      RoundTripCase{"largest_request_all_escaped", Bytes(5146, 0xC0), 2 * 5146 + 7},
                      RoundTripCase{"largest_request_plain", Bytes(5146, 0x55), 5146 + 7}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- DecodeLinkFrame --------------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    Bytes received;
    size_t capacity;
    uint8_t result;
    Bytes packet;  // the decoded bytes, packetLength of them
    Bytes rest;    // what stays in the received buffer
};

const Bytes kEight = {1, 2, 3, 4, 5, 6, 7, 8};

class FrameDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecode, ResultPacketAndRest) {
    const DecodeCase& c = GetParam();
    Bytes received = c.received;
    constexpr size_t kGuard = 16;
    Bytes packet(c.capacity + kGuard, 0xEE);
    uint16_t count = static_cast<uint16_t>(received.size());
    uint16_t packetLength = 0xBEEF;
    EXPECT_EQ(DecodeLinkFrame(received.data(), &count, packet.data(), c.capacity, &packetLength),
              c.result);
    ASSERT_EQ(packetLength, c.packet.size());
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + packetLength), c.packet);
    ASSERT_EQ(count, c.rest.size());
    EXPECT_EQ(Bytes(received.begin(), received.begin() + count), c.rest);
    for (size_t i = c.capacity; i < packet.size(); ++i) {
        EXPECT_EQ(packet[i], 0xEE) << "written beyond the packet buffer at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameDecode,
    ::testing::Values(
        DecodeCase{"no_delimiter_untouched", {1, 2, 3}, 64, 42, {}, {1, 2, 3}},
        DecodeCase{
            "open_frame_untouched", Cat({{9, 0xC0}, kEight}), 64, 42, {}, Cat({{9, 0xC0}, kEight})},
        DecodeCase{"only_doubled_delimiter_untouched", {0xC0, 0xC0}, 64, 42, {}, {0xC0, 0xC0}},
        DecodeCase{"delimiter_at_end_untouched", {7, 0xC0}, 64, 42, {}, {7, 0xC0}},
        DecodeCase{"plain_frame_leaves_trailer", Cat({{0xC0}, kEight, {0xC0}, Ff5()}), 64, 0,
                   kEight, Ff5()},
        DecodeCase{"garbage_before_is_ignored",
                   Cat({{0x11, 0x22, 0xC0}, kEight, {0xC0}}),
                   64,
                   0,
                   kEight,
                   {}},
        DecodeCase{
            "doubled_delimiter_skipped", Cat({{0xC0, 0xC0}, kEight, {0xC0}}), 64, 0, kEight, {}},
        DecodeCase{"next_frame_keeps_its_opening",
                   Cat({{0xC0}, kEight, {0xC0, 0x0A, 0x0B}}),
                   64,
                   0,
                   kEight,
                   {0x0A, 0x0B}},
        DecodeCase{"escapes_restored",
                   {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 3, 4, 5, 6, 7, 8, 0xC0},
                   64,
                   0,
                   {0xC0, 0xDB, 3, 4, 5, 6, 7, 8},
                   {}},
        DecodeCase{"short_frame_consumed", {0xC0, 1, 2, 3, 0xC0, 0x33}, 64, 42, {1, 2, 3}, {0x33}},
        DecodeCase{"empty_frame_consumed", {0xC0, 0xC0, 0xC0, 0x44}, 64, 42, {}, {0x44}},
        DecodeCase{"bad_escape_drops_through_it",
                   {0xC0, 1, 0xDB, 0x02, 0x03, 0x04, 0xC0},
                   64,
                   42,
                   {},
                   {0x03, 0x04, 0xC0}},
        DecodeCase{"bad_escape_as_last_byte_kept",
                   {0xC0, 1, 0xDB, 0x02},
                   64,
                   42,
                   {},
                   {0xC0, 1, 0xDB, 0x02}},
        DecodeCase{"escape_pending_at_end_kept", {0xC0, 1, 0xDB}, 64, 42, {}, {0xC0, 1, 0xDB}},
        DecodeCase{"exactly_fills_buffer", Cat({{0xC0}, kEight, {0xC0}}), 8, 0, kEight, {}},
        DecodeCase{"longer_than_buffer_consumed",
                   Cat({{0xC0}, kEight, {9, 0xC0, 0x55}}),
                   8,
                   42,
                   {},
                   {0x55}},
        DecodeCase{"escaped_byte_beyond_buffer",
                   Cat({{0xC0}, kEight, {0xDB, 0xDC, 0xC0}}),
                   8,
                   42,
                   {},
                   {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(FrameDecodeSequence, TwoFramesBackToBackDecodeInTurn) {
    const Bytes second = {8, 7, 6, 5, 4, 3, 2, 1};
    Bytes received = Cat({{0xC0}, kEight, {0xC0, 0xC0}, second, {0xC0}, Ff5()});
    uint16_t count = static_cast<uint16_t>(received.size());
    Bytes packet(64);
    uint16_t length = 0;
    ASSERT_EQ(DecodeLinkFrame(received.data(), &count, packet.data(), packet.size(), &length), 0);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + length), kEight);
    ASSERT_EQ(DecodeLinkFrame(received.data(), &count, packet.data(), packet.size(), &length), 0);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + length), second);
    EXPECT_EQ(count, kFrameTrailer);
    EXPECT_EQ(DecodeLinkFrame(received.data(), &count, packet.data(), packet.size(), &length), 42);
    EXPECT_EQ(count, kFrameTrailer);
}

// --- HasCompleteFrame -------------------------------------------------------------------------

struct CompleteCase {
    const char* name;
    Bytes bytes;
    uint16_t count;
    bool expected;
};

class FrameComplete : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(FrameComplete, NeedsTwoDelimiters) {
    const CompleteCase& c = GetParam();
    EXPECT_EQ(HasCompleteFrame(c.bytes.data(), c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameComplete,
    ::testing::Values(CompleteCase{"none", {1, 2, 3}, 3, false},
                      CompleteCase{"one", {1, 0xC0, 2}, 3, false},
                      CompleteCase{"two_adjacent", {0xC0, 0xC0}, 2, true},
                      CompleteCase{"frame", {9, 0xC0, 1, 0xDB, 0xC0}, 5, true},
                      // Only the first count bytes count.
                      CompleteCase{"second_beyond_count", {0xC0, 1, 0xC0}, 2, false},
                      CompleteCase{"escape_is_not_looked_at", {0xC0, 0xDB, 0xC0}, 3, true}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- CheckReplyPacket -------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    Bytes packet;
    uint8_t expected;
};

Bytes Flip(Bytes p, size_t at) {
    p[at] ^= 0x01;
    return p;
}

class FrameCheckReply : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FrameCheckReply, GivesStatusOrChecksumCode) {
    const CheckCase& c = GetParam();
    EXPECT_EQ(CheckReplyPacket(c.packet.data(), static_cast<uint16_t>(c.packet.size())),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameCheckReply,
    ::testing::Values(
        CheckCase{"status_6", MakePacket(0x21, {6}), 6},
        CheckCase{"status_0", MakePacket(0x21, {0}), 0},
        CheckCase{"status_44", MakePacket(0x21, {44}), 44},
        CheckCase{"status_byte_damaged", Flip(MakePacket(0x21, {6}), 8), 35},
        CheckCase{"header_damaged", Flip(MakePacket(0x21, {6}), 0), 35},
        CheckCase{"checksum_low_damaged", Flip(MakePacket(0x21, {6}), 9), 35},
        CheckCase{"checksum_high_damaged", Flip(MakePacket(0x21, {6}), 10), 35},
        CheckCase{"data_reply_4096", MakePacket(0x31, Bytes(4096, 0x06)), 0},
        CheckCase{"data_reply_damaged", Flip(MakePacket(0x31, Bytes(4096, 6)), 2000), 35},
        CheckCase{"two_byte_payload_no_status", MakePacket(0x21, {6, 6}), 0},
        CheckCase{"empty_payload", MakePacket(0x21, {}), 0},
        // Eight bytes whose checksum (1) reads as a payload of one byte: there
        // is no status byte to read.
        CheckCase{"length_of_one_without_its_byte", Bytes{0, 0, 0, 0, 0, 1, 1, 0}, 42}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- MatchIdentity ----------------------------------------------------------------------------

// An identify reply: signature, count n, filler up to the text at 27, then the text bytes.
Bytes IdentifyReply(uint8_t n, const std::string& text, Bytes signature = {0xA3, 0xA5, 0x35}) {
    Bytes p = signature;
    p.push_back(n);
    p.resize(27, 0x20);
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0x00);
    p.push_back(0x00);
    return p;
}

struct IdentityCase {
    const char* name;
    Bytes packet;
    uint16_t length;  // 0: the whole packet
    const char* expected;
    uint8_t result;        // 0, 15, or 1 for another identity
    const char* buffered;  // the text buffer afterwards
};

const std::string kLong255(255, 'K');

class FrameIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(FrameIdentity, MatchesAndCopiesTheIdentity) {
    const IdentityCase& c = GetParam();
    char text[kIdentityTextSize + 8];
    std::memset(text, 0, sizeof text);
    std::memset(text + kIdentityTextSize, 0x5A, 8);
    std::strncpy(text, c.expected, kIdentityTextSize - 1);
    const uint16_t length = c.length != 0 ? c.length : static_cast<uint16_t>(c.packet.size());
    EXPECT_EQ(MatchIdentity(c.packet.data(), length, text, 27), c.result);
    EXPECT_STREQ(text, c.buffered);
    for (size_t i = kIdentityTextSize; i < sizeof text; ++i) EXPECT_EQ(text[i], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameIdentity,
    ::testing::Values(
        IdentityCase{"model_name", IdentifyReply(11, "Kelvor840GPX"), 0, "Kelvor840GPX", 0,
                     "Kelvor840GPX"},
        IdentityCase{"with_version", IdentifyReply(16, "Kelvor840GPX V4.0"), 0, "Kelvor840GPX", 0,
                     "Kelvor840GPX V4.0"},
        // n + 1 bytes are the text, even when more printable bytes follow.
        IdentityCase{"count_limits_text", IdentifyReply(13, "Kelvor840GPX V4.0"), 0, "Kelvor840GPX",
                     0, "Kelvor840GPX V"},
        IdentityCase{"control_byte_ends_text", IdentifyReply(20, "Kelvor840GPX\x01V4.0 more"), 0,
                     "Kelvor840GPX", 0, "Kelvor840GPX"},
        IdentityCase{"high_byte_ends_text", IdentifyReply(20, "Kelvor840GPX V\x85 4.0 xyz"), 0,
                     "Kelvor840GPX", 0, "Kelvor840GPX V"},
        IdentityCase{"other_model", IdentifyReply(11, "Kelvor830GPX"), 0, "Kelvor840GPX", 1,
                     "Kelvor840GPX"},
        IdentityCase{"shorter_than_model", IdentifyReply(8, "Kelvor840"), 0, "Kelvor840GPX", 1,
                     "Kelvor840GPX"},
        IdentityCase{"case_differs", IdentifyReply(11, "kelvor840GPX"), 0, "Kelvor840GPX", 1,
                     "Kelvor840GPX"},
        IdentityCase{"wrong_signature", IdentifyReply(11, "Kelvor840GPX", {0xA3, 0xA5, 0x36}), 0,
                     "Kelvor840GPX", 15, "Kelvor840GPX"},
        IdentityCase{"count_zero", IdentifyReply(0, "Kelvor840GPX"), 0, "Kelvor840GPX", 15,
                     "Kelvor840GPX"},
        // 256 text bytes announced: the buffer keeps 255 and its terminator.
        IdentityCase{"longest_text_bounded", IdentifyReply(255, kLong255 + "KKK"), 0, "KKKK", 0,
                     kLong255.c_str()},
        // The packet ends inside the announced text: nothing beyond its length is read.
        IdentityCase{"text_cut_by_length", IdentifyReply(20, "Kelvor840GPX V4.0 abc"), 27 + 12,
                     "Kelvor840GPX", 0, "Kelvor840GPX"},
        IdentityCase{"length_ends_before_text", IdentifyReply(20, "Kelvor840GPX V4.0 abc"), 30,
                     "Kelvor840GPX", 1, "Kelvor840GPX"},
        IdentityCase{"too_short_for_signature", IdentifyReply(11, "Kelvor840GPX"), 3,
                     "Kelvor840GPX", 15, "Kelvor840GPX"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// --- Encoding and decoding against a byte-at-a-time model -----------------------------------

// The codec one byte at a time: the model the faster codec must match.
Bytes EncodeByteByByte(const Bytes& packet) {
    Bytes frame{kFrameDelimiter};
    for (uint8_t b : packet) {
        if (b == kFrameDelimiter) {
            frame.push_back(kFrameEscape);
            frame.push_back(kEscapedDelimiter);
        } else if (b == kFrameEscape) {
            frame.push_back(kFrameEscape);
            frame.push_back(kEscapedEscape);
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(kFrameDelimiter);
    frame.insert(frame.end(), kFrameTrailer, 0xFF);
    return frame;
}

struct ModelDecode {
    uint8_t result = 0;
    Bytes packet;
    Bytes left;  // what stays in the receive buffer
};

ModelDecode DecodeByteByByte(Bytes received, size_t capacity) {
    ModelDecode d;
    const size_t n = received.size();
    size_t s = n;
    for (size_t i = 0; i < n; ++i) {
        if (received[i] == kFrameDelimiter) {
            s = i + 1;
            break;
        }
    }
    if (s < n && received[s] == kFrameDelimiter) ++s;
    d.left = received;
    d.result = kResultFrame;
    if (s >= n) return d;
    bool overflow = false;
    bool escape = false;
    for (size_t i = s; i < n; ++i) {
        const uint8_t b = received[i];
        if (b == kFrameDelimiter) {
            d.left.assign(received.begin() + static_cast<std::ptrdiff_t>(i + 1), received.end());
            if (overflow || d.packet.size() < 8) {
                d.result = kResultFrame;
                if (overflow) d.packet.clear();
            } else {
                d.result = kResultOk;
            }
            return d;
        }
        uint8_t value = b;
        if (escape) {
            escape = false;
            if (b == kEscapedDelimiter) {
                value = kFrameDelimiter;
            } else if (b == kEscapedEscape) {
                value = kFrameEscape;
            } else {
                if (i + 1 < n) {
                    d.left.assign(received.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                  received.end());
                }
                d.packet.clear();
                return d;
            }
        } else if (b == kFrameEscape) {
            escape = true;
            continue;
        }
        if (d.packet.size() < capacity) {
            d.packet.push_back(value);
        } else {
            overflow = true;
        }
    }
    d.packet.clear();
    return d;
}

// Random packets rich in the two marks, framed, cut, spoiled and decoded with small and
// large buffers: the codec gives the model's frames, packets, results and leftovers.
TEST(FrameCodec, MatchesTheByteAtATimeModel) {
    uint32_t x = 0x9E3779B9u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const uint8_t marks[] = {kFrameDelimiter, kFrameEscape, kEscapedDelimiter, kEscapedEscape};
    for (int round = 0; round < 3000; ++round) {
        Bytes packet(1 + next() % 300);
        const uint32_t markShare = next() % 4;  // none, a few, many, mostly marks
        for (uint8_t& b : packet) {
            const uint32_t r = next();
            b = (r % 8) < markShare * 2 ? marks[(r >> 8) % 4] : static_cast<uint8_t>(r >> 16);
        }
        Bytes frame(2 * packet.size() + 7);
        const uint16_t length =
            EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()), frame.data());
        frame.resize(length);
        ASSERT_EQ(frame, EncodeByteByByte(packet)) << "round " << round;

        Bytes received = frame;
        switch (next() % 5) {
            case 0:
                received.resize(next() % received.size());
                break;  // cut short
            case 1:
                received[1 + next() % (received.size() - 2)] = marks[next() % 4];
                break;
            case 2:
                received.insert(received.begin(), static_cast<uint8_t>(next()));
                break;
            case 3:
                received.insert(received.end(), frame.begin(), frame.end());
                break;
            default:
                break;
        }
        for (size_t capacity : {size_t{8}, packet.size() - packet.size() / 3, size_t{5146}}) {
            const ModelDecode want = DecodeByteByByte(received, capacity);
            Bytes buffer = received;
            auto count = static_cast<uint16_t>(buffer.size());
            Bytes out(capacity);
            uint16_t got = 0;
            const uint8_t result =
                DecodeLinkFrame(buffer.data(), &count, out.data(), capacity, &got);
            ASSERT_EQ(result, want.result) << "round " << round << ", capacity " << capacity;
            if (result == kResultOk) {
                ASSERT_EQ(Bytes(out.begin(), out.begin() + got), want.packet) << "round " << round;
            }
            ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + count), want.left)
                << "round " << round << ", capacity " << capacity;
        }
    }
}

}  // namespace
}  // namespace kelvor::link

#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvor::link {

// Result codes produced by the framing layer.
inline constexpr uint8_t kResultOk = 0;
inline constexpr uint8_t kResultOtherIdentity = 1;  // an identify reply of another model
inline constexpr uint8_t kResultNotIdentity = 15;
inline constexpr uint8_t kResultChecksum = 35;
inline constexpr uint8_t kResultFrame = 42;

inline constexpr uint8_t kFrameDelimiter = 0xC0;
inline constexpr uint8_t kFrameEscape = 0xDB;
inline constexpr uint8_t kEscapedDelimiter = 0xDC;
inline constexpr uint8_t kEscapedEscape = 0xDD;
inline constexpr size_t kFrameTrailer = 5;  // 0xFF bytes after the closing delimiter

// One-shift-per-byte checksum over bytes[first..last], both included.
[[nodiscard]] uint16_t PacketChecksum(const uint8_t* bytes, uint32_t first, uint32_t last);

// Frames n packet bytes into frame (which must hold 2n + 7 bytes); returns the frame length.
// n is at least 1; the length fits 16 bits for every n up to 32,764.
[[nodiscard]] uint16_t EncodeLinkFrame(const uint8_t* packet, uint16_t n, uint8_t* frame);

// Decodes the first frame of the received bytes into packet (capacity bytes at most).
// Consumed bytes are removed from the front of received and *count is lowered.
// Returns 0 or 42; a frame longer than capacity is consumed and gives 42.
[[nodiscard]] uint8_t DecodeLinkFrame(uint8_t* received, uint16_t* count, uint8_t* packet,
                                      size_t capacity, uint16_t* packetLength);

// True when the bytes hold a delimiter and, after it, another one.
[[nodiscard]] bool HasCompleteFrame(const uint8_t* received, uint16_t count);

// The same test for bytes that arrive in pieces, looking only at the bytes not seen before:
// *scanned bytes were looked at by earlier calls and *opening is one past the first
// delimiter among them (0: none yet); both are advanced. A state that does not fit the
// bytes (*scanned beyond count, *opening beyond *scanned) starts the scan again from 0.
[[nodiscard]] bool ScanCompleteFrame(const uint8_t* received, uint16_t count, uint16_t* scanned,
                                     uint16_t* opening);

// Checks a decoded reply: 35 on a checksum mismatch, the status byte of a status reply,
// else 0. length is at least 8 (a shorter packet gives 42).
[[nodiscard]] uint8_t CheckReplyPacket(const uint8_t* packet, uint16_t length);

// Checks an identify reply of length bytes against the expected text in the 256-byte
// text buffer; on a match the buffer receives the received identity. 0 on a match,
// 15 for a wrong signature or count, 1 for a different identity. No byte at or beyond
// length is read; the identity text sits at textOffset and is packet[3] + 1 bytes long.
inline constexpr size_t kIdentityTextSize = 256;
[[nodiscard]] uint8_t MatchIdentity(const uint8_t* packet, uint16_t length, char* text,
                                    uint16_t textOffset);

}  // namespace kelvor::link

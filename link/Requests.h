#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/ChannelSession.h"

namespace kelvor::job {
struct JobSettings;
}

namespace kelvor::link {

struct LinkContext;

// Command codes (byte 0 of a request).
inline constexpr uint8_t kCmdSettings = 0x53;
inline constexpr uint8_t kCmdImageBlock = 0x55;
inline constexpr uint8_t kCmdControl = 0x93;
inline constexpr uint8_t kCmdProgramBlock = 0x95;
inline constexpr uint8_t kCmdReadBlock = 0x9B;

// Sub-functions of kCmdControl (its parameter).
inline constexpr uint16_t kControlErase = 3;
inline constexpr uint16_t kControlBlankCheck = 5;
inline constexpr uint16_t kControlWriteLock = 0x35;
inline constexpr uint16_t kControlVerifyStart = 0x53;

inline constexpr uint8_t kHeaderMark = 0x13;
inline constexpr uint8_t kFamilyCpt = 224;
inline constexpr uint8_t kFamilySi4010 = 240;

inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kCommonBlockSize = 64;
inline constexpr size_t kImageBlockBytes = 4096;
inline constexpr size_t kSi4010BlockBytes = 5120;
inline constexpr size_t kCptProgramBytes = 1024;
inline constexpr size_t kCptReadBytes = 512;

// Total packet lengths, checksum included.
inline constexpr uint16_t kControlRequestSize = 74;
inline constexpr uint16_t kImageBlockRequestSize = 4106;
inline constexpr uint16_t kFlashBlockRequestSize = 4170;
inline constexpr uint16_t kSi4010BlockRequestSize = 5146;
inline constexpr uint16_t kSi4010BlankCheckSize = 282;
inline constexpr uint16_t kCptProgramRequestSize = 1098;

// Time-outs armed by the step routines, in 10 ms ticks.
inline constexpr uint16_t kStepTimeoutTicks = 300;
inline constexpr uint16_t kLongTimeoutTicks = 1000;

// First image index of the CPT configuration area (ConfigAreaStart, low four bits cleared).
[[nodiscard]] uint32_t CptStartIndex(const job::JobSettings& job);

// Writes the 64-byte job description at packet[offset..offset+63]; draws its two random
// numbers from ctx.Random. packet must hold offset + 64 bytes.
void BuildCommonBlock(LinkContext& ctx, uint8_t* packet, size_t offset);

// Writes a 16-byte text field at field[0..15]: "?" and zeros for an empty text, else the
// first 16 characters padded with zeros (no terminator when the text fills the field).
void PutText16(std::string_view text, uint8_t* field);

// Builders: each fills the channel's PacketBuffer from byte 0, adds the checksum and returns
// the packet length; nothing is sent. Image bytes that would lie beyond the 1 MB image are
// sent as 0xFF. The program blocks carry the channel's own on-line serial number, if any.
uint16_t BuildControl(LinkContext& ctx, ChannelSession& ch, uint8_t command, uint16_t parameter);
uint16_t BuildImageBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex);
uint16_t BuildFlashBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex);
uint16_t BuildSi4010Block(LinkContext& ctx, ChannelSession& ch, uint16_t block);
uint16_t BuildSi4010BlankCheck(LinkContext& ctx, ChannelSession& ch);
uint16_t BuildCptImageBlock(LinkContext& ctx, ChannelSession& ch);
uint16_t BuildCptProgram(LinkContext& ctx, ChannelSession& ch);

// The image bytes [First, End) that a Program request writes into the chip: the reserved
// pages, the lock byte and whatever lies past the flash never reach it.
struct WrittenRange {
    uint32_t First = 0;
    uint32_t End = 0;
};
[[nodiscard]] WrittenRange ProgramWrittenRange(const job::JobSettings& job);

// The image byte at address as this channel programs it: its own on-line serial number, when
// it has one, stands in for the image's bytes at SNAddress. 0xFF beyond the image.
[[nodiscard]] uint8_t ChannelImageByte(const LinkContext& ctx, const ChannelSession& ch,
                                       uint32_t address);
// The same for count bytes from address, into out (0xFF past the image).
void ChannelImageBytes(const LinkContext& ctx, const ChannelSession& ch, uint64_t address,
                       uint8_t* out, size_t count);

// Frames PacketBuffer[0..length-1] into TxFrame and writes it on the channel's port (if any).
void SendBuiltPacket(ChannelSession& ch, uint16_t length);

// Senders: build as above and send. None waits for the reply; only the step routines and
// SendCptDownload arm a time-out.
void SendControl(LinkContext& ctx, ChannelSession& ch, uint8_t command, uint16_t parameter);
void SendImageBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex);
void SendFlashBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex);
void SendSi4010Block(LinkContext& ctx, ChannelSession& ch, uint16_t block);
void SendSi4010BlankCheck(LinkContext& ctx, ChannelSession& ch);
void SendCptDownload(LinkContext& ctx, ChannelSession& ch);  // arms 300 ticks
void SendCptProgram(LinkContext& ctx, ChannelSession& ch);
void SendCptVerify(LinkContext& ctx, ChannelSession& ch);
// Operation 7, gauge progress 50 then maximum 100, then SendCptProgram.
void StartCptProgram(LinkContext& ctx, ChannelSession& ch);

// Settings block until TransferStarted, then the image block at BlockIndex; arms 300 ticks.
void NextDownloadStep(LinkContext& ctx, ChannelSession& ch);
// The program block at BlockIndex (Si4010 form for family 240); arms 300 ticks, 1000 for
// the Si4010.
void NextProgramStep(LinkContext& ctx, ChannelSession& ch);

}  // namespace kelvor::link

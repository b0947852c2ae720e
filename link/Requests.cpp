/*
 * Builds the request packets for a programmer channel and passes them on to be sent. A builder
 * writes an 8-byte header, a payload drawn from ctx.Job and ctx.Image, and a closing checksum into
 * the channel's PacketBuffer, then returns the length that SendBuiltPacket needs. The builders
 * share that buffer, so a packet has to be sent before the next one is built on the same channel.
 * Program packets lay the channel's own serial number over the image bytes; the ChannelImage
 * readers give the same view without building a packet. The step routines choose what to send from
 * the family, TransferStarted and BlockIndex.
 */
#include "link/Requests.h"

#include <algorithm>
#include <cstring>

#include "job/ImageBuffer.h"
#include "job/JobSettings.h"
#include "job/LockBytes.h"
#include "link/ChannelLink.h"
#include "link/GaugeModel.h"
#include "link/LinkContext.h"
#include "link/LinkFrame.h"
#include "link/SettingsBlock.h"

namespace kelvor::link {

namespace {

// Low byte first: 0x1234 is stored as 0x34, 0x12. Bits above 15 are dropped.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFFu);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

// payloadLength counts neither these 8 bytes nor the 2 checksum bytes, so it is the packet length
// less 10: 64 for the 74-byte control request.
void PutHeader(uint8_t* packet, uint8_t command, uint16_t parameter, uint8_t family, uint8_t chip,
               uint16_t payloadLength) {
    packet[0] = command;
    Put16(packet + 1, parameter);
    packet[3] = kHeaderMark;
    packet[4] = family;
    packet[5] = chip;
    Put16(packet + 6, payloadLength);
}

// Stores the checksum of bytes 0..length-3 in the last two bytes; returns length.
uint16_t Seal(uint8_t* packet, uint16_t length) {
    // The last index is inclusive. A byte changed after this point would no longer match the
    // checksum, so the builders seal as their final step.
    Put16(packet + length - 2, PacketChecksum(packet, 0, static_cast<uint32_t>(length - 3)));
    return length;
}

// Copies count image bytes from index first; whatever would lie beyond the image goes out as
// erased flash rather than as bytes read past the buffer.
void CopyImage(const job::ImageBuffer& image, uint64_t first, uint8_t* out, size_t count) {
    size_t inside = 0;
    if (first < job::kImageSize) {
        // Block 1023 starts at 0xFFC00, 1024 bytes before the end of the 1 MB image, so a
        // 4096-byte request copies 1024 bytes and the fill below adds 3072. The test above keeps
        // the subtraction from wrapping.
        inside = static_cast<size_t>(std::min<uint64_t>(count, job::kImageSize - first));
        std::memcpy(out, image.data() + first, inside);
    }
    std::memset(out + inside, 0xFF, count - inside);
}

// A channel with its own on-line serial number gets it in place of the image's four bytes
// at SNAddress, in whichever part of them the block covers.
void PutChannelSerial(const LinkContext& ctx, const ChannelSession& ch, uint64_t first,
                      uint8_t* out, size_t count) {
    if (!ch.OnlineSerialSet) return;
    const uint64_t address = ctx.Job.SNAddress;
    for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t at = address + i;
        // With first = 1024 and SNAddress = 1022, serial bytes 0 and 1 are skipped here, and bytes
        // 2 and 3 land in out[0] and out[1].
        if (at < first || at >= first + count) continue;
        out[at - first] = static_cast<uint8_t>(ch.OnlineSerial >> (8 * i));
    }
}

// A channel with its own on-line number sends an image of its own: its common blocks carry
// that image's checksums.
void PutChannelSums(const ChannelSession& ch, uint8_t* packet, size_t offset) {
    if (!ch.OnlineSerialSet) return;
    // Replaces the ImageCrc and ImageAcc that BuildCommonBlock stored at these offsets, so it has
    // to run after that call and before Seal.
    Put16(packet + offset + 52, ch.OnlineCrc);
    Put16(packet + offset + 54, ch.OnlineAcc);
}

void PutNbfSizes(uint8_t* at, const job::JobSettings& job) {
    for (size_t i = 0; i < job.NbfSize.size(); ++i) Put16(at + 2 * i, job.NbfSize[i]);
}

// The remainder is at most 254.
uint8_t RandomByte(LinkContext& ctx) {
    return static_cast<uint8_t>(ctx.Random() % 255u);
}

uint16_t RandomWord(LinkContext& ctx) {
    return static_cast<uint16_t>(ctx.Random() % 65535u);
}

}  // namespace

// Rounds down to a multiple of 16: 0xF7C5 becomes 0xF7C0. The CPT download, the CPT program
// request and ProgramWrittenRange share this start, so they stay in step.
uint32_t CptStartIndex(const job::JobSettings& job) {
    return static_cast<uint32_t>(job.ConfigAreaStart) & ~0xFu;
}

void BuildCommonBlock(LinkContext& ctx, uint8_t* packet, size_t offset) {
    const job::JobSettings& job = ctx.Job;
    uint8_t* b = packet + offset;
    // PacketBuffer is reused, so offsets not set below must be cleared here or bytes of an earlier
    // packet would go out in them.
    std::memset(b, 0, kCommonBlockSize);
    b[0] = job.Si4010Mark;
    b[1] = job.LockByte1;
    b[2] = job.LockByte2;
    b[3] = kHeaderMark;
    b[4] = job.FamilyCode;
    b[5] = job.ChipCode;
    // The byte is drawn before the word at offset 10; swapping the draws changes both values for a
    // given random sequence.
    b[6] = RandomByte(ctx);
    b[7] = job.AutoDetect != 0 ? 0x0F : 0;
    b[8] = job.PowerOnTime;
    b[9] = job.LockByteCount;
    Put16(b + 10, RandomWord(ctx));
    // The flash size in bytes: KB x 1024 is (KB x 4) shifted by one byte.
    Put16(b + 17, static_cast<uint32_t>(job.FlashSizeKB) * 4u);
    Put16(b + 20, job.FlashSizeKB);
    b[32] = job.SiM3Flags;
    b[33] = job.TargetFlags;
    b[38] = job.InterfaceFlags;
    b[39] = job.ReservedPages;
    // The stable times travel in base 255.
    b[44] = static_cast<uint8_t>(job.InStableTime % 255u);
    // A time of 1000 travels as 235 and 3, since 3 x 255 + 235 = 1000. The pair can hold values up
    // to 65279.
    b[45] = static_cast<uint8_t>(job.InStableTime / 255u);
    b[46] = static_cast<uint8_t>(job.OffStableTime % 255u);
    b[47] = static_cast<uint8_t>(job.OffStableTime / 255u);
    b[48] = job.ChipVariantFlags;
    Put16(b + 52, job.ImageCrc);
    Put16(b + 54, job.ImageAcc);
    Put16(b + 60, job.ConfigAreaStart);
    Put16(b + 62, job.ConfigAreaEnd);
}

void PutText16(std::string_view text, uint8_t* field) {
    std::memset(field, 0, 16);
    if (text.empty()) {
        field[0] = '?';
        return;
    }
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 16));
}

uint16_t BuildControl(LinkContext& ctx, ChannelSession& ch, uint8_t command, uint16_t parameter) {
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, command, parameter, ctx.Job.FamilyCode, ctx.Job.ChipCode, kCommonBlockSize);
    BuildCommonBlock(ctx, p, kHeaderSize);
    PutChannelSums(ch, p, kHeaderSize);
    return Seal(p, kControlRequestSize);
}

// blockIndex counts units of 1024 bytes although the packet carries 4096, so blocks that adjoin
// have indexes four apart: index 4 starts at byte 4096. The image goes out as it is, without the
// channel's serial number.
uint16_t BuildImageBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex) {
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdImageBlock, blockIndex, ctx.Job.FamilyCode, ctx.Job.ChipCode,
              kImageBlockBytes);
    CopyImage(ctx.Image, uint64_t{blockIndex} * 1024u, p + kHeaderSize, kImageBlockBytes);
    return Seal(p, kImageBlockRequestSize);
}

// Length 4170 is 8 + 64 + 4096 + 2. Both overlays depend on order: the channel's sums go over the
// finished common block, and its serial number over the copied image bytes.
uint16_t BuildFlashBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex) {
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdProgramBlock, blockIndex, ctx.Job.FamilyCode, ctx.Job.ChipCode,
              kCommonBlockSize + kImageBlockBytes);
    BuildCommonBlock(ctx, p, kHeaderSize);
    PutChannelSums(ch, p, kHeaderSize);
    CopyImage(ctx.Image, uint64_t{blockIndex} * 1024u, p + kHeaderSize + kCommonBlockSize,
              kImageBlockBytes);
    PutChannelSerial(ctx, ch, uint64_t{blockIndex} * 1024u, p + kHeaderSize + kCommonBlockSize,
                     kImageBlockBytes);
    return Seal(p, kFlashBlockRequestSize);
}

// This form has no common block. The header carries the fixed Si4010 family and chip 0, while the
// job's own codes follow at bytes 12 and 13. The payload of 5136 bytes is 16 bytes of parameters
// and 5120 of image.
uint16_t BuildSi4010Block(LinkContext& ctx, ChannelSession& ch, uint16_t block) {
    const job::JobSettings& job = ctx.Job;
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdProgramBlock, block, kFamilySi4010, 0, kSi4010BlockRequestSize - 10);
    Put16(p + 8, block);
    p[10] = job.ReservedPages;
    p[11] = kHeaderMark;
    p[12] = job.FamilyCode;
    p[13] = job.ChipCode;
    p[14] = job.PowerOnTime;
    p[15] = job.TargetFlags;
    PutNbfSizes(p + 16, job);
    // Here the index counts units of 5120 bytes, not 1024: block 2 starts at byte 10240.
    CopyImage(ctx.Image, uint64_t{block} * kSi4010BlockBytes, p + 24, kSi4010BlockBytes);
    PutChannelSerial(ctx, ch, uint64_t{block} * kSi4010BlockBytes, p + 24, kSi4010BlockBytes);
    return Seal(p, kSi4010BlockRequestSize);
}

uint16_t BuildSi4010BlankCheck(LinkContext& ctx, ChannelSession& ch) {
    const job::JobSettings& job = ctx.Job;
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdControl, kControlBlankCheck, kFamilySi4010, 0, kSi4010BlankCheckSize - 10);
    // The parameters keep the layout of BuildSi4010Block, but the block number and ReservedPages
    // go out as zero.
    std::memset(p + 8, 0, 3);
    p[11] = kHeaderMark;
    p[12] = job.FamilyCode;
    p[13] = job.ChipCode;
    p[14] = job.PowerOnTime;
    p[15] = job.TargetFlags;
    PutNbfSizes(p + 16, job);
    std::memset(p + 24, 0, 256);
    return Seal(p, kSi4010BlankCheckSize);
}

uint16_t BuildCptImageBlock(LinkContext& ctx, ChannelSession& ch) {
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdImageBlock, 0, ctx.Job.FamilyCode, ctx.Job.ChipCode, kImageBlockBytes);
    CopyImage(ctx.Image, CptStartIndex(ctx.Job), p + kHeaderSize, kImageBlockBytes);
    return Seal(p, kImageBlockRequestSize);
}

// Sends the first 1024 of the 4096 bytes that BuildCptImageBlock takes from the same start, this
// time with the common block and the channel's serial number and sums.
uint16_t BuildCptProgram(LinkContext& ctx, ChannelSession& ch) {
    uint8_t* p = ch.PacketBuffer.data();
    PutHeader(p, kCmdProgramBlock, 0, ctx.Job.FamilyCode, ctx.Job.ChipCode,
              kCommonBlockSize + kCptProgramBytes);
    BuildCommonBlock(ctx, p, kHeaderSize);
    PutChannelSums(ch, p, kHeaderSize);
    CopyImage(ctx.Image, CptStartIndex(ctx.Job), p + kHeaderSize + kCommonBlockSize,
              kCptProgramBytes);
    PutChannelSerial(ctx, ch, CptStartIndex(ctx.Job), p + kHeaderSize + kCommonBlockSize,
                     kCptProgramBytes);
    return Seal(p, kCptProgramRequestSize);
}

// End is exclusive, and an empty range means that nothing is written. The CPT and Si4010 tests
// must stay ahead of the general case at the bottom, which looks up a lock position.
WrittenRange ProgramWrittenRange(const job::JobSettings& job) {
    if (job.FlashSizeKB == 0 && job.FamilyCode != kFamilySi4010) return {};
    if (job.FamilyCode == kFamilyCpt) {
        const uint32_t first = CptStartIndex(job);
        return {first, first + static_cast<uint32_t>(kCptProgramBytes)};
    }
    // FlashEnd is the last address itself, hence the + 1: 0xFFFF gives an end of 0x10000. The
    // image size caps it.
    const uint32_t flashEnd = std::min<uint32_t>(job.FlashEnd + 1u, job::kImageSize);
    if (job.FamilyCode == kFamilySi4010) return {job.FlashStart, flashEnd};
    if (job.FamilyCode >= 248) {
        // The lock word at the top of the largest parts is taken out of the image.
        const uint32_t end = std::min(flashEnd, job::kSiM3LockAddress);
        // The start is rounded down to 16 bytes, so 0x1234 becomes 0x1230; the Si4010 range above
        // keeps FlashStart exact.
        return {job.FlashStart & ~0xFu, end};
    }
    // The lock byte and the reserved pages above it are the programmer's own.
    const job::LockPosition lock = job::LockPositionFor(job);
    // The lock address itself is excluded: with a lock at 0xFBFF the last byte written is 0xFBFE.
    return {job.FlashStart & ~0xFu, std::min(lock.Address, flashEnd)};
}

uint8_t ChannelImageByte(const LinkContext& ctx, const ChannelSession& ch, uint32_t address) {
    if (address >= job::kImageSize) return 0xFF;
    uint8_t byte = ctx.Image[address];
    // A window of one byte: the overlay changes it only when address is one of the four from
    // SNAddress on.
    PutChannelSerial(ctx, ch, address, &byte, 1);
    return byte;
}

void ChannelImageBytes(const LinkContext& ctx, const ChannelSession& ch, uint64_t address,
                       uint8_t* out, size_t count) {
    CopyImage(ctx.Image, address, out, count);
    PutChannelSerial(ctx, ch, address, out, count);
}

// The result of SendPacket is dropped, so callers get no sign of whether the packet went out.
void SendBuiltPacket(ChannelSession& ch, uint16_t length) {
    (void)SendPacket(ch, length);
}

void SendControl(LinkContext& ctx, ChannelSession& ch, uint8_t command, uint16_t parameter) {
    SendBuiltPacket(ch, BuildControl(ctx, ch, command, parameter));
}

void SendImageBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex) {
    SendBuiltPacket(ch, BuildImageBlock(ctx, ch, blockIndex));
}

void SendFlashBlock(LinkContext& ctx, ChannelSession& ch, uint16_t blockIndex) {
    SendBuiltPacket(ch, BuildFlashBlock(ctx, ch, blockIndex));
}

void SendSi4010Block(LinkContext& ctx, ChannelSession& ch, uint16_t block) {
    SendBuiltPacket(ch, BuildSi4010Block(ctx, ch, block));
}

void SendSi4010BlankCheck(LinkContext& ctx, ChannelSession& ch) {
    SendBuiltPacket(ch, BuildSi4010BlankCheck(ctx, ch));
}

// Follows the same two phases as NextDownloadStep, but the image part is the single block at the
// CPT start, so BlockIndex plays no role. TransferStarted is only read here.
void SendCptDownload(LinkContext& ctx, ChannelSession& ch) {
    ch.TimeoutTicks = kStepTimeoutTicks;
    if (!ch.TransferStarted) {
        SendSettingsBlock(ctx, ch);
        return;
    }
    SendBuiltPacket(ch, BuildCptImageBlock(ctx, ch));
}

void SendCptProgram(LinkContext& ctx, ChannelSession& ch) {
    SendBuiltPacket(ch, BuildCptProgram(ctx, ch));
}

// The read command travels in the 74-byte control form, common block included.
void SendCptVerify(LinkContext& ctx, ChannelSession& ch) {
    SendControl(ctx, ch, kCmdReadBlock, 0);
}

// The gauge is optional. No time-out is armed here, so TimeoutTicks keeps whatever value the
// caller left in it.
void StartCptProgram(LinkContext& ctx, ChannelSession& ch) {
    ch.Operation = 7;
    if (ch.Gauge != nullptr) {
        ch.Gauge->SetProgress(50);
        ch.Gauge->SetMaximum(100);
    }
    SendCptProgram(ctx, ch);
}

// BlockIndex is read and not advanced; moving to the next block is up to the caller.
void NextDownloadStep(LinkContext& ctx, ChannelSession& ch) {
    ch.TimeoutTicks = kStepTimeoutTicks;
    if (ch.TransferStarted) {
        SendImageBlock(ctx, ch, ch.BlockIndex);
    } else {
        SendSettingsBlock(ctx, ch);
    }
}

void NextProgramStep(LinkContext& ctx, ChannelSession& ch) {
    ch.TimeoutTicks = kStepTimeoutTicks;
    if (ctx.Job.FamilyCode == kFamilySi4010) {
        SendSi4010Block(ctx, ch, ch.BlockIndex);
        // Replaces the 300 ticks set above, so a Si4010 block gets 10 seconds instead of 3.
        // Setting it after the send works because sending does not wait for the reply.
        ch.TimeoutTicks = kLongTimeoutTicks;
    } else {
        SendFlashBlock(ctx, ch, ch.BlockIndex);
    }
}

}  // namespace kelvor::link

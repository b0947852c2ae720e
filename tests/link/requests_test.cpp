/*
 * Checks the request packets that the link builders put into a channel's PacketBuffer, and the
 * frames, time-outs and gauge changes that the senders and step routines cause. The packet tests
 * fill the job with known values, call link functions on an EngineWorld, and compare the bytes
 * with tables written out by hand, with a patterned image and with a separately computed checksum.
 * Builder tests read the buffer directly, while sender tests read back what reached the port.
 * Cases in a loop share one world, so they reset the state that an earlier case could have left
 * behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "../operations/engine_support.h"
#include "link/Requests.h"
#include "link/SettingsBlock.h"
#include "operations/AppContext.h"

namespace kelvor::testing::engine {
namespace {

using link::ChannelSession;
using ops::AppContext;

// The factor 31 alone repeats every 256 bytes, so one 1 KB block would look like the next. Adding
// i >> 10 shifts the sequence by one per KB: Pattern(0) is 7 and Pattern(1024) is 8, so a block
// fetched from a neighbouring position fails the comparison. The cast keeps the low eight bits.
uint8_t Pattern(size_t i) {
    return static_cast<uint8_t>(i * 31u + (i >> 10) + 7u);
}

// A job in which every field that travels has its own recognisable value.
void DistinctJob(job::JobSettings& job, uint8_t family) {
    job.FamilyCode = family;
    job.ChipCode = 0x05;
    job.FlashSizeKB = 64;
    job.ReservedPages = 4;
    job.Si4010Mark = 0xA1;
    job.ChipVariantFlags = 0x41;
    // The low four bits are in use here, so the CPT requests show whether they get cleared: their
    // image data comes from 0x1C00, while the CommonBlock carries the unrounded 0x1C07.
    job.ConfigAreaStart = 0x1C07;
    job.ConfigAreaEnd = 0x1DFF;
    job.InterfaceFlags = 0x13;
    job.TargetFlags = 0x06;
    job.PowerOnTime = 0x0A;
    job.AutoDetect = 1;
    // The two stable times lie on either side of 255, the base in which they travel: 300 becomes
    // 45 and 1, while 254 stays 254 and 0.
    job.InStableTime = 300;
    job.OffStableTime = 254;
    job.LockByte1 = 0xB2;
    job.LockByte2 = 0xC3;
    job.LockByteCount = 2;
    job.SiM3Flags = 0x44;
    job.ImageCrc = 0xBEEF;
    job.ImageAcc = 0x1234;
    job.NbfSize = {0x1111, 0x2222, 0x3333, 0x4444};
}

// The CommonBlock of DistinctJob, written out by hand; bytes 6, 10 and 11 are random.
std::array<uint8_t, 64> ExpectedCommon(uint8_t family) {
    // The braces zero the array, so an offset that is absent from the list below is expected to be
    // 0. A new field in the CommonBlock needs its own entry.
    std::array<uint8_t, 64> b{};
    // Words are listed low byte first: ImageCrc 0xBEEF gives 0xEF at 52 and 0xBE at 53. The flash
    // size of 64 KB appears twice, as 65536 bytes from offset 16, where only byte 18 is 1, and as
    // 0x40 at 20. Offset 7 holds 0x0F for an AutoDetect of 1.
    const std::pair<int, uint8_t> fields[] = {
        {0, 0xA1},  {1, 0xB2},  {2, 0xC3},  {3, 0x13},  {4, family}, {5, 0x05},
        {7, 0x0F},  {8, 0x0A},  {9, 0x02},  {17, 0x00}, {18, 0x01},  {20, 0x40},
        {21, 0x00}, {32, 0x44}, {33, 0x06}, {38, 0x13}, {39, 0x04},  {44, 45},
        {45, 1},    {46, 254},  {47, 0},    {48, 0x41}, {52, 0xEF},  {53, 0xBE},
        {54, 0x34}, {55, 0x12}, {60, 0x07}, {61, 0x1C}, {62, 0xFF},  {63, 0x1D},
    };
    for (const auto& [offset, value] : fields) b[offset] = value;
    return b;
}

// The pointer is to the block itself and not to the start of the request, so the offsets here
// count within the CommonBlock.
void ExpectCommonAt(const uint8_t* packet, uint8_t family) {
    const auto expected = ExpectedCommon(family);
    for (size_t i = 0; i < 64; ++i) {
        if (i == 6 || i == 10 || i == 11) continue;
        EXPECT_EQ(packet[i], expected[i]) << "CommonBlock byte " << i;
    }
    // The random fields cannot be compared with fixed values, so they get a range check: neither
    // may take the largest value of its width, 255 for the byte and 65535 for the word.
    EXPECT_LE(packet[6], 254);
    EXPECT_LE(Le16(packet + 10), 65534);
}

// Gives the tests a patterned image and a packet buffer full of 0xEE, so image bytes can be traced
// to their position and bytes that a builder skipped stand out.
class RequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < world.ctx.Image.size(); ++i) world.ctx.Image[i] = Pattern(i);
        world.Ch(1).PacketBuffer.fill(0xEE);
    }
    // Has to be declared before ctx and ch: members are initialised in declaration order, and both
    // references bind to objects reached through it.
    EngineWorld world;
    AppContext& ctx = world.ctx;
    ChannelSession& ch = world.Ch(1);
};

// One builder call and the packet it must leave. imageFrom counts bytes in the image and imageAt
// bytes in the packet; an imageCount of 0 means there is no image data to compare.
struct BuilderCase {
    const char* name;
    uint8_t family;
    std::function<uint16_t(AppContext&, ChannelSession&)> build;
    uint16_t length;
    std::array<uint8_t, 8> header;
    int commonAt;  // -1: none
    uint32_t imageFrom;
    size_t imageAt;
    size_t imageCount;
};

// A packet is 8 header bytes, then 64 for a CommonBlock or 16 for the Si4010 fields where present,
// then data, then 2 for the checksum. FlashBlock12 is 8 + 64 + 4096 + 2 = 4170. Header bytes 6 and
// 7 hold the length without header and checksum, low byte first: 4160 is 0x1040, sent as 0x40,
// 0x10. A block number counts 1024 bytes, so block 12 starts at 12288, but in Si4010 requests it
// counts 5120.
const BuilderCase kBuilders[] = {
    {"ControlErase",
     0x10,
     [](AppContext& c, ChannelSession& s) { return link::BuildControl(c, s, 0x93, 3); },
     74,
     {0x93, 0x03, 0x00, 0x13, 0x10, 0x05, 0x40, 0x00},
     8,
     0,
     0,
     0},
    {"ControlWriteLock",
     0x10,
     [](AppContext& c, ChannelSession& s) { return link::BuildControl(c, s, 0x93, 0x35); },
     74,
     {0x93, 0x35, 0x00, 0x13, 0x10, 0x05, 0x40, 0x00},
     8,
     0,
     0,
     0},
    {"ReadBlock",
     0xF8,
     [](AppContext& c, ChannelSession& s) { return link::BuildControl(c, s, 0x9B, 0x013C); },
     74,
     {0x9B, 0x3C, 0x01, 0x13, 0xF8, 0x05, 0x40, 0x00},
     8,
     0,
     0,
     0},
    {"ImageBlock8",
     0x10,
     [](AppContext& c, ChannelSession& s) { return link::BuildImageBlock(c, s, 8); },
     4106,
     {0x55, 0x08, 0x00, 0x13, 0x10, 0x05, 0x00, 0x10},
     -1,
     8192,
     8,
     4096},
    {"FlashBlock12",
     0x47,
     [](AppContext& c, ChannelSession& s) { return link::BuildFlashBlock(c, s, 12); },
     4170,
     {0x95, 0x0C, 0x00, 0x13, 0x47, 0x05, 0x40, 0x10},
     8,
     12288,
     72,
     4096},
    {"Si4010Block1",
     0xF0,
     [](AppContext& c, ChannelSession& s) { return link::BuildSi4010Block(c, s, 1); },
     5146,
     {0x95, 0x01, 0x00, 0x13, 0xF0, 0x00, 0x10, 0x14},
     -1,
     5120,
     24,
     5120},
    {"Si4010BlankCheck",
     0xF0,
     [](AppContext& c, ChannelSession& s) { return link::BuildSi4010BlankCheck(c, s); },
     282,
     {0x93, 0x05, 0x00, 0x13, 0xF0, 0x00, 0x10, 0x01},
     -1,
     0,
     0,
     0},
    {"CptImageBlock",
     0xE0,
     [](AppContext& c, ChannelSession& s) { return link::BuildCptImageBlock(c, s); },
     4106,
     {0x55, 0x00, 0x00, 0x13, 0xE0, 0x05, 0x00, 0x10},
     -1,
     0x1C00,
     8,
     4096},
    {"CptProgram",
     0xE0,
     [](AppContext& c, ChannelSession& s) { return link::BuildCptProgram(c, s); },
     1098,
     {0x95, 0x00, 0x00, 0x13, 0xE0, 0x05, 0x40, 0x04},
     8,
     0x1C00,
     72,
     1024},
};

TEST_F(RequestTest, EveryBuilderLaysOutItsPacketByteForByte) {
    for (const BuilderCase& c : kBuilders) {
        SCOPED_TRACE(c.name);
        // Refilled for each builder, because the previous packet may have been longer and would
        // leave its bytes where the check behind the packet expects 0xEE.
        ch.PacketBuffer.fill(0xEE);
        DistinctJob(ctx.Job, c.family);
        const uint16_t length = c.build(ctx, ch);
        // Fatal, since the checksum position and the checks behind the packet are computed from
        // this length.
        ASSERT_EQ(length, c.length);
        const uint8_t* p = ch.PacketBuffer.data();
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p[i], c.header[i]) << "header byte " << i;
        if (c.commonAt >= 0) ExpectCommonAt(p + c.commonAt, c.family);
        for (size_t i = 0; i < c.imageCount; ++i) {
            ASSERT_EQ(p[c.imageAt + i], ctx.Image[c.imageFrom + i]) << "image byte " << i;
        }
        // The checksum fills the last two bytes. For a length of 74 it stands at 72, and the range
        // passed to the reference ends at index 71, the last byte before it.
        EXPECT_EQ(Le16(p + length - 2), ReferenceChecksum(p, 0, length - 3u));
        // A request overwrites only its own length.
        if (length < ch.PacketBuffer.size()) {
            EXPECT_EQ(p[length], 0xEE);
            EXPECT_EQ(ch.PacketBuffer.back(), 0xEE);
        }
    }
}

// Bytes 8..23 of the two Si4010 forms, and the zero block of the blank check.
TEST_F(RequestTest, Si4010FormsCarryTheirOwnJobFields) {
    struct Case {
        const char* name;
        std::function<uint16_t(AppContext&, ChannelSession&)> build;
        std::array<uint8_t, 16> bytes8to23;
    };
    // Both forms agree from byte 11 on. Bytes 8 to 10 hold the block number 3 and the reserved
    // page count 4 in a block request and are zero in the blank check. Bytes 16 to 23 are the four
    // NbfSize words.
    const Case cases[] = {
        {"Block3",
         [](AppContext& c, ChannelSession& s) { return link::BuildSi4010Block(c, s, 3); },
         {0x03, 0x00, 0x04, 0x13, 0xF0, 0x05, 0x0A, 0x06, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44,
          0x44}},
        {"BlankCheck",
         [](AppContext& c, ChannelSession& s) { return link::BuildSi4010BlankCheck(c, s); },
         {0x00, 0x00, 0x00, 0x13, 0xF0, 0x05, 0x0A, 0x06, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44,
          0x44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistinctJob(ctx.Job, 0xF0);
        ch.PacketBuffer.fill(0xEE);
        const uint16_t length = c.build(ctx, ch);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(ch.PacketBuffer[8 + i], c.bytes8to23[i]) << i;
        // The length tells the forms apart: 282 is the blank check, with 256 zero bytes from 24 to
        // 279 ahead of the checksum at 280.
        if (length == 282) {
            for (size_t i = 24; i < 280; ++i) ASSERT_EQ(ch.PacketBuffer[i], 0) << i;
        } else {
            // Block 3 starts at 3 * 5120 = 15360 in the image. One byte is enough here, as the
            // packet test above compares a whole Si4010 block.
            EXPECT_EQ(ch.PacketBuffer[24], ctx.Image[3 * 5120]);
        }
    }
}

TEST_F(RequestTest, SentFrameCarriesExactlyTheBuiltPacket) {
    DistinctJob(ctx.Job, 0x10);
    struct Case {
        const char* name;
        std::function<void(AppContext&, ChannelSession&)> send;
        uint16_t length;
    };
    // The senders are called directly, so the job's family 0x10 does not decide which request goes
    // out, not even for the Si4010 and CPT forms.
    const Case cases[] = {
        {"SendControl", [](AppContext& c, ChannelSession& s) { link::SendControl(c, s, 0x93, 5); },
         74},
        {"SendImageBlock", [](AppContext& c, ChannelSession& s) { link::SendImageBlock(c, s, 4); },
         4106},
        {"SendFlashBlock", [](AppContext& c, ChannelSession& s) { link::SendFlashBlock(c, s, 0); },
         4170},
        {"SendSi4010Block",
         [](AppContext& c, ChannelSession& s) { link::SendSi4010Block(c, s, 0); }, 5146},
        {"SendSi4010BlankCheck",
         [](AppContext& c, ChannelSession& s) { link::SendSi4010BlankCheck(c, s); }, 282},
        {"SendCptProgram", [](AppContext& c, ChannelSession& s) { link::SendCptProgram(c, s); },
         1098},
        {"SendCptVerify", [](AppContext& c, ChannelSession& s) { link::SendCptVerify(c, s); }, 74},
        {"SendSettingsBlock",
         [](AppContext& c, ChannelSession& s) { link::SendSettingsBlock(c, s); }, 1034},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Port(1).writes.clear();
        // Neighbouring cases can share a command, as SendFlashBlock and SendSi4010Block do with
        // 0x95. Without this reset the value left by the one before would satisfy the check below.
        ch.OutstandingCommand = 0;
        c.send(ctx, ch);
        ASSERT_EQ(world.Port(1).writes.size(), 1u);
        const Bytes packet = world.LastRequest(1);
        // The size has to match first: std::equal runs over the length of the packet alone and
        // would accept one that was cut short.
        ASSERT_EQ(packet.size(), c.length);
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), ch.PacketBuffer.begin()));
        // The channel now awaits the answer to the command it sent.
        EXPECT_EQ(ch.OutstandingCommand, packet[0]);
    }
    // The CPT verify is the read request of block 0.
    link::SendCptVerify(ctx, ch);
    // Sent once more for this check, since the last request of the loop was the settings block.
    const Bytes verify = world.LastRequest(1);
    EXPECT_EQ(verify[0], 0x9B);
    EXPECT_EQ(verify[1], 0x00);
    EXPECT_EQ(verify[2], 0x00);
}

TEST_F(RequestTest, StepRoutinesPickTheRequestAndArmTheirTimeOut) {
    struct Case {
        const char* name;
        uint8_t family;
        bool transferStarted;
        std::function<void(AppContext&, ChannelSession&)> step;
        uint16_t ticks;  // expected TimeoutTicks afterwards (the test arms 777 first)
        uint8_t command;
        uint16_t length;
        uint16_t parameter;
    };
    // BlockIndex is 8 in each case, so the parameter shows who uses it: the image and program
    // steps send 8, while the settings and CPT requests send 0. TransferStarted chooses between
    // settings block and image block in both download routines. Family 0xF0 makes the program step
    // pick the longer Si4010 request and arm 1000 ticks instead of 300.
    const Case cases[] = {
        {"DownloadSettingsFirst", 0x10, false, link::NextDownloadStep, 300, 0x53, 1034, 0},
        {"DownloadImageBlock", 0x10, true, link::NextDownloadStep, 300, 0x55, 4106, 8},
        {"ProgramBlock", 0x10, false, link::NextProgramStep, 300, 0x95, 4170, 8},
        {"ProgramSi4010Block", 0xF0, false, link::NextProgramStep, 1000, 0x95, 5146, 8},
        {"CptDownloadSettings", 0xE0, false, link::SendCptDownload, 300, 0x53, 1034, 0},
        {"CptDownloadImage", 0xE0, true, link::SendCptDownload, 300, 0x55, 4106, 0},
        {"ControlLeavesTimeOut", 0x10, false,
         [](AppContext& c, ChannelSession& s) { link::SendControl(c, s, 0x93, 3); }, 777, 0x93, 74,
         3},
        {"CptProgramLeavesTimeOut", 0xE0, false, link::SendCptProgram, 777, 0x95, 1098, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistinctJob(ctx.Job, c.family);
        ch.TransferStarted = c.transferStarted;
        ch.BlockIndex = 8;
        // 777 is none of the values that a step arms, so finding it afterwards shows that the
        // routine left the time-out to its caller.
        ch.TimeoutTicks = 777;
        world.Port(1).writes.clear();
        c.step(ctx, ch);
        EXPECT_EQ(ch.TimeoutTicks, c.ticks);
        const Bytes packet = world.LastRequest(1);
        // Fatal, so that the bytes read below are sure to exist.
        ASSERT_EQ(packet.size(), c.length);
        EXPECT_EQ(packet[0], c.command);
        EXPECT_EQ(Le16(&packet[1]), c.parameter);
    }
}

// Raising the maximum to 100 first would leave a progress of 50 in every row. The rows that start
// at 1 and 40 tell the two orders apart; the one that starts at 1000 does not.
TEST_F(RequestTest, StartCptProgramSetsOperationAndGaugeBeforeSending) {
    DistinctJob(ctx.Job, 0xE0);
    struct Case {
        int32_t maximumBefore;
        int32_t progressAfter;
    };
    // Progress 50 is clamped by the old maximum before the maximum becomes 100.
    const Case cases[] = {{1000, 50}, {1, 1}, {40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximumBefore);
        world.Gauge(1).SetMaximum(c.maximumBefore);
        // Clears what the previous row left, so the progress read below comes from this call.
        world.Gauge(1).SetProgress(0);
        ch.Operation = 0;
        ch.TimeoutTicks = 555;
        link::StartCptProgram(ctx, ch);
        EXPECT_EQ(ch.Operation, 7);
        EXPECT_EQ(world.Gauge(1).Maximum(), 100);
        EXPECT_EQ(world.Gauge(1).Progress(), c.progressAfter);
        // Starting the CPT program arms no time-out, just like SendCptProgram in the table above.
        EXPECT_EQ(ch.TimeoutTicks, 555);
        EXPECT_EQ(world.LastRequest(1).size(), 1098u);
    }
}

// The low byte is value % 255 and the high byte is value / 255: 300 gives 45 and 1, 510 gives 0
// and 2. The rows 254 and 255 mark the step, where base 256 would still give 255 and 0.
TEST_F(RequestTest, StableTimesTravelInBase255) {
    struct Case {
        uint16_t value;
        uint8_t low, high;
    };
    const Case cases[] = {{255, 0, 1}, {254, 254, 0}, {300, 45, 1},
                          {0, 0, 0},   {510, 0, 2},   {16, 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DistinctJob(ctx.Job, 0x10);
        ctx.Job.InStableTime = c.value;
        ctx.Job.OffStableTime = c.value;
        (void)link::BuildControl(ctx, ch, 0x93, 5);
        EXPECT_EQ(ch.PacketBuffer[8 + 44], c.low);
        EXPECT_EQ(ch.PacketBuffer[8 + 45], c.high);
        EXPECT_EQ(ch.PacketBuffer[8 + 46], c.low);
        EXPECT_EQ(ch.PacketBuffer[8 + 47], c.high);
    }
}

TEST_F(RequestTest, FlashSizeFieldsFollowTheChip) {
    struct Case {
        uint16_t kb;
        std::array<uint8_t, 6> bytes16to21;
    };
    // Bytes 16 to 19 hold the size in bytes and bytes 20 and 21 the size in KB, low byte first. 96
    // KB is 98304 = 0x00018000, sent as 00 80 01 00, followed by 60 00. The row 1024 is the one in
    // which the KB figure needs its second byte.
    const Case cases[] = {
        {1, {0x00, 0x04, 0x00, 0x00, 0x01, 0x00}},
        {64, {0x00, 0x00, 0x01, 0x00, 0x40, 0x00}},
        {1024, {0x00, 0x00, 0x10, 0x00, 0x00, 0x04}},
        {96, {0x00, 0x80, 0x01, 0x00, 0x60, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kb);
        DistinctJob(ctx.Job, 0x10);
        ctx.Job.FlashSizeKB = c.kb;
        // DistinctJob turns auto detection on, which puts 0x0F into byte 7. Here it is off, and
        // the byte must be 0.
        ctx.Job.AutoDetect = 0;
        (void)link::BuildControl(ctx, ch, 0x93, 5);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ch.PacketBuffer[8 + 16 + i], c.bytes16to21[i]);
        EXPECT_EQ(ch.PacketBuffer[8 + 7], 0) << "no auto detection";
        // The size in bytes, as the programmer reads it.
        EXPECT_EQ(Le32(&ch.PacketBuffer[8 + 16]), uint32_t{c.kb} * 1024u);
    }
}

TEST_F(RequestTest, TwoCommonBlocksDifferOnlyInTheirRandomBytes) {
    DistinctJob(ctx.Job, 0x10);
    (void)link::BuildControl(ctx, ch, 0x93, 5);
    // A copy, because the builds that follow overwrite the same buffer.
    const Bytes first(ch.PacketBuffer.begin(), ch.PacketBuffer.begin() + 74);
    int randomDiffers = 0;
    for (int round = 0; round < 8; ++round) {
        (void)link::BuildControl(ctx, ch, 0x93, 5);
        // Stops before the checksum at 72 and 73, which changes along with the random bytes.
        for (size_t i = 0; i < 72; ++i) {
            // For the header bytes this wraps round to a huge number, so the test i >= 8 has to
            // come first in the next line.
            const size_t b = i - 8;
            const bool random = i >= 8 && (b == 6 || b == 10 || b == 11);
            if (!random) {
                ASSERT_EQ(ch.PacketBuffer[i], first[i]) << "byte " << i;
            }
            if (random && ch.PacketBuffer[i] != first[i]) ++randomDiffers;
        }
    }
    // Eight rounds over three random bytes give 24 comparisons, of which a few may match by
    // chance. A single varying byte could reach 8 at most, so a count above 8 needs at least two
    // of them to vary.
    EXPECT_GT(randomDiffers, 8);
}

TEST_F(RequestTest, RandomBytesComeFromTheContextGenerator) {
    DistinctJob(ctx.Job, 0x10);
    EngineWorld other;
    DistinctJob(other.ctx.Job, 0x10);
    // The state is copied before either build draws from it, so both contexts deliver the same
    // numbers and the packets agree down to the checksum.
    other.ctx.Random = ctx.Random;
    (void)link::BuildControl(ctx, ch, 0x93, 5);
    (void)link::BuildControl(other.ctx, other.Ch(1), 0x93, 5);
    EXPECT_TRUE(std::equal(ch.PacketBuffer.begin(), ch.PacketBuffer.begin() + 74,
                           other.Ch(1).PacketBuffer.begin()));
    // The random byte stays within 0..254 over many draws.
    for (int i = 0; i < 3000; ++i) {
        (void)link::BuildControl(ctx, ch, 0x93, 5);
        // If 255 came up as often as the other values, 3000 draws would miss it in fewer than one
        // run out of 100,000.
        ASSERT_NE(ch.PacketBuffer[8 + 6], 255);
    }
}

TEST(PutText16Test, FillsSixteenBytes) {
    struct Case {
        std::string text;
        std::string field;  // the 16 bytes expected
    };
    // An empty text becomes a single question mark, and a text of 16 characters or more fills the
    // field with no closing zero. The padded fields are joined from std::string parts, because a
    // plain literal would end at its first zero byte.
    const Case cases[] = {
        {"", std::string("?") + std::string(15, '\0')},
        {"A0", std::string("A0") + std::string(14, '\0')},
        {"Si4010xx", std::string("Si4010xx") + std::string(8, '\0')},
        {"0123456789ABCDEF", "0123456789ABCDEF"},
        {"0123456789ABCDEFGHIJ", "0123456789ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fill of 0xEE means that the zeros after a short text must really be written. The
        // four spare bytes catch a write past the field.
        std::array<uint8_t, 20> buffer;
        buffer.fill(0xEE);
        link::PutText16(c.text, buffer.data());
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 16), c.field);
        EXPECT_EQ(buffer[16], 0xEE) << "wrote beyond its field";
    }
}

// Block positions taken from the job never read past the 1 MB image: what would lie beyond
// it goes out as erased flash.
TEST_F(RequestTest, BlocksAtTheEndOfTheImageStayInsideIt) {
    struct Case {
        const char* name;
        uint8_t family;
        std::function<uint16_t(AppContext&, ChannelSession&)> build;
        size_t dataAt;
        size_t dataCount;
        size_t insideCount;  // bytes still taken from the image
        uint32_t imageFrom;
    };
    // Block 1020 is the last that fits: 1020 * 1024 + 4096 = 1048576, the size of the image. Block
    // 1023 still has 1024 bytes inside. Si4010 block 204 starts at 1044480, which leaves 4096
    // image bytes and 1024 bytes of fill. Rows with an insideCount of 0 start past the end, and
    // their imageFrom goes unused.
    const Case cases[] = {
        {"FlashBlock1020", 0x10,
         [](AppContext& c, ChannelSession& s) { return link::BuildFlashBlock(c, s, 1020); }, 72,
         4096, 4096, 1020u * 1024u},
        {"FlashBlock1023", 0x10,
         [](AppContext& c, ChannelSession& s) { return link::BuildFlashBlock(c, s, 1023); }, 72,
         4096, 1024, 1023u * 1024u},
        {"ImageBlock65535", 0x10,
         [](AppContext& c, ChannelSession& s) { return link::BuildImageBlock(c, s, 65535); }, 8,
         4096, 0, 0},
        {"Si4010Block204", 0xF0,
         [](AppContext& c, ChannelSession& s) { return link::BuildSi4010Block(c, s, 204); }, 24,
         5120, 1048576u - 204u * 5120u, 204u * 5120u},
        {"Si4010Block255", 0xF0,
         [](AppContext& c, ChannelSession& s) { return link::BuildSi4010Block(c, s, 255); }, 24,
         5120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DistinctJob(ctx.Job, c.family);
        const uint16_t length = c.build(ctx, ch);
        const uint8_t* data = ch.PacketBuffer.data() + c.dataAt;
        for (size_t i = 0; i < c.dataCount; ++i) {
            // The conditional indexes the image just for positions inside it, so the test itself
            // does not read past the end either.
            const uint8_t expected = i < c.insideCount ? ctx.Image[c.imageFrom + i] : 0xFF;
            ASSERT_EQ(data[i], expected) << "data byte " << i;
        }
        // The checksum covers the fill bytes as well.
        EXPECT_EQ(Le16(ch.PacketBuffer.data() + length - 2),
                  ReferenceChecksum(ch.PacketBuffer.data(), 0, length - 3u));
    }
}

TEST(CptStartIndexTest, ClearsTheLowFourBits) {
    struct Case {
        uint16_t start;
        uint32_t index;
    };
    // The start is rounded down to a multiple of 16: 0x1C0F becomes 0x1C00, while 0x1C10 is one
    // already and stays.
    const Case cases[] = {{0x1C00, 0x1C00}, {0x1C0F, 0x1C00}, {0x1C10, 0x1C10}, {0xFFFF, 0xFFF0}};
    for (const Case& c : cases) {
        job::JobSettings job;
        job.ConfigAreaStart = c.start;
        EXPECT_EQ(link::CptStartIndex(job), c.index) << c.start;
    }
}

}  // namespace
}  // namespace kelvor::testing::engine

/*
 * Checks the upgrade protocol at two levels, largely against bytes worked out by hand. The first
 * tests call free functions directly: they scramble a block, build command and program packets,
 * judge program and verify replies, and turn an identify reply into an Identification that picks
 * the V3 or V1 image. The ProtocolOverFake tests then drive UpgradeProtocol and UpgradeLink over a
 * fake USB device, looking at the framed bytes written and at the result each queued reply gives.
 * HandReleaseSet supplies the masks, keys, sums and images behind many of the expected values, so
 * changing one of its numbers changes the tables that rest on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/upgrade/FakeUsbDevices.h"
#include "upgrade_tool/UpgradeProtocol.h"

namespace kelvor::upgrade {
namespace {

using testing::Bytes;
using testing::FakeUsbDevices;

// A release set small enough to compute by hand: V3 image byte i is i & 0xFF, the V1 image is
// all 0xFF.
std::unique_ptr<ReleaseSet> HandReleaseSet() {
    // Built on the heap because the set holds two whole images of kReleaseImageBytes each.
    auto set = std::make_unique<ReleaseSet>();
    set->commonMask = 0x0F;
    set->keyTableLength = 10;
    // All ten entries differ, so picking the wrong pair for a block shows up in the scrambled
    // bytes.
    const uint8_t keys[10] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9};
    std::copy(std::begin(keys), std::end(keys), set->keyTable.begin());
    // The four image masks each set a different bit (0x01, 0x02, 0x80, 0x40), so swapping even
    // with odd, or V3 with V1, changes the output.
    set->v3.evenMask = 0x01;
    set->v3.oddMask = 0x02;
    set->v3.expectedSum1 = 0x1111;
    set->v3.expectedSum2 = 0x2222;
    for (size_t i = 0; i < kReleaseImageBytes; ++i) set->v3.bytes[i] = static_cast<uint8_t>(i);
    set->v1.evenMask = 0x80;
    set->v1.oddMask = 0x40;
    set->v1.expectedSum1 = 0x3333;
    set->v1.expectedSum2 = 0x4444;
    // With every image byte 0xFF, the V1 output is the inverted key. In block 0 the even key is
    // 0x10 ^ 0x0F ^ 0x80 = 0x9F, and 0x9F ^ 0xFF = 0x60.
    set->v1.bytes.fill(0xFF);
    return set;
}

// The address and index of a case name the same block: addresses advance by 0x400 for each 2048
// image bytes, so 0x2C00 is index 3 and image offset 6144. The first field holds output bytes 0
// and 1, the last field bytes 2046 and 2047.
struct ScrambleCase {
    const char* name;
    bool useV3;
    uint16_t address;
    uint8_t index;
    uint8_t first[2];
    uint8_t last[2];
};

// Block b uses key entries b & ~1 and (b & ~1) + 1, each XORed with the common mask, then
// with the image's even or odd mask. Worked out by hand, e.g. block 3 of V3: even key
// 0x32 ^ 0x0F = 0x3D, with the even mask 0x3C; image byte 6144 is 0x00, so byte 0 is 0x3C.
TEST(ScrambleBlock, HandComputedBytes) {
    const auto set = HandReleaseSet();
    const std::vector<ScrambleCase> cases = {
        {"V3 block 0", true, 0x2000, 0, {0x1E, 0x2D}, {0xE0, 0xD3}},
        {"V3 block 2 shares the pair of block 3", true, 0x2800, 2, {0x3C, 0x4F}, {0xC2, 0xB1}},
        {"V3 block 3", true, 0x2C00, 3, {0x3C, 0x4F}, {0xC2, 0xB1}},
        {"V3 block 9", true, 0x4400, 9, {0x96, 0xA5}, {0x68, 0x5B}},
        {"V1 block 0", false, 0x2000, 0, {0x60, 0x91}, {0x60, 0x91}},
        {"V1 block 3", false, 0x2C00, 3, {0x42, 0xF3}, {0x42, 0xF3}},
    };
    for (const ScrambleCase& c : cases) {
        uint8_t out[kBlockBytes];
        ASSERT_TRUE(ScrambleBlock(*set, c.useV3, c.address, c.index, out)) << c.name;
        EXPECT_EQ(out[0], c.first[0]) << c.name;
        EXPECT_EQ(out[1], c.first[1]) << c.name;
        // The tail shows that the even and odd keys keep alternating to the end of the block. For
        // V3 block 0 the odd key is 0x21 ^ 0x0F ^ 0x02 = 0x2C, and byte 2047 is 0xFF ^ 0x2C =
        // 0xD3.
        EXPECT_EQ(out[2046], c.last[0]) << c.name;
        EXPECT_EQ(out[2047], c.last[1]) << c.name;
    }
}

TEST(ScrambleBlock, AddressesOutsideTheRegionAreRefused) {
    const auto set = HandReleaseSet();
    // The list takes addresses below the region, addresses inside it that do not start a block
    // (0x2001, 0x2200), and 0x4800, the first one past block 9.
    for (const uint16_t address :
         std::vector<uint16_t>{0x1C00, 0x1FFF, 0x2001, 0x2200, 0x4800, 0xFC00}) {
        uint8_t out[kBlockBytes + 1];
        // A marker that must survive: a refused call may not have begun writing its output.
        out[0] = 0xEE;
        EXPECT_FALSE(ScrambleBlock(*set, true, address, 0, out)) << address;
        EXPECT_EQ(out[0], 0xEE) << address;
    }
    uint8_t out[kBlockBytes];
    // The address is valid here, so index 10, one past the last block, has to be refused on its
    // own account.
    EXPECT_FALSE(ScrambleBlock(*set, true, 0x2000, 10, out));
}

TEST(CommandPacket, VerifyCommandBytes) {
    // Checksum worked out by hand: BA, FF, 47 and five zeros give 0x3ECF.
    uint8_t packet[kCommandPacketSize];
    // Words go out low byte first: the region end 0x47FF appears as FF 47, and the checksum 0x3ECF
    // as CF 3E.
    BuildCommandPacket(kVerifyCommand, kRegionEnd, packet);
    EXPECT_EQ(Bytes(packet, packet + kCommandPacketSize),
              (Bytes{0xBA, 0xFF, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCF, 0x3E}));
}

// In the expected header, bytes 1 and 2 are the address with its low byte first, byte 3 is the
// block index, and bytes 6 and 7 read as 0x0800 = 2048, the block length.
struct ProgramPacketCase {
    bool useV3;
    uint16_t address;
    Bytes header;
    uint8_t checksumHigh;
};

TEST(ProgramPacket, HeaderBlockAndHighChecksumByte) {
    const auto set = HandReleaseSet();
    const std::vector<ProgramPacketCase> cases = {
        {true, 0x2000, {0xB7, 0x00, 0x20, 0x00, 0x0A, 0x0F, 0x00, 0x08}, 0x07},
        {true, 0x2C00, {0xB7, 0x00, 0x2C, 0x03, 0x0A, 0x0F, 0x00, 0x08}, 0x1E},
        {true, 0x4400, {0xB7, 0x00, 0x44, 0x09, 0x0A, 0x0F, 0x00, 0x08}, 0x17},
        {false, 0x2000, {0xB7, 0x00, 0x20, 0x00, 0x0A, 0x0F, 0x00, 0x08}, 0x61},
        {false, 0x4400, {0xB7, 0x00, 0x44, 0x09, 0x0A, 0x0F, 0x00, 0x08}, 0x71},
    };
    for (const ProgramPacketCase& c : cases) {
        uint8_t packet[kProgramPacketSize];
        // The builder gets no index, so byte 3 must follow from the address: (0x4400 - 0x2000) /
        // 0x400 = 9.
        ASSERT_TRUE(BuildProgramPacket(*set, c.useV3, c.address, kBlockCount, packet));
        EXPECT_EQ(Bytes(packet, packet + 8), c.header) << c.address;
        // The payload is compared with a separate ScrambleBlock call, whose own output is pinned
        // by the hand-computed cases above. A wrong index in the header would therefore also show
        // as a different block.
        uint8_t block[kBlockBytes];
        ASSERT_TRUE(ScrambleBlock(*set, c.useV3, c.address, c.header[3], block));
        EXPECT_EQ(Bytes(packet + 8, packet + 8 + kBlockBytes), Bytes(block, block + kBlockBytes));
        // The block ends at 8 + 2048 = 2056. Only the checksum's high byte follows it, then a
        // zero, unlike the command packet, which carries both checksum bytes.
        EXPECT_EQ(packet[2056], c.checksumHigh) << c.address;
        EXPECT_EQ(packet[2057], 0x00) << c.address;
    }
    uint8_t packet[kProgramPacketSize];
    EXPECT_FALSE(BuildProgramPacket(*set, true, 0x4800, kBlockCount, packet));
}

TEST(ProgramPacket, RegionHasTenBlocks) {
    // The count is the distance from start to end divided by 0x400 and rounded up, with the end
    // itself not counted in. 0x27FF and 0x2800 both give 10, while 0x2801 gives 11.
    EXPECT_EQ(ComputeBlockCount(0x2000, 0x47FF), 10);
    EXPECT_EQ(ComputeBlockCount(0x2000, 0x4800), 10);
    EXPECT_EQ(ComputeBlockCount(0x2000, 0x4801), 11);
}

struct ReplyCase {
    const char* name;
    Bytes reply;
    UpgradeResult result;
};

// Takes the reply by value, so the caller's copy stays as it was. The offset is a parameter
// because the checksum position moves with the reply length.
Bytes WithChecksumAt(Bytes r, size_t at) {
    testing::PutWord(r, at, link::PacketChecksum(r.data(), 0, 8));
    return r;
}

TEST(ProgramReplyCheck, Cases) {
    const Bytes header = {0xB7, 0x00, 0x20, 0x00, 0x0A, 0x0F, 0x01, 0x00};
    // Bytes 0 to 7 are the header, with data-length word 1 in bytes 6 and 7, and the status is
    // byte 8. The rest is zero until WithChecksumAt fills in a checksum.
    auto reply = [&](uint8_t status, size_t length) {
        Bytes r = header;
        r.push_back(status);
        r.resize(length, 0);
        return r;
    };
    Bytes zeroLength = reply(0, 11);
    // Changed before the checksum is added, so the checksum matches and the result 43 can only
    // come from the length word.
    zeroLength[6] = 0;
    Bytes badSum = WithChecksumAt(reply(0, 11), 9);
    // Changed after the checksum is added, so the checksum is the only thing wrong with this
    // reply.
    badSum[10] ^= 0x01;
    // The checksum is looked for in the last two bytes: at 9 for 11 bytes and at 10 for 12 bytes.
    // A reply with a matching checksum gives its status byte as the result, so 73 is passed on
    // unchanged.
    const std::vector<ReplyCase> cases = {
        {"11 bytes, status 0", WithChecksumAt(reply(0, 11), 9), 0},
        {"11 bytes, status 73", WithChecksumAt(reply(73, 11), 9), 73},
        {"data-length word 0", WithChecksumAt(zeroLength, 9), 43},
        {"checksum wrong", badSum, 35},
        {"12 bytes: checksum in the last two", WithChecksumAt(reply(0, 12), 10), 0},
        {"12 bytes: checksum at 9-10 is not the one looked at", WithChecksumAt(reply(0, 12), 9),
         35},
        {"10 bytes", reply(0, 10), 37},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(CheckProgramReplyBytes(c.reply.data(), static_cast<uint16_t>(c.reply.size())),
                  c.result)
            << c.name;
    }
}

TEST(VerifyReplyCheck, Cases) {
    auto reply = [](uint16_t dataLength, uint8_t status, size_t length) {
        Bytes r(length, 0);
        r[0] = 0xBA;
        testing::PutWord(r, 6, dataLength);
        r[8] = status;
        return r;
    };
    // Byte 8 counts as a status only when the data-length word is 1. With length 20 it is the
    // first data byte, so the 73 there is not an error. A full reply is 8 + 20 = 28 bytes; 27 is
    // too short, and extra bytes are accepted.
    const std::vector<ReplyCase> cases = {
        {"data-length 1, status 73", reply(1, 73, 28), 73},
        {"data-length 1, status 0", reply(1, 0, 28), 0},
        {"data-length 20", reply(20, 73, 28), 0},
        {"27 bytes", reply(20, 0, 27), 37},
        {"more than 28 bytes", reply(20, 0, 40), 0},
    };
    for (const ReplyCase& c : cases) {
        EXPECT_EQ(CheckVerifyReplyBytes(c.reply.data(), static_cast<uint16_t>(c.reply.size())),
                  c.result)
            << c.name;
    }
}

TEST(VerifyEvaluation, EveryWordMustMatch) {
    Identification id;
    id.expectedSum1 = 0xA1B2;
    id.expectedSum2 = 0xC3D4;
    EXPECT_EQ(EvaluateVerifyReply(testing::VerifyReply(0xA1B2, 0xC3D4).data(), id), 0);
    // The same two sums in swapped places must fail, so each word is tied to its own position.
    EXPECT_EQ(EvaluateVerifyReply(testing::VerifyReply(0xC3D4, 0xA1B2).data(), id), 77);
    // Flips one byte at a time in the first four and the last four of the 20 data bytes. Each pass
    // starts from a fresh matching reply, so that single byte must be enough to give 77.
    for (size_t at : {8u, 9u, 10u, 11u, 24u, 25u, 26u, 27u}) {
        Bytes r = testing::VerifyReply(0xA1B2, 0xC3D4);
        r[at] ^= 0x01;
        EXPECT_EQ(EvaluateVerifyReply(r.data(), id), 77) << "byte " << at;
    }
}

struct IdentifyCase {
    const char* name;
    Bytes reply;
    IdentifyOutcome outcome;
    bool useV3;
    std::string label;
};

TEST(Identification, KernelAndDescription) {
    const std::string desc = "Kelvor840GPX USB Programmer";
    Bytes badSignature = testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", desc);
    // Breaks one byte near the start and leaves kernel and description good, so the reply must be
    // dropped before either is considered.
    badSignature[1] = 0xA4;
    const std::vector<IdentifyCase> cases = {
        {"V3.0 kernel", testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", desc),
         IdentifyOutcome::Matched, true, "KNV3: " + desc},
        {"V3.2 kernel", testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", desc),
         IdentifyOutcome::Matched, true, "KNV3: " + desc},
        {"V3.1 kernel takes the V1 image", testing::IdentifyReply("KL840GPX_Ep KNEL V3.1", desc),
         IdentifyOutcome::Matched, false, "KNV1: " + desc},
        {"an old kernel", testing::IdentifyReply("KL840GPX_Ep KNEL V1.7", desc),
         IdentifyOutcome::Matched, false, "KNV1: " + desc},
        {"description of another model",
         testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840ABC"), IdentifyOutcome::Mismatch,
         false, ""},
        {"description too short for the suffix",
         testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840G"), IdentifyOutcome::Mismatch,
         false, ""},
        {"L = 0", testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", ""),
         IdentifyOutcome::NoDescription, false, ""},
        {"signature wrong", badSignature, IdentifyOutcome::Ignored, false, ""},
        {"long description: 52 stored, 51 shown",
         testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", "Kelvor840GPX " + std::string(80, 'x')),
         IdentifyOutcome::Matched, true, "KNV3: Kelvor840GPX " + std::string(51 - 13, 'x')},
    };
    const auto set = HandReleaseSet();
    for (const IdentifyCase& c : cases) {
        Identification id;
        EXPECT_EQ(ApplyIdentifyReply(c.reply.data(), static_cast<uint16_t>(c.reply.size()),
                                     set.get(), &id),
                  c.outcome)
            << c.name;
        // Without a match there is no image choice or label to compare, so useV3 and label in
        // those cases are fillers.
        if (c.outcome != IdentifyOutcome::Matched) continue;
        EXPECT_EQ(id.useV3Image, c.useV3) << c.name;
        EXPECT_EQ(DeviceLabelText(id), c.label) << c.name;
        // The expected sums must come from the image that was chosen; 0x1111 beside the V1 image
        // would make a good upgrade fail its verify step.
        EXPECT_EQ(id.expectedSum1, c.useV3 ? 0x1111 : 0x3333) << c.name;
        EXPECT_EQ(id.expectedSum2, c.useV3 ? 0x2222 : 0x4444) << c.name;
        EXPECT_EQ(id.regionStart, kRegionStart);
        EXPECT_EQ(id.regionEnd, kRegionEnd);
    }
}

TEST(Identification, MismatchLeavesThePreviousChoice) {
    const auto set = HandReleaseSet();
    Identification id;
    const Bytes v3 = testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840GPX first");
    ASSERT_EQ(ApplyIdentifyReply(v3.data(), static_cast<uint16_t>(v3.size()), set.get(), &id),
              IdentifyOutcome::Matched);
    // This reply differs in both kernel and description. Had it been applied even partly, the
    // choice would have moved to V1 and the expected sum to 0x3333.
    const Bytes other = testing::IdentifyReply("KL840GPX_Ep KNEL V1.0", "Kelvor840XYZ second");
    EXPECT_EQ(ApplyIdentifyReply(other.data(), static_cast<uint16_t>(other.size()), set.get(), &id),
              IdentifyOutcome::Mismatch);
    EXPECT_TRUE(id.useV3Image);
    EXPECT_EQ(DeviceLabelText(id), "KNV3: Kelvor840GPX first");
    EXPECT_EQ(id.expectedSum1, 0x1111);
}

// A reply cut short is read as if its missing bytes were zero, never from what an earlier
// reply left in the buffer.
TEST(Identification, BytesBeyondTheReplyReadAsZero) {
    const auto set = HandReleaseSet();
    Bytes full = testing::IdentifyReply("KL840GPX_Ep KNEL V3.0", "Kelvor840GPX Programmer");
    const uint16_t cut = 27 + 12;  // description ends after "Kelvor840GPX"
    Identification id;
    ASSERT_EQ(ApplyIdentifyReply(full.data(), cut, set.get(), &id), IdentifyOutcome::Matched);
    EXPECT_EQ(DeviceLabelText(id), "KNV3: Kelvor840GPX");
    // Twenty bytes still include the description's length but none of its text, which starts at
    // byte 27, so the text reads as zeros and does not match. With three bytes the length reads as
    // zero too, hence NoDescription.
    EXPECT_EQ(ApplyIdentifyReply(full.data(), 20, set.get(), &id), IdentifyOutcome::Mismatch);
    EXPECT_EQ(ApplyIdentifyReply(full.data(), 3, set.get(), &id), IdentifyOutcome::NoDescription);
}

// The protocol's steps over the fake device: what goes out, and what each reply gives.
class ProtocolOverFake : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.devices = {{"KV1"}};
        ASSERT_EQ(link.OpenDevice("KV1"), 0);
        // Drops whatever opening the device may have written, so the tests can index writes from
        // 0.
        fake.writes.clear();
    }
    // Declaration order matters: link is built on fake, and protocol on link. Members are
    // destroyed in reverse, so nothing outlives what it refers to.
    FakeUsbDevices fake;
    UpgradeLink link{fake};
    std::vector<unsigned> sleeps;
    // The injected sleep only records the requested time, so the tests run without waiting.
    UpgradeProtocol protocol{link, [this](unsigned ms) { sleeps.push_back(ms); }};
};

TEST_F(ProtocolOverFake, RequestsOnTheWire) {
    protocol.SendIdentify();
    protocol.SendCommand(kVerifyCommand, kRegionEnd);
    ASSERT_EQ(fake.writes.size(), 2u);
    // A frame is the packet between two 0xC0 bytes, followed by four 0xFF bytes. The verify packet
    // of 10 bytes thus becomes 1 + 10 + 1 + 4 = 16.
    EXPECT_EQ(fake.writes[0], (Bytes{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(fake.writes[1], (Bytes{0xC0, 0xBA, 0xFF, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCF,
                                     0x3E, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ProtocolOverFake, ProgramBlockNeedsAReleaseSet) {
    // Without a release set the call must fail before anything reaches the device.
    EXPECT_FALSE(protocol.SendProgramBlock(0x2000, kBlockCount));
    EXPECT_TRUE(fake.writes.empty());
    const auto set = HandReleaseSet();
    protocol.SetReleaseSet(set.get());
    EXPECT_TRUE(protocol.SendProgramBlock(0x2000, kBlockCount));
    ASSERT_EQ(fake.writes.size(), 1u);
    uint8_t packet[kProgramPacketSize];
    // No identify reply has been applied yet, so the block comes from the V1 image, the choice a
    // fresh protocol starts with.
    ASSERT_TRUE(BuildProgramPacket(*set, false, 0x2000, kBlockCount, packet));
    EXPECT_EQ(testing::Unframe(fake.writes[0]), Bytes(packet, packet + kProgramPacketSize));
    EXPECT_EQ(fake.writes[0].back(), 0xFF);
}

// The same queued bytes are polled once as a program reply and once as a verify reply, with a
// separate expected result for each.
struct PollCase {
    const char* name;
    Bytes queued;
    UpgradeResult program;
    UpgradeResult verify;
};

TEST_F(ProtocolOverFake, ReplyPolls) {
    Bytes shortFrame = testing::Frame(testing::ProgramReply(0));
    shortFrame.resize(9);
    Bytes badEscape = testing::Frame(testing::VerifyReply(1, 2));
    // Puts 0xDB, the escape byte, before 0x41, which is not a valid second half of an escape.
    badEscape.insert(badEscape.begin() + 3, {0xDB, 0x41});
    // Result 15 means too little has arrived yet, so the caller can poll again. The other non-zero
    // results come from bytes that were read and found wrong.
    const std::vector<PollCase> cases = {
        {"nothing queued", {}, 15, 15},
        {"one byte", {0xC0}, 15, 15},
        {"too few bytes to read", shortFrame, 15, 15},
        // A program reply is too short for a verify poll to read at all.
        {"program reply, status 0", testing::Frame(testing::ProgramReply(0)), 0, 15},
        {"program reply, status 73", testing::Frame(testing::ProgramReply(73)), 73, 15},
        {"verify reply", testing::Frame(testing::VerifyReply(1, 2)), 35, 0},
        {"no frame start", Bytes(40, 0x55), 37, 37},
        {"bad escape", badEscape, 39, 39},
    };
    for (const PollCase& c : cases) {
        fake.queue.assign(c.queued.begin(), c.queued.end());
        EXPECT_EQ(protocol.CheckProgramReply(), c.program) << c.name;
        // Filled again because the first poll may have taken bytes from the queue.
        fake.queue.assign(c.queued.begin(), c.queued.end());
        EXPECT_EQ(protocol.CheckVerifyReply(), c.verify) << c.name;
    }
}

TEST_F(ProtocolOverFake, IdentifyReplyWaitsThenReads) {
    // With nothing queued the read gives 13, after exactly one sleep of the time passed in.
    EXPECT_EQ(protocol.ReadIdentifyReply(20), 13);
    EXPECT_EQ(sleeps, (std::vector<unsigned>{20}));
    fake.Queue(testing::Frame(testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", "Kelvor840GPX")));
    EXPECT_EQ(protocol.ReadIdentifyReply(20), 0);
    // ApplyIdentify works on the reply that ReadIdentifyReply has just read, so the read must come
    // first. No release set was given, yet the V3 choice is still made.
    EXPECT_EQ(protocol.ApplyIdentify(), IdentifyOutcome::Matched);
    EXPECT_TRUE(protocol.Id().useV3Image);
}

}  // namespace
}  // namespace kelvor::upgrade

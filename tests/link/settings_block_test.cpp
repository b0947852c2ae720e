/*
 * Checks the 1034-byte settings request that BuildSettingsBlock writes into a channel's packet
 * buffer, for the chip families and programmer generations that change its layout. SettingsJob
 * fills the job, Descrambled takes off the two alternating XOR masks, and the tests then compare
 * fields at fixed request offsets. Behind 8 plain header bytes come two equal halves of 512
 * scrambled bytes and a final checksum. The simulated programmer decodes the same packets as a
 * second opinion, and further tests cover the masks, the texts, the random bytes and the sending.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "../operations/engine_support.h"
#include "link/SettingsBlock.h"
#include "link/SettingsScramble.h"
#include "loader/KelvorLDR.h"
#include "simulator/SettingsDecoder.h"

namespace kelvor::testing::engine {
namespace {

// The job of one settings request, with values that show where each field lands.
void SettingsJob(ops::AppContext& ctx, uint8_t family) {
    job::JobSettings& job = ctx.Job;
    job.FamilyCode = family;
    job.ChipCode = 0x07;
    // The family numbers match the rows of kVariants: 240 is the Si4010, 224 the CPT and 71, or
    // 0x47, the C8051F with one lock.
    job.FlashSizeKB = family == 240 ? 10 : 32;
    job.ReservedPages = family == 240 ? 2 : 4;
    job.Si4010Mark = family == 240 ? 0xF0 : 0;
    job.ChipVariantFlags = family == 224 ? 0x40 : family == 71 ? 0x01 : 0;
    job.ConfigAreaStart = family == 224 ? 0x1C00 : 0;
    job.ConfigAreaEnd = family == 224 ? 0x1DFF : 0;
    job.InterfaceFlags = 0x13;
    job.TargetFlags = 0x02;
    job.PowerOnTime = 10;
    job.AutoDetect = 1;
    job.InStableTime = 300;
    job.OffStableTime = 16;
    // Lock values as the lock settings give them for each family class.
    const bool twoLocks = family >= 1 && family <= 64;
    const bool sim3 = family >= 248;
    job.LockByte1 = sim3 ? 0x5A : 0x7E;
    // With two locks the second value differs from the first, so swapped bytes show. A single lock
    // repeats the first value, and families from 248 up get 0xFF. Family 0 lies outside 1 to 64
    // and so counts as having one lock.
    job.LockByte2 = sim3 ? 0xFF : twoLocks ? 0x3C : 0x7E;
    job.LockByteCount = twoLocks ? 2 : 1;
    job.SiM3Flags = sim3 ? 0x01 : 0;
    job.ImageCrc = 0xA55A;
    job.ImageAcc = 0x0FF0;
    job.QuantityControl = 0x0F;
    job.QuantityLimit = 123456;
    job.SNEnabled = 0x0F;
    job.SNSize = 4;
    job.SNGain = 0x0102;
    job.SNValue = 0xCAFEBABE;
    job.SNAddress = 0x0000FFF0;
    // The twelve Nbf words all differ, so a table entry in the wrong place is noticed.
    job.NbfSize = {0x0400, 0x0300, 0x0200, 0x0100};
    job.NbfCrc = {0x1A1B, 0x2A2B, 0x3A3B, 0x4A4B};
    job.NbfAcc = {0x5A5B, 0x6A6B, 0x7A7B, 0x8A8B};
    job.ChipName = "C8051F340-GQ";
    job.ImageName = "firmware.hex";
    job.ImageVersion = "A0";
    job.ImageDate = "2024-05-06";
}

// Offsets 8..1031 with both masks taken off, indexed by request offset.
std::array<uint8_t, 1034> Descrambled(const uint8_t* packet) {
    // Keeps the size and offsets of the packet, so an index here is the same index in the request.
    // Header and final checksum are copied as they are.
    std::array<uint8_t, 1034> plain{};
    std::memcpy(plain.data(), packet, plain.size());
    // The 512 pairs cover offsets 8 to 1031, with mask A on the even offsets and mask B on the odd
    // ones. XOR with the same mask undoes itself. Mask A is taken for 0, the parameter that the
    // settings header carries.
    for (size_t i = 0; i < 512; ++i) {
        plain[8 + 2 * i] ^= link::SettingsMaskA(0);
        plain[9 + 2 * i] ^= link::SettingsMaskB();
    }
    return plain;
}

// Both bounds are inclusive, so a call with 88 and 91 looks at four bytes.
bool AllZero(const uint8_t* p, size_t first, size_t last) {
    for (size_t i = first; i <= last; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

struct VariantCase {
    const char* name;
    uint8_t family;
    bool programmerV4;
    bool nbfVariant;   // the Si4010 file table at 68..91
    bool si4010Table;  // the table at 140..163
};

// Only the old programmer with a Si4010 gets the file table at 68. V4 keeps the ordinary fields
// there, and both Si4010 rows carry the table at 140. C8051FTwoLocks runs on V4 too, without
// either table, so the programmer generation alone adds none.
const VariantCase kVariants[] = {
    {"Si10xx", 0, false, false, false},           {"C8051FOneLock", 0x47, false, false, false},
    {"C8051FTwoLocks", 0x10, true, false, false}, {"Cpt", 224, false, false, false},
    {"Si4010Old", 240, false, true, true},        {"Si4010V4", 240, true, false, true},
    {"SiM3", 249, false, false, false},
};

class SettingsBlockTest : public ::testing::Test {
  protected:
    EngineWorld world;
    // Both references reach into world, which therefore has to stay declared above them.
    ops::AppContext& ctx = world.ctx;
    link::ChannelSession& ch = world.Ch(1);
};

TEST_F(SettingsBlockTest, LayoutOfEveryVariant) {
    for (const VariantCase& c : kVariants) {
        SCOPED_TRACE(c.name);
        SettingsJob(ctx, c.family);
        ctx.ProgrammerV4 = c.programmerV4;
        EXPECT_EQ(link::SettingsUseNbfVariant(c.family, c.programmerV4), c.nbfVariant);
        ASSERT_EQ(link::BuildSettingsBlock(ctx, ch), 1034);
        const uint8_t* sent = ch.PacketBuffer.data();

        const std::array<uint8_t, 8> header = {0x53, 0x00, 0x00, 0x13, c.family, 0x07, 0x00, 0x04};
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sent[i], header[i]) << "header " << i;
        // This sum is taken over the bytes as sent, so the builder must have scrambled and filled
        // both halves before it forms it.
        EXPECT_EQ(Le16(sent + 1032), ReferenceChecksum(sent, 0, 1031));

        const auto p = Descrambled(sent);
        EXPECT_EQ(std::string(p.begin() + 8, p.begin() + 12), "MFZW");
        // CommonBlock at 12: a few fields, then the tail that the variants differ in.
        EXPECT_EQ(p[12 + 1], ctx.Job.LockByte1);
        EXPECT_EQ(p[12 + 2], ctx.Job.LockByte2);
        EXPECT_EQ(p[12 + 9], ctx.Job.LockByteCount);
        EXPECT_EQ(p[12 + 3], 0x13);
        EXPECT_EQ(p[12 + 4], c.family);
        // An InStableTime of 300 travels in base 255, as 1 * 255 + 45.
        EXPECT_EQ(p[12 + 44], 45);
        EXPECT_EQ(p[12 + 45], 1);
        EXPECT_EQ(Le16(&p[12 + 52]), 0xA55A);
        // The table fills the 24 bytes from 68 to 91. That overwrites the end of the CommonBlock,
        // which runs from 12 to 75, and the fields from 76 on that the other variants carry, so a
        // request has one or the other.
        if (c.nbfVariant) {
            const std::array<uint16_t, 12> table = {0x0400, 0x0300, 0x0200, 0x0100, 0x1A1B, 0x2A2B,
                                                    0x3A3B, 0x4A4B, 0x5A5B, 0x6A6B, 0x7A7B, 0x8A8B};
            for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(Le16(&p[68 + 2 * i]), table[i]);
        } else {
            // 72 is offset 60 of the CommonBlock, the place of ConfigAreaStart, which SettingsJob
            // sets to a value other than 0 for family 224 alone.
            EXPECT_EQ(Le16(&p[72]), c.family == 224 ? 0x1C00 : 0) << "CommonBlock kept at 72";
            EXPECT_EQ(p[76], 0x0F);
            EXPECT_EQ(p[77], 4);
            EXPECT_EQ(Le16(&p[78]), 0x0102);
            EXPECT_EQ(Le32(&p[80]), 0x0000FFF0u);
            EXPECT_EQ(Le32(&p[84]), 0xCAFEBABEu);
            EXPECT_TRUE(AllZero(p.data(), 88, 91));
        }
        EXPECT_EQ(p[92], 0x0F);
        EXPECT_EQ(p[93], 0);
        EXPECT_EQ(Le32(&p[94]), 123456u);
        EXPECT_TRUE(AllZero(p.data(), 98, 139));
        if (c.si4010Table) {
            // NbfSize starts at 140, NbfCrc at 148 and NbfAcc at 156, four words each. Offsets 154
            // and 162 are thus the fourth words of the last two groups.
            EXPECT_EQ(Le16(&p[140]), 0x0400);
            EXPECT_EQ(Le16(&p[154]), 0x4A4B);
            EXPECT_EQ(Le16(&p[162]), 0x8A8B);
        } else {
            EXPECT_TRUE(AllZero(p.data(), 140, 163));
        }
        EXPECT_TRUE(AllZero(p.data(), 164, 247));
        // This std::string constructor stops at the first zero byte, which works here because the
        // texts are shorter than their 16-byte fields.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[248])), "C8051F340-GQ");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[264])), "firmware.hex");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[280])), "A0");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[296])), "2024-05-06");
        for (size_t i = 312; i < 516; ++i) ASSERT_LE(p[i], 254) << "filler " << i;

        // The inner checksum is taken over the plain bytes 8 to 515, unlike the final one, which
        // covers the scrambled bytes.
        EXPECT_EQ(Le16(&p[516]), ReferenceChecksum(p.data(), 8, 515));
        // The word at 518 brings the sum over 8 to 517, inner checksum included, to a multiple of
        // 65536, so it can be set only after that checksum. A sum of 0x12345, say, keeps 0x2345
        // and needs 0xDCBB, as the two add up to 0x10000.
        const uint32_t sum = GetBinaryCheckSum(p.data(), 8, 517);
        EXPECT_EQ(((sum & 0xFFFFu) + Le16(&p[518])) & 0xFFFFu, 0u) << "balancing sum";
        // The halves lie 512 bytes apart. That distance is even, so a byte and its copy both sit
        // on even or both on odd offsets.
        EXPECT_TRUE(std::equal(p.begin() + 8, p.begin() + 520, p.begin() + 520)) << "copy";
        // Both halves meet the same masks, so they are equal on the wire too.
        EXPECT_TRUE(std::equal(sent + 8, sent + 520, sent + 520));
    }
}

TEST_F(SettingsBlockTest, TheSimulatedProgrammerAcceptsAndReadsBackEveryVariant) {
    for (const VariantCase& c : kVariants) {
        SCOPED_TRACE(c.name);
        SettingsJob(ctx, c.family);
        ctx.ProgrammerV4 = c.programmerV4;
        (void)link::BuildSettingsBlock(ctx, ch);
        sim::SettingsRecord record;
        sim::Verdict verdict;
        // A result of 0 means that the request was accepted. The check is fatal, because the
        // fields of the record are worth comparing only after that.
        ASSERT_EQ(sim::DecodeSettingsRequest(ch.PacketBuffer.data(), 1034, c.programmerV4, record,
                                             &verdict),
                  0)
            << verdict.Reason;
        EXPECT_EQ(record.NbfInCommonTail, c.nbfVariant);
        EXPECT_EQ(record.Header.FamilyCode, c.family);
        EXPECT_EQ(record.Common.FlashSizeKB, ctx.Job.FlashSizeKB);
        EXPECT_EQ(record.Common.LockByte1, ctx.Job.LockByte1);
        EXPECT_EQ(record.Common.LockByte2, ctx.Job.LockByte2);
        // The decoder has turned the bytes 45 and 1 back into 300.
        EXPECT_EQ(record.Common.InStableTime, 300);
        EXPECT_EQ(record.Common.ImageAcc, 0x0FF0);
        EXPECT_EQ(record.Common.ReservedPages, ctx.Job.ReservedPages);
        EXPECT_EQ(record.QuantityControl, 0x0F);
        EXPECT_EQ(record.QuantityLimit, 123456);
        // In the other variant the file table lies over the SN fields, so the request does not
        // carry them.
        if (!c.nbfVariant) {
            EXPECT_EQ(record.SNValue, 0xCAFEBABEu);
            EXPECT_EQ(record.SNAddress, 0x0000FFF0u);
            EXPECT_EQ(record.SNGain, 0x0102);
        }
        if (c.si4010Table) {
            EXPECT_EQ(record.NbfSize, ctx.Job.NbfSize);
            EXPECT_EQ(record.NbfCrc, ctx.Job.NbfCrc);
            EXPECT_EQ(record.NbfAcc, ctx.Job.NbfAcc);
        }
        EXPECT_STREQ(record.ChipName, "C8051F340-GQ");
        EXPECT_STREQ(record.ImageVersion, "A0");
    }
}

// The scrambling rule checked on its own, with bytes worked out by hand: mask A is the low
// byte of the parameter XOR the constant 0x5C with bit 7 then set, mask B is 0x3A with bit 7
// set. (The decoding tests take the masks from the code itself, so they cannot see a wrong
// mask.)
TEST_F(SettingsBlockTest, ScrambledBytesFollowTheMaskRule) {
    struct MaskCase {
        uint16_t parameter;
        uint8_t maskA;
    };
    // For 0x0023, 0x23 XOR 0x5C is 0x7F, and setting bit 7 makes it 0xFF. 0x1234 counts as 0x34,
    // since the high byte is dropped. 0x0000 and 0x0080 share 0xDC, because bit 7 ends up set
    // either way.
    const MaskCase masks[] = {{0x0000, 0xDC}, {0x0001, 0xDD}, {0x0023, 0xFF}, {0x1234, 0xE8},
                              {0x0080, 0xDC}, {0x00DC, 0x80}, {0xFFA3, 0xFF}};
    for (const MaskCase& m : masks) {
        EXPECT_EQ(link::SettingsMaskA(m.parameter), m.maskA) << "parameter " << m.parameter;
    }
    EXPECT_EQ(link::SettingsMaskB(), 0xBA);

    SettingsJob(ctx, 0x10);
    ASSERT_EQ(link::BuildSettingsBlock(ctx, ch), 1034);
    const uint8_t* sent = ch.PacketBuffer.data();
    // Even offsets carry mask A (0xDC, parameter 0), odd ones mask B (0xBA).
    struct Byte {
        size_t offset;
        uint8_t value;
        const char* what;
    };
    // Each value is the plain byte XOR its mask: 'M' is 0x4D, and 0x4D XOR 0xDC is 0x91. A zero
    // byte shows the mask itself, which is why 98 and 99 are sampled.
    const Byte bytes[] = {
        {8, 0x91, "'M' of the tag"},
        {9, 0xFC, "'F'"},
        {10, 0x86, "'Z'"},
        {11, 0xED, "'W'"},
        {15, 0xA9, "the mark 0x13"},
        {16, 0xCC, "family 0x10"},
        {98, 0xDC, "a zero byte, even"},
        {99, 0xBA, "a zero byte, odd"},
        {520, 0x91, "the copy's tag"},
        {523, 0xED, "the copy's 'W'"},
    };
    for (const Byte& b : bytes) EXPECT_EQ(sent[b.offset], b.value) << b.what;
    // The header is sent plain.
    EXPECT_EQ(sent[0], 0x53);
    EXPECT_EQ(sent[3], 0x13);
}

TEST_F(SettingsBlockTest, TextsArePutSixteenBytesEach) {
    struct Case {
        const char* name;
        std::string chip, image, version, date;
        std::array<std::string, 4> fields;  // the 16 bytes at 248, 264, 280, 296
    };
    // Supplies the padding: a text of n characters is followed by z.substr(n), which is 16 - n
    // zeros, so each expected field is 16 bytes long.
    const std::string z(16, '\0');
    const Case cases[] = {
        {"EmptyVersion",
         "Si1000xx",
         "a.hex",
         "",
         "d",
         {"Si1000xx" + z.substr(8), "a.hex" + z.substr(5), "?" + z.substr(1), "d" + z.substr(1)}},
        {"LongTextsAreCut",
         "ABCDEFGHIJKLMNOPQRS",
         "0123456789abcdefXYZ",
         "V",
         "",
         {"ABCDEFGHIJKLMNOP", "0123456789abcdef", "V" + z.substr(1), "?" + z.substr(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsJob(ctx, 0x10);
        ctx.Job.ChipName = c.chip;
        ctx.Job.ImageName = c.image;
        ctx.Job.ImageVersion = c.version;
        ctx.Job.ImageDate = c.date;
        (void)link::BuildSettingsBlock(ctx, ch);
        const auto p = Descrambled(ch.PacketBuffer.data());
        for (size_t f = 0; f < 4; ++f) {
            const size_t at = 248 + 16 * f;
            // Built from a range of 16 bytes, so the padding zeros take part in the comparison.
            EXPECT_EQ(std::string(p.begin() + at, p.begin() + at + 16), c.fields[f]) << f;
        }
        // The chip name in the copied half: 248 + 512 = 760, which is 520 + 240.
        EXPECT_EQ(std::string(p.begin() + 520 + 240, p.begin() + 520 + 256), c.fields[0]);
    }
}

TEST_F(SettingsBlockTest, TwoRequestsForOneJobDifferInRandomBytesAndChecksumsOnly) {
    SettingsJob(ctx, 0x10);
    (void)link::BuildSettingsBlock(ctx, ch);
    const auto first = Descrambled(ch.PacketBuffer.data());
    // Saved before the second build, which overwrites the same packet buffer.
    const uint16_t firstFinal = Le16(ch.PacketBuffer.data() + 1032);
    (void)link::BuildSettingsBlock(ctx, ch);
    const auto second = Descrambled(ch.PacketBuffer.data());

    // Ahead of the filler at 312, two requests may differ only in the random bytes of the
    // CommonBlock, which starts at 12. Those are skipped and not required to differ, since two
    // draws can be equal.
    for (size_t i = 0; i < 312; ++i) {
        const bool random = i == 12 + 6 || i == 12 + 10 || i == 12 + 11;
        if (!random) {
            ASSERT_EQ(first[i], second[i]) << "offset " << i;
        }
    }
    // The filler is compared as a whole: single bytes may coincide, but 204 random bytes in a row
    // practically cannot.
    EXPECT_FALSE(std::equal(first.begin() + 312, first.begin() + 516, second.begin() + 312));
    EXPECT_NE(Le16(&first[516]), Le16(&second[516]));
    EXPECT_NE(Le16(&first[518]), Le16(&second[518]));
    EXPECT_NE(firstFinal, Le16(ch.PacketBuffer.data() + 1032));
}

TEST_F(SettingsBlockTest, SentAsOneFrameWithoutArmingATimeOut) {
    SettingsJob(ctx, 0x10);
    // The download steps arm 300 ticks for this same request. The sender itself leaves the
    // time-out alone, so 42 must survive.
    ch.TimeoutTicks = 42;
    link::SendSettingsBlock(ctx, ch);
    EXPECT_EQ(ch.TimeoutTicks, 42);
    ASSERT_EQ(world.Port(1).writes.size(), 1u);
    const Bytes packet = world.LastRequest(1);
    ASSERT_EQ(packet.size(), 1034u);
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), ch.PacketBuffer.begin()));
}

}  // namespace
}  // namespace kelvor::testing::engine

// The settings request as the simulated programmer decodes and checks it.

#include <gtest/gtest.h>

#include <functional>

#include "simulator/SettingsDecoder.h"
#include "simulator/hand_requests.h"

namespace kelvor::simtest {
namespace {

using sim::DecodeSettingsRequest;
using sim::SettingsRecord;

TEST(SimSettingsReference, ChecksumOfKnownBytes) {
    // The test's own checksum must be right before anything is built with it.
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    // The last two arguments are the first and last index, both included: the range 0 to 0 still
    // covers the single byte of the second array.
    EXPECT_EQ(RefChecksum(abc, 0, 2), 0x2543);
    const uint8_t five[] = {0x05};
    EXPECT_EQ(RefChecksum(five, 0, 0), 0x0005);
}

// Builds the request from plain values and compares each decoded field with a literal. Fields not
// set here come from the defaults of Settings, so changing those defaults means changing the
// expectations below.
TEST(SimSettingsDecoder, DecodesEveryFieldOfAnOrdinaryJob) {
    Settings s;
    s.J.LockByte1 = 0x7F;
    s.J.AutoDetect = 0x0F;
    // More than 255, so the value survives only if both of its bytes are decoded.
    s.J.InStableTime = 300;
    s.J.OffStableTime = 254;
    // An empty text comes back as "?" in ImageDate. A text field of zeros alone is refused, as the
    // EmptyTextField case shows.
    s.Texts[3] = "";
    const Bytes request = SettingsRequest(s);

    SettingsRecord r;
    sim::Verdict why;
    ASSERT_EQ(DecodeSettingsRequest(request.data(), request.size(), true, r, &why), 0)
        << why.Reason;
    EXPECT_EQ(r.Header.FamilyCode, 16);
    EXPECT_EQ(r.Common.FamilyCode, 16);
    EXPECT_EQ(r.Common.LockByte1, 0x7F);
    EXPECT_EQ(r.Common.LockByte2, 0xFF);
    EXPECT_EQ(r.Common.LockByteCount, 2);
    EXPECT_EQ(r.Common.AutoDetect, 0x0F);
    EXPECT_EQ(r.Common.PowerOnTime, 10);
    EXPECT_EQ(r.Common.FlashSizeKB, 32);
    EXPECT_EQ(r.Common.FlashSizeBytes, 32u * 1024u);
    EXPECT_EQ(r.Common.InStableTime, 300);
    EXPECT_EQ(r.Common.OffStableTime, 254);
    EXPECT_EQ(r.Common.ReservedPages, 2);
    EXPECT_EQ(r.Common.InterfaceFlags, 0x13);
    EXPECT_EQ(r.Common.ImageCrc, 0x1234);
    EXPECT_EQ(r.Common.ImageAcc, 0x5678);
    EXPECT_FALSE(r.NbfInCommonTail);
    EXPECT_EQ(r.SNEnabled, 0x0F);
    EXPECT_EQ(r.SNSize, 4);
    EXPECT_EQ(r.SNGain, 1);
    EXPECT_EQ(r.SNAddress, 0x7FF0u);
    EXPECT_EQ(r.SNValue, 0x01020304u);
    EXPECT_EQ(r.QuantityControl, 0x0F);
    EXPECT_EQ(r.QuantityLimit, 500);
    EXPECT_STREQ(r.ChipName, "C8051F000");
    EXPECT_STREQ(r.ImageName, "PRODUCT");
    EXPECT_STREQ(r.ImageVersion, "A0");
    EXPECT_STREQ(r.ImageDate, "?");
    // The descrambled payload is the plain block.
    Bytes plain = SettingsPlain(s);
    // SettingsPlain leaves the inner sums open, while the decoded payload includes them, so the
    // block is sealed before comparing. The comparison starts at byte 8, behind the request
    // header.
    SealInner(plain);
    EXPECT_TRUE(std::equal(r.Plain.begin(), r.Plain.end(), plain.begin() + 8));
}

TEST(SimSettingsDecoder, TextOfSixteenCharactersFillsItsField) {
    Settings s;
    // Sixteen characters leave no room for a terminating zero in the 16-byte field. The decoder
    // has to stop at the field's end and terminate its own copy; otherwise the name would run on
    // into the version, which is checked as well.
    s.Texts[1] = "ABCDEFGHIJKLMNOP";
    const Bytes request = SettingsRequest(s);
    SettingsRecord r;
    ASSERT_EQ(DecodeSettingsRequest(request.data(), request.size(), true, r), 0);
    EXPECT_STREQ(r.ImageName, "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(r.ImageVersion, "A0");
}

// Pairs a programmer version with the block layout it expects: version 3 takes the NBF values in
// the common tail, version 4 does not.
struct LayoutCase {
    const char* Name;
    bool ProgrammerV4;
    bool NbfTail;
};

class SimSettingsSi4010 : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SimSettingsSi4010, LayoutFollowsTheProgrammersVersion) {
    const LayoutCase c = GetParam();
    Settings s;
    s.J = Si4010Job(2);
    s.NbfTail = c.NbfTail;
    s.NbfSize = {100, 50, 0, 0};
    s.NbfCrc = {0xAAAA, 0xBBBB, 0, 0};
    s.NbfAcc = {0x1111, 0x2222, 0, 0};
    s.Texts[0] = "Si4010xx";
    const Bytes request = SettingsRequest(s);
    SettingsRecord r;
    sim::Verdict why;
    ASSERT_EQ(DecodeSettingsRequest(request.data(), request.size(), c.ProgrammerV4, r, &why), 0)
        << why.Reason;
    EXPECT_EQ(r.NbfInCommonTail, c.NbfTail);
    EXPECT_EQ(r.NbfSize, (std::array<uint16_t, 4>{100, 50, 0, 0}));
    EXPECT_EQ(r.NbfCrc, (std::array<uint16_t, 4>{0xAAAA, 0xBBBB, 0, 0}));
    EXPECT_EQ(r.NbfAcc, (std::array<uint16_t, 4>{0x1111, 0x2222, 0, 0}));
    // In the tail layout the serial number reads as off, although the settings leave it at its
    // default of 0x0F.
    EXPECT_EQ(r.SNEnabled, c.NbfTail ? 0 : 0x0F);

    // The other programmer version reads the block in the other layout and refuses it.
    SettingsRecord other;
    // Only a non-zero status is required, since the point is that the wrong layout is refused, not
    // which check notices it first.
    EXPECT_NE(DecodeSettingsRequest(request.data(), request.size(), !c.ProgrammerV4, other), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SimSettingsSi4010,
                         ::testing::Values(LayoutCase{"Version3", false, true},
                                           LayoutCase{"Version4", true, false}),
                         CaseName());

// A fault in the block and the status that answers it. Changes made to the plain block are
// sealed again, so that only the field itself is wrong; changes made after sealing break a
// checksum or the copy.
struct Corruption {
    const char* Name;
    std::function<void(Settings&)> Job;         // before the block is built
    std::function<void(Bytes&)> Plain;          // to the plain block, sealed afterwards
    std::function<void(Bytes&)> AfterSeal;      // to the plain block after its inner sums
    std::function<void(Bytes&)> AfterScramble;  // to the finished request
    uint8_t Status;
};

class SimSettingsRefusal : public ::testing::TestWithParam<Corruption> {};

// The stages run in the order in which a request is built, and a case may step in after each.
// Where a case changes the data decides which check can see it: before SealInner the sums match
// the altered field, after it they do not.
TEST_P(SimSettingsRefusal, IsAnsweredWithItsStatus) {
    const Corruption& c = GetParam();
    Settings s;
    // Unused stages hold an empty std::function, and calling one would throw, so each is tested
    // first.
    if (c.Job) c.Job(s);
    Bytes p = SettingsPlain(s);
    if (c.Plain) c.Plain(p);
    // This has to renew the second copy as well as the sums. CommonFamily alters only the first
    // copy and expects 42, while copies that differ are answered with 52.
    SealInner(p);
    if (c.AfterSeal) c.AfterSeal(p);
    Scramble(p);
    if (c.AfterScramble) c.AfterScramble(p);

    SettingsRecord r;
    sim::Verdict why;
    EXPECT_EQ(DecodeSettingsRequest(p.data(), p.size(), true, r, &why), c.Status) << why.Reason;
    EXPECT_EQ(why.Status, c.Status);
    EXPECT_NE(why.Reason[0], '\0');
}

// The offsets follow from a request of 1034 bytes: 8 of header, a 512-byte block from 8, its copy
// from 520 and the outer checksum at 1032 and 1033. Status 35 answers a wrong outer checksum, 52 a
// damaged or mismatched block, 54 an unknown family and 42 a malformed request or field.
const Corruption kCorruptions[] = {
    {"FinalChecksum", {}, {}, {}, [](Bytes& p) { p[1033] ^= 0x01; }, 35},
    {"ShortRequest",
     {},
     {},
     {},
     [](Bytes& p) {
         // Cuts off the two checksum bytes, then seals the shorter request again. Without Reseal
         // the outer checksum would fail first and the answer would be 35 instead of 42.
         p.resize(1032);
         Reseal(p);
     },
     42},
    {"PayloadLength",
     {},
     {},
     {},
     [](Bytes& p) {
         p[6] = 0xFF;
         Reseal(p);
     },
     42},
    {"HeaderMark",
     {},
     {},
     {},
     [](Bytes& p) {
         p[3] = 0x12;
         Reseal(p);
     },
     42},
    {"Parameter",
     {},
     {},
     {},
     [](Bytes& p) {
         p[1] = 1;
         Reseal(p);
     },
     42},
    {"UnknownFamily", [](Settings& s) { s.J.FamilyCode = 17; }, {}, {}, {}, 54},
    {"Tag", nullptr, [](Bytes& p) { p[9] = 'G'; }, {}, {}, 52},
    {"InnerChecksum",
     {},
     {},
     [](Bytes& p) {
         // Byte 516 is offset 508 of the block, and 520 + 508 is the same byte in the copy.
         // Flipping both keeps the copies equal, so only the inner checksum can be at fault.
         p[516] ^= 0x01;
         p[520 + 508] ^= 0x01;
     },
     {},
     52},
    {"BalancingSum",
     {},
     {},
     [](Bytes& p) {
         p[518] ^= 0x01;
         p[520 + 510] ^= 0x01;
     },
     {},
     52},
    {"CopyDiffers", {}, {}, [](Bytes& p) { p[700] ^= 0x01; }, {}, 52},
    {"DataAfterSums",
     {},
     {},
     [](Bytes& p) {
         // Byte 812 is 300 + 512, the same data byte in the copy. The copies agree again, but the
         // sums were taken before the change.
         p[300] ^= 0x01;
         p[812] ^= 0x01;
     },
     {},
     52},
    {"CommonFamily", {}, [](Bytes& p) { p[16] = 21; }, {}, {}, 42},
    {"CommonMark", {}, [](Bytes& p) { p[15] = 0; }, {}, {}, 42},
    {"FlashBytes", {}, [](Bytes& p) { p[29] = 0x81; }, {}, {}, 42},
    {"LockCount", [](Settings& s) { s.J.LockByteCount = 1; }, {}, {}, {}, 42},
    {"SNSize", {}, [](Bytes& p) { p[77] = 2; }, {}, {}, 42},
    {"SNMarker", {}, [](Bytes& p) { p[76] = 1; }, {}, {}, 42},
    {"SNOffWithValue",
     [](Settings& s) {
         // Switches the serial number off and clears its address but leaves the default value in
         // place. The value must be 0 as well, as in the accepted case further down.
         s.SNEnabled = 0;
         s.SNAddress = 0xFFFFFFFF;
     },
     {},
     {},
     {},
     42},
    {"QuantityMarker", {}, [](Bytes& p) { p[92] = 0x01; }, {}, {}, 42},
    {"QuantityOffWithLimit", [](Settings& s) { s.QuantityControl = 0; }, {}, {}, {}, 42},
    {"ReservedByte", {}, [](Bytes& p) { p[120] = 1; }, {}, {}, 42},
    {"Si4010TableForOtherFamily", {}, [](Bytes& p) { p[141] = 1; }, {}, {}, 42},
    {"EmptyTextField", {}, [](Bytes& p) { std::memset(p.data() + 264, 0, 16); }, {}, {}, 42},
    {"ByteAfterTextEnd", {}, [](Bytes& p) { p[248 + 12] = 'X'; }, {}, {}, 42},
    {"FillerFF", {}, [](Bytes& p) { p[400] = 0xFF; }, {}, {}, 42},
};

INSTANTIATE_TEST_SUITE_P(Faults, SimSettingsRefusal, ::testing::ValuesIn(kCorruptions), CaseName());

// The counterpart to SNOffWithValue and QuantityOffWithLimit: a feature that is off must carry its
// neutral values, namely serial number 0, address FFFFFFFF and limit -1. The limit has to come
// back signed.
TEST(SimSettingsDecoder, AcceptedWhenSerialNumberAndQuantityAreOff) {
    Settings s;
    s.SNEnabled = 0;
    s.SNValue = 0;
    s.SNAddress = 0xFFFFFFFF;
    s.QuantityControl = 0;
    s.QuantityLimit = -1;
    const Bytes request = SettingsRequest(s);
    SettingsRecord r;
    sim::Verdict why;
    ASSERT_EQ(DecodeSettingsRequest(request.data(), request.size(), true, r, &why), 0)
        << why.Reason;
    EXPECT_EQ(r.QuantityLimit, -1);
    EXPECT_EQ(r.SNAddress, 0xFFFFFFFFu);
}

TEST(SimSettingsDecoder, BinaryCheckSumIsTheByteSum) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0x02, 0x10};
    // The sum is 255 + 255 + 2 + 16 = 528, or 0x210, so it must not wrap at a byte. Both indices
    // are included: the range 2 to 2 covers one byte.
    EXPECT_EQ(sim::BinaryCheckSum(bytes, 0, 3), 0x210u);
    EXPECT_EQ(sim::BinaryCheckSum(bytes, 2, 2), 0x02u);
}

}  // namespace
}  // namespace kelvor::simtest

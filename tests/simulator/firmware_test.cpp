// The simulated programmer's firmware, request by request, with requests built by hand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "simulator/Firmware.h"
#include "simulator/hand_requests.h"

namespace kelvor::simtest {
namespace {

using sim::ChipState;
using sim::FamilyClass;
using sim::Firmware;
using sim::FirmwareConfig;

// What one Handle call left behind: the bytes it wrote and its own account of them. Reply is cut
// to Out.ReplyLength, so an empty Reply means that no answer was sent.
struct Answer {
    Bytes Reply;
    sim::Outcome Out;
};

// Gives each test its own simulator with the default configuration. Chip contents, stored settings
// and running sequences last from one Send to the next, so the order of requests within a test
// matters.
class SimFirmware : public ::testing::Test {
  protected:
    // Replaces the whole simulator, so whatever earlier requests had programmed, locked or
    // downloaded is gone. A test with its own configuration calls this before it sends anything.
    void Start(FirmwareConfig config = {}) { fw_ = std::make_unique<Firmware>(config); }
    void SetUp() override { Start(); }

    // Passes the packet on as it is, without sealing or checking it, so that broken requests reach
    // the firmware too. The length has to fit 16 bits; the longest request here, a Si4010 block,
    // takes 8 + 16 + 5120 + 2 = 5146 bytes.
    Answer Send(const Bytes& packet) {
        Answer a;
        uint8_t reply[Firmware::kReplyCapacity];
        a.Out = fw_->Handle(packet.data(), static_cast<uint16_t>(packet.size()), reply);
        a.Reply.assign(reply, reply + a.Out.ReplyLength);
        return a;
    }
    // The status of a status reply, checked to be one, with the header echoed.
    uint8_t StatusOf(const Bytes& request) {
        // A status reply is 8 header bytes, one status byte and 2 checksum bytes, 11 in all.
        const Answer a = Send(request);
        EXPECT_EQ(a.Reply.size(), 11u) << "not a status reply";
        // None of the tests expects 0xEE, so the caller's own comparison fails as well, and
        // Reply[8] is not read from a reply that may be shorter.
        if (a.Reply.size() != 11) return 0xEE;
        // The expected packet is built around the status that came back. This checks header and
        // checksum only and leaves the judgement of the status to the caller.
        EXPECT_EQ(a.Reply,
                  StatusReply(request[0], static_cast<uint16_t>(request[1] | request[2] << 8),
                              request[4], request[5], a.Reply[8]));
        return a.Reply[8];
    }
    // Data of a data reply after checking its header and checksum byte for byte.
    Bytes DataOf(const Bytes& request, size_t expectedLength) {
        // A reply of the wrong size gives a failure and an empty result. Callers that go on to
        // index or slice the data therefore assert its size first.
        const Answer a = Send(request);
        Bytes data;
        if (a.Reply.size() != expectedLength + 10) {
            ADD_FAILURE() << "reply of " << a.Reply.size() << " bytes, status "
                          << (a.Reply.size() > 8 ? a.Reply[8] : 0) << " " << a.Out.Why.Reason;
            return data;
        }
        data.assign(a.Reply.begin() + 8, a.Reply.end() - 2);
        EXPECT_EQ(a.Reply, Packet(request[0], static_cast<uint16_t>(request[1] | request[2] << 8),
                                  request[4], request[5], data));
        return data;
    }
    // Block numbers count kilobytes, so k goes up in fours and block 4 starts at image offset
    // 4096. The image must reach the end of the last 4 KB block. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    void ProgramAll(const Job& j, const Bytes& image) {
        for (uint16_t k = 0; k < j.FlashSizeKB; k = static_cast<uint16_t>(k + 4)) {
            Bytes block(image.begin() + k * 1024, image.begin() + k * 1024 + 4096);
            ASSERT_EQ(StatusOf(ProgramBlock(k, j, block)), 0) << "block " << k;
        }
    }

    std::unique_ptr<Firmware> fw_;
};

// --- Identify ---------------------------------------------------------------------------

struct IdentityCase {
    // Becomes part of the test's name through CaseName, so it must be unique within the suite and
    // made of letters, digits or underscores.
    const char* Name;
    const char* Identity;
    // What ProgrammerV4 should make of the text: true from a capital V with 4 or 9 behind it,
    // false for V3.1, for a small v and for no version at all.
    bool V4;
};

class SimIdentify : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SimIdentify, ReplyCarriesTheTextFromOffset27) {
    const IdentityCase c = GetParam();
    FirmwareConfig config;
    config.Identity = c.Identity;
    Firmware fw(config);
    EXPECT_EQ(fw.ProgrammerV4(), c.V4);

    // The identify request is these three bare bytes, with neither the 8-byte header nor the
    // checksum that Packet adds.
    const uint8_t request[] = {0xA3, 0xA5, 0x35};
    uint8_t reply[Firmware::kReplyCapacity];
    const sim::Outcome out = fw.Handle(request, 3, reply);

    const std::string text = c.Identity;
    // 27 bytes up to the text, then the text, a NUL and the checksum. "Kelvor840GPX V4.0" has 17
    // characters, which makes 47 bytes, with 17 in byte 3 and 47 - 10 = 37 in the length field.
    // The empty text still gives 30 bytes.
    Bytes expected(27 + text.size() + 1 + 2, 0);
    expected[0] = 0xA3;
    expected[1] = 0xA5;
    expected[2] = 0x35;
    expected[3] = static_cast<uint8_t>(text.size());
    Put16(expected, 6, static_cast<uint16_t>(expected.size() - 10));
    std::memcpy(expected.data() + 27, text.data(), text.size());
    Reseal(expected);
    EXPECT_EQ(Bytes(reply, reply + out.ReplyLength), expected);
    EXPECT_EQ(out.Kind, sim::RequestKind::Identify);
    // Identifying is not counted as a request, so the first request after it is still number 1.
    // Faults chosen by number rely on this.
    EXPECT_EQ(out.Number, 0u);
    EXPECT_EQ(fw.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Identities, SimIdentify,
                         ::testing::Values(IdentityCase{"Default", "Kelvor840GPX V4.0", true},
                                           IdentityCase{"Version3", "Kelvor840GPX V3.1", false},
                                           IdentityCase{"NoVersion", "Kelvor840GPX", false},
                                           IdentityCase{"LowerCaseV", "Kelvor840GPX v7", false},
                                           IdentityCase{"Version9", "Kelvor840GPX V9.2 build 7",
                                                        true},
                                           IdentityCase{"Empty", "", false}),
                         CaseName());

TEST_F(SimFirmware, SilentProgrammerNeverAnswersTheIdentifyRequest) {
    FirmwareConfig config;
    config.Silent = true;
    Start(config);
    const Answer a = Send(Bytes{0xA3, 0xA5, 0x35});
    EXPECT_TRUE(a.Reply.empty());
    // Other requests are still answered.
    EXPECT_EQ(StatusOf(Control(5, Job{})), 0);
}

// --- Refused requests -----------------------------------------------------------------

struct Refusal {
    const char* Name;
    // Makes the request when the case runs. Most of them are valid requests with a single thing
    // wrong, so that the status can be traced to that one rule.
    std::function<Bytes()> Build;
    uint8_t Status;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SimRefusal : public SimFirmware, public ::testing::WithParamInterface<Refusal> {};

// Each case meets a fresh simulator. The header is echoed even when the checksum or a header field
// is what was wrong.
TEST_P(SimRefusal, AnsweredWithTheStatusAndTheHeaderEchoed) {
    const Refusal& c = GetParam();
    const Bytes request = c.Build();
    const Answer a = Send(request);
    ASSERT_EQ(a.Reply.size(), 11u);
    EXPECT_EQ(a.Reply, StatusReply(request[0], static_cast<uint16_t>(request[1] | request[2] << 8),
                                   request[4], request[5], c.Status));
    EXPECT_FALSE(a.Out.Accepted);
    // A refused request still takes a number, although it is not accepted.
    EXPECT_EQ(a.Out.Number, 1u);
    EXPECT_NE(a.Out.Why.Reason[0], '\0');
}

// Changes the job before the packet is built, so header, CommonBlock and the fields derived from
// the job agree with each other. FamilyCode 17 thus stands in both places and gives 54, while
// changing only the copy at offset 12 gives 42.
Bytes WithCommon(uint16_t sub, const std::function<void(Job&)>& change) {
    Job j;
    change(j);
    return Control(sub, j);
}
// Changes one byte of a finished packet and renews the checksum; without that the answer would be
// 35 for the checksum and the field would go untested. Offsets below 8 lie in the header, and 8 +
// n is byte n of the CommonBlock.
Bytes Changed(Bytes p, size_t at, uint8_t value) {
    p[at] = value;
    Reseal(p);
    return p;
}

// In this table 35 answers a bad checksum, 42 a field that breaks a rule, 37 a command or function
// that is unknown or not offered for the family, 54 an unsupported family, 85 a block beyond the
// flash and 224 a block out of sequence.
const Refusal kRefusals[] = {
    {"WrongChecksum",
     [] {
         // The packet is 8 + 64 + 2 = 74 bytes long, so byte 73 is the high byte of the checksum.
         // It is deliberately not resealed.
         Bytes p = Control(3, Job{});
         p[73] ^= 0x40;
         return p;
     },
     35},
    {"PayloadLengthField", [] { return Changed(Control(3, Job{}), 6, 63); }, 42},
    {"HeaderMark", [] { return Changed(Control(3, Job{}), 3, 0x31); }, 42},
    {"UnknownCommand", [] { return Packet(0x77, 0, 16, 0, CommonBlock(Job{})); }, 37},
    {"UnknownSubFunction", [] { return Control(0x44, Job{}); }, 37},
    {"ControlWithoutCommonBlock", [] { return Packet(0x93, 3, 16, 0, Bytes(10, 0)); }, 42},
    {"UnsupportedFamily", [] { return WithCommon(3, [](Job& j) { j.FamilyCode = 17; }); }, 54},
    {"CommonFamilyDiffers", [] { return Changed(Control(3, Job{}), 12, 21); }, 42},
    {"CommonChipDiffers", [] { return Changed(Control(3, Job{}), 13, 1); }, 42},
    {"CommonMark", [] { return Changed(Control(3, Job{}), 11, 0); }, 42},
    {"RandomByteFF", [] { return WithCommon(3, [](Job& j) { j.RandomByte = 0xFF; }); }, 42},
    {"RandomWordFFFF", [] { return WithCommon(3, [](Job& j) { j.RandomWord = 0xFFFF; }); }, 42},
    {"FlashSizeZero", [] { return WithCommon(3, [](Job& j) { j.FlashSizeKB = 0; }); }, 42},
    {"FlashBytesDisagree", [] { return Changed(Control(3, Job{}), 8 + 18, 0x01); }, 42},
    {"FlashByte16", [] { return Changed(Control(3, Job{}), 8 + 16, 0x01); }, 42},
    {"AutoDetectMarker", [] { return WithCommon(3, [](Job& j) { j.AutoDetect = 1; }); }, 42},
    {"InterfaceOneBit", [] { return WithCommon(3, [](Job& j) { j.InterfaceFlags = 0x11; }); }, 42},
    {"TargetFlagsBit3", [] { return WithCommon(3, [](Job& j) { j.TargetFlags = 0x0A; }); }, 42},
    {"ReservedByte13", [] { return Changed(Control(3, Job{}), 8 + 13, 1); }, 42},
    {"ReservedByte57", [] { return Changed(Control(3, Job{}), 8 + 57, 1); }, 42},
    {"StableDigit255", [] { return Changed(Control(3, Job{}), 8 + 44, 255); }, 42},
    {"LockCountForTwoByteFamily", [] { return WithCommon(3, [](Job& j) { j.LockByteCount = 1; }); },
     42},
    {"LockBytesDifferForOneByteFamily",
     [] {
         // LockByte1 stays 0xFF, so with a LockByteCount of 1 the two lock bytes contradict each
         // other.
         Job j = Si10xxJob();
         j.LockByte2 = 0x7F;
         return Control(3, j);
     },
     42},
    {"SiM3LockValue",
     [] {
         // The value itself is refused here. The flash cycle further down locks the same family
         // with 0x5A and SiM3Flags 1, which is accepted.
         Job j = SiM3Job();
         j.LockByte1 = 0x12;
         j.LockByte2 = 0x12;
         return Control(3, j);
     },
     42},
    {"SiM3FlagWithoutLock",
     [] {
         // Both lock bytes are still 0xFF, so the flag accompanies no lock value.
         Job j = SiM3Job();
         j.SiM3Flags = 1;
         return Control(3, j);
     },
     42},
    {"VariantFlagsOfFamily71",
     [] {
         // ChipVariantFlags stays 0. The answer is 42, not the 54 given for an unsupported family.
         Job j = Si10xxJob();
         j.FamilyCode = 71;
         return Control(3, j);
     },
     42},
    {"Si4010MarkForOtherFamily", [] { return WithCommon(3, [](Job& j) { j.Si4010Mark = 0xF0; }); },
     42},
    {"TooManyReservedPages", [] { return WithCommon(3, [](Job& j) { j.ReservedPages = 5; }); }, 42},
    {"ReadBlockNotMultipleOfFour", [] { return ReadBlock(2, Job{}); }, 42},
    {"ReadBlockBeyondFlash", [] { return ReadBlock(32, Job{}); }, 85},
    {"ProgramBlockBeyondFlash", [] { return ProgramBlock(32, Job{}, Bytes(4096, 0xFF)); }, 85},
    {"ProgramPayloadShort", [] { return Packet(0x95, 0, 16, 0, CommonBlock(Job{})); }, 42},
    {"EraseForCpt", [] { return Control(3, CptJob()); }, 37},
    {"BlankCheckForCpt", [] { return Control(5, CptJob()); }, 37},
    {"EraseForSi4010", [] { return Control(3, Si4010Job(1)); }, 37},
    {"LockForSi4010", [] { return Control(0x35, Si4010Job(1)); }, 37},
    {"CptReadParameter", [] { return ReadBlock(4, CptJob()); }, 42},
    {"ImageBlockWithoutSettings", [] { return ImageBlock(0, 16, Bytes(4096, 0)); }, 224},
    {"ImageBlockShort", [] { return Packet(0x55, 0, 16, 0, Bytes(4000, 0)); }, 42},
    {"ProgramBlockWithoutBlockZero", [] { return ProgramBlock(4, Job{}, Bytes(4096, 0)); }, 224},
    {"ReadBlockWithoutBlockZero", [] { return ReadBlock(8, Job{}); }, 224},
    {"Si4010BlockBeyondFileCount",
     [] {
         // Block numbers start at 0, so with a file count of 1 only block 0 exists.
         return Si4010Block(1, 1, {10, 0, 0, 0}, Bytes(5120, 0));
     },
     42},
    {"Si4010BlockRepeatsOtherNumber",
     [] {
         // The block number stands twice, in the header parameter and at the start of the payload,
         // which is offset 8. Here the header says 0 and the payload says 1.
         Bytes p = Si4010Block(0, 2, {10, 10, 0, 0}, Bytes(5120, 0));
         p[8] = 1;
         Reseal(p);
         return p;
     },
     42},
    {"Si4010BlankCheckNotZero",
     [] {
         // The 16-byte head ends at offset 24 and 256 zero bytes follow it, so byte 100 lies in
         // the part that has to stay zero.
         Bytes p = Si4010BlankCheck({10, 0, 0, 0});
         p[100] = 1;
         Reseal(p);
         return p;
     },
     42},
};

INSTANTIATE_TEST_SUITE_P(Requests, SimRefusal, ::testing::ValuesIn(kRefusals), CaseName());

// --- A flash chip through its life ------------------------------------------------------

struct FlashCase {
    const char* Name;
    Job J;
    Job Locking;           // the same job with lock values that lock the chip
    uint32_t LockAddress;  // where the lock byte lands, 0 when the family has none
};

// Works on a copy, so the job passed in keeps its own lock values. A lock byte of 0xFF locks
// nothing; bits at 0 do the locking.
Job WithLocks(Job j, uint8_t a, uint8_t b, uint8_t sim3Flags = 0) {
    j.LockByte1 = a;
    j.LockByte2 = b;
    j.SiM3Flags = sim3Flags;
    return j;
}

Job Si1000Job() {
    Job j = Si10xxJob(64);
    j.ReservedPages = 4;
    return j;
}

class SimFlashChip : public SimFirmware, public ::testing::WithParamInterface<FlashCase> {};

// Control function 5 is the blank check, 3 the erase, 0x35 the lock and 0x53 the start of a
// verify. The steps build on one another: the lock needs programmed content to show its effect,
// and the erase at the end has to undo both.
TEST_P(SimFlashChip, ProgramVerifyLockEraseCycle) {
    const FlashCase c = GetParam();
    const Job& j = c.J;
    const Bytes image = Pattern(j.FlashSizeKB * 1024u, 3);

    EXPECT_EQ(StatusOf(Control(5, j)), 0) << "a fresh chip is blank";
    ProgramAll(j, image);
    EXPECT_EQ(StatusOf(Control(5, j)), 21) << "a programmed chip is not blank";

    // Verify: the start brings block 0, the reads go on from block 4.
    Bytes readBack = DataOf(Control(0x53, j), 4096);
    // Later blocks are only given out after block 0, which the verify start has already delivered.
    // Asking for block 8 on a fresh simulator is answered with 224.
    for (uint16_t k = 4; k < j.FlashSizeKB; k = static_cast<uint16_t>(k + 4)) {
        const Bytes block = DataOf(ReadBlock(k, j), 4096);
        readBack.insert(readBack.end(), block.begin(), block.end());
    }
    // Blocks come as full 4096 bytes, so a flash that is no multiple of 4 KB would leave a tail to
    // cut off. For the 32 and 64 KB jobs used here nothing is removed.
    readBack.resize(image.size());
    EXPECT_EQ(readBack, image);

    // The lock values of the job lock the chip.
    EXPECT_EQ(StatusOf(Control(0x35, c.Locking)), 0);
    // These requests carry j, whose own lock bytes are 0xFF, so the refusals come from what the
    // chip now holds and not from the request.
    EXPECT_EQ(StatusOf(ReadBlock(0, j)), 19);
    EXPECT_EQ(StatusOf(Control(0x53, j)), 19);
    EXPECT_EQ(StatusOf(Control(5, j)), 19);
    EXPECT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0xFF))), 16);
    if (c.LockAddress != 0) {
        uint8_t lock = 0;
        // Reads the chip model directly, past the lock that has just refused the same read by
        // request.
        fw_->Chip(sim::ClassOfFamily(j.FamilyCode)).Read(c.LockAddress, &lock, 1);
        // Programming can only clear bits, so the lock byte is combined with the image byte
        // already there. At 0x7DFF the pattern holds 0xFC, and 0xFC & 0x7F leaves 0x7C.
        EXPECT_EQ(lock, image[c.LockAddress] & c.Locking.LockByte1);
    }

    // An erase clears everything, locks included.
    EXPECT_EQ(StatusOf(Control(3, j)), 0);
    EXPECT_EQ(StatusOf(Control(5, j)), 0);
    EXPECT_EQ(DataOf(ReadBlock(0, j), 4096), Bytes(4096, 0xFF));
}

// The lock addresses lie just below the reserved pages, counted as 256 bytes each: 0x8000 - 2 *
// 256 - 1 = 0x7DFF for the 32 KB job and 0x10000 - 4 * 256 - 1 = 0xFBFF for the 64 KB one. The 0
// of the SiM3 case skips the check of the lock byte.
INSTANTIATE_TEST_SUITE_P(
    Families, SimFlashChip,
    ::testing::Values(FlashCase{"C8051F000", Job{}, WithLocks(Job{}, 0x7F, 0xFF), 0x7DFF},
                      FlashCase{"Si1000", Si1000Job(), WithLocks(Si1000Job(), 0x3F, 0x3F), 0xFBFF},
                      FlashCase{"SiM3L134", SiM3Job(32), WithLocks(SiM3Job(32), 0x5A, 0xFF, 1), 0}),
    CaseName());

// Locking with 0xFF in both bytes clears no bit: the request succeeds and the chip stays readable.
TEST_F(SimFirmware, LockValuesOfAllOnesLeaveTheChipOpen) {
    const Job j = Si10xxJob(8);
    ASSERT_EQ(StatusOf(Control(0x35, j)), 0);
    EXPECT_EQ(DataOf(ReadBlock(0, j), 4096), Bytes(4096, 0xFF));
}

// Only LockByte2 has cleared bits, so reading goes on while programming is refused with 16.
TEST_F(SimFirmware, WriteEraseLockAloneRefusesProgrammingOnly) {
    const Job j = WithLocks(Job{}, 0xFF, 0x00);
    ASSERT_EQ(StatusOf(Control(0x35, j)), 0);
    EXPECT_EQ(DataOf(ReadBlock(0, Job{}), 4096), Bytes(4096, 0xFF));
    EXPECT_EQ(StatusOf(ProgramBlock(0, Job{}, Bytes(4096, 0x55))), 16);
    uint8_t lock = 0;
    // One address below the read lock byte at 0x7DFF. The chip was blank, so the byte holds the
    // lock value unmixed.
    fw_->Chip(FamilyClass::Flash8051).Read(0x7DFE, &lock, 1);
    EXPECT_EQ(lock, 0x00) << "the write/erase lock byte sits below the read lock byte";
}

TEST_F(SimFirmware, ProgrammingOverOldContentReportsNotErased) {
    const Job j = Si10xxJob(8);
    ProgramAll(j, Pattern(8192, 1));
    // The same data again programs nothing new and passes.
    ProgramAll(j, Pattern(8192, 1));
    // Byte 0 would have to go from 0x01 to 0x02, which sets a bit that is already cleared. Only an
    // erase can do that, hence status 4.
    EXPECT_EQ(StatusOf(ProgramBlock(0, j, Pattern(4096, 2))), 4);
}

TEST_F(SimFirmware, BytesPastTheEndOfASmallFlashReadErased) {
    FirmwareConfig config;
    // Starts with content in the flash, so that the first 2 KB can be told from the erased filling
    // behind them.
    config.Chip = ChipState::NotBlank;
    Start(config);
    Job j = Si10xxJob(2);
    const Bytes data = DataOf(ReadBlock(0, j), 4096);
    ASSERT_EQ(data.size(), 4096u);
    EXPECT_NE(Bytes(data.begin(), data.begin() + 2048), Bytes(2048, 0xFF));
    EXPECT_EQ(Bytes(data.begin() + 2048, data.end()), Bytes(2048, 0xFF));
    // Programming a block of a 2 KB chip writes its first 2 KB only.
    ASSERT_EQ(StatusOf(Control(3, j)), 0);
    ASSERT_EQ(StatusOf(ProgramBlock(0, j, Pattern(4096, 9))), 0);
    const Bytes after = DataOf(ReadBlock(0, j), 4096);
    // Pattern depends only on index and seed, so 2048 bytes of it equal the first half of the 4096
    // that were sent.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 2048), Pattern(2048, 9));
    EXPECT_EQ(Bytes(after.begin() + 2048, after.end()), Bytes(2048, 0xFF));
}

TEST_F(SimFirmware, ProgramRunMustKeepItsJobAndOrder) {
    const Job j = Si10xxJob(16);
    ASSERT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0x11))), 0);
    EXPECT_EQ(StatusOf(ProgramBlock(8, j, Bytes(4096, 0x11))), 224) << "block 4 skipped";
    // Block 0 opens a new run, so each part of this test begins with it. Sending the same 0x11
    // bytes again clears no new bits and needs no erase.
    ASSERT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0x11))), 0);
    Job other = j;
    other.PowerOnTime = 20;
    EXPECT_EQ(StatusOf(ProgramBlock(4, other, Bytes(4096, 0x11))), 224) << "job changed";
    // Only the random bytes may change from block to block.
    ASSERT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0x11))), 0);
    // RandomByte and RandomWord are left out of the comparison with the job of block 0; a changed
    // PowerOnTime, as above, breaks the run.
    Job reshuffled = j;
    reshuffled.RandomByte = 0x99;
    reshuffled.RandomWord = 0x0102;
    EXPECT_EQ(StatusOf(ProgramBlock(4, reshuffled, Bytes(4096, 0x11))), 0);
}

// --- Chip states ------------------------------------------------------------------------

struct StateCase {
    const char* Name;
    ChipState State;
    uint8_t Blank;    // status of the blank check
    uint8_t Erase;    // status of the erase
    uint8_t Program;  // status of program block 0
    uint8_t Read;     // status of read block 0, 0 for data
};

class SimChipState : public SimFirmware, public ::testing::WithParamInterface<StateCase> {};

// The four requests go to the same chip one after another. The erase comes last, so that it cannot
// hide the state that the other three are meant to meet.
TEST_P(SimChipState, AnswersOfAFreshChip) {
    const StateCase c = GetParam();
    FirmwareConfig config;
    config.Chip = c.State;
    Start(config);
    const Job j = Si10xxJob(8);
    EXPECT_EQ(StatusOf(Control(5, j)), c.Blank);
    const Answer read = Send(ReadBlock(0, j));
    if (c.Read == 0) {
        // 4096 data bytes plus 8 header and 2 checksum bytes.
        EXPECT_EQ(read.Reply.size(), 4106u);
    } else {
        ASSERT_EQ(read.Reply.size(), 11u);
        EXPECT_EQ(read.Reply[8], c.Read);
    }
    // Zeros only clear bits, so this succeeds even on a chip that is not blank; other data could
    // be answered as not erased.
    EXPECT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0x00))), c.Program);
    // A locked chip still accepts the erase, which is its way back to use.
    EXPECT_EQ(StatusOf(Control(3, j)), c.Erase);
    // A download needs no chip.
    EXPECT_EQ(StatusOf(SettingsRequest(Settings{})), 0);
}

INSTANTIATE_TEST_SUITE_P(States, SimChipState,
                         ::testing::Values(StateCase{"Blank", ChipState::Blank, 0, 0, 0, 0},
                                           StateCase{"NotBlank", ChipState::NotBlank, 21, 0, 0, 0},
                                           StateCase{"Locked", ChipState::Locked, 19, 0, 16, 19},
                                           StateCase{"Silent", ChipState::Silent, 2, 2, 2, 2}),
                         CaseName());

// With SocketFamily 16 only the default job, whose family is 16, finds its chip. Other families
// get 54 for a blank check and for a read alike.
TEST_F(SimFirmware, SocketOfAnotherFamilyAnswersChipUnmatched) {
    FirmwareConfig config;
    config.SocketFamily = 16;
    Start(config);
    EXPECT_EQ(StatusOf(Control(5, Job{})), 0);
    EXPECT_EQ(StatusOf(Control(5, Si10xxJob())), 54);
    EXPECT_EQ(StatusOf(ReadBlock(0, SiM3Job())), 54);
}

// --- Download -----------------------------------------------------------------------------

TEST_F(SimFirmware, DownloadStoresSettingsAndImage) {
    Settings s;
    s.J = Si10xxJob(8);
    s.Texts[0] = "Si1011xx";
    EXPECT_EQ(StatusOf(SettingsRequest(s)), 0);
    // An ASSERT, because the next line follows the pointer.
    ASSERT_NE(fw_->HeldSettings(), nullptr);
    EXPECT_STREQ(fw_->HeldSettings()->ChipName, "Si1011xx");
    EXPECT_FALSE(fw_->DownloadComplete());

    const Bytes image = Pattern(8192, 5);
    EXPECT_EQ(StatusOf(ImageBlock(0, 0, Bytes(image.begin(), image.begin() + 4096))), 0);
    EXPECT_FALSE(fw_->DownloadComplete());
    EXPECT_EQ(StatusOf(ImageBlock(4, 0, Bytes(image.begin() + 4096, image.end()))), 0);
    EXPECT_TRUE(fw_->DownloadComplete());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), fw_->StoredImage()));
    // The download is over: one more block is out of sequence.
    EXPECT_EQ(StatusOf(ImageBlock(8, 0, Bytes(4096, 0))), 224);
}

TEST_F(SimFirmware, DownloadRefusesBlocksOutOfOrderOrOfAnotherJob) {
    Settings s;
    s.J = Si10xxJob(16);
    ASSERT_EQ(StatusOf(SettingsRequest(s)), 0);
    EXPECT_EQ(StatusOf(ImageBlock(4, 0, Bytes(4096, 0))), 224);
    ASSERT_EQ(StatusOf(SettingsRequest(s)), 0);
    // The settings were for family 0, but this block names family 16 in its header, which is a
    // wrong field (42) and not a wrong order (224).
    EXPECT_EQ(StatusOf(ImageBlock(0, 16, Bytes(4096, 0))), 42);
    ASSERT_EQ(StatusOf(SettingsRequest(s)), 0);
    // The blank check itself succeeds, yet it ends the download, so even the correct first block
    // is refused after it.
    EXPECT_EQ(StatusOf(Control(5, s.J)), 0);
    EXPECT_EQ(StatusOf(ImageBlock(0, 0, Bytes(4096, 0))), 224) << "another request ended it";
}

TEST_F(SimFirmware, CptDownloadIsSettingsAndOneBlockAtTheConfigurationArea) {
    Settings s;
    s.J = CptJob();
    s.Texts[0] = "CPT112S-A02-GM";
    ASSERT_EQ(StatusOf(SettingsRequest(s)), 0);
    const Bytes block = Pattern(4096, 8);
    // Here 224 is the CPT family code, not the status of the same number. The job's flash is 1 KB,
    // so a single block completes the download.
    EXPECT_EQ(StatusOf(ImageBlock(0, 224, block)), 0);
    EXPECT_TRUE(fw_->DownloadComplete());
    // The block is kept at the job's ConfigAreaStart, 0x1C00, and not at the start of the stored
    // image.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), fw_->StoredImage() + 0x1C00));
}

// --- CPT and Si4010 -----------------------------------------------------------------------

TEST_F(SimFirmware, CptProgramThenReadTheConfigurationArea) {
    const Job j = CptJob();
    const Bytes area = Pattern(1024, 4);
    EXPECT_EQ(StatusOf(CptProgram(j, area)), 0);
    // 1024 bytes are programmed but 512 come back, the size of the area from 0x1C00 to 0x1DFF.
    EXPECT_EQ(DataOf(ReadBlock(0, j), 512), Bytes(area.begin(), area.begin() + 512));
    // The configuration area is rewritten, not only cleared bit by bit.
    const Bytes again = Pattern(1024, 100);
    // No erase comes between, and byte 0 goes from 0x04 to 0x64, which sets bits. On the flash
    // families this would be answered with 4.
    EXPECT_EQ(StatusOf(CptProgram(j, again)), 0);
    EXPECT_EQ(DataOf(ReadBlock(0, j), 512), Bytes(again.begin(), again.begin() + 512));
}

// Each file has a slot of 5120 bytes whatever its length, and the rest of the slot is sent as
// zeros. Burning sets bits, the reverse of flash, so a zero leaves a fresh cell as it was.
TEST_F(SimFirmware, Si4010BurnsOneSlotPerFile) {
    const std::array<uint16_t, 4> sizes{100, 50, 0, 0};
    EXPECT_EQ(StatusOf(Si4010BlankCheck(sizes)), 0);
    Bytes slot0(5120, 0);
    Bytes slot1(5120, 0);
    const Bytes a = Pattern(100, 1);
    const Bytes b = Pattern(50, 2);
    std::copy(a.begin(), a.end(), slot0.begin());
    std::copy(b.begin(), b.end(), slot1.begin());
    EXPECT_EQ(StatusOf(Si4010Block(0, 2, sizes, slot0)), 0);
    EXPECT_EQ(StatusOf(Si4010Block(1, 2, sizes, slot1)), 0);
    EXPECT_EQ(StatusOf(Si4010BlankCheck(sizes)), 136);
    // The Auto sequence's blank check carries a CommonBlock instead.
    EXPECT_EQ(StatusOf(Control(5, Si4010Job(2))), 136);

    const Bytes first = DataOf(ReadBlock(0, Si4010Job(2)), 4096);
    ASSERT_EQ(first.size(), 4096u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 100), a);
    // Reads count in 4 KB blocks and not in slots. Block 4 starts at 4096, so slot 1 begins at
    // index 5120 - 4096 = 1024 and its 50 bytes end before 1074.
    const Bytes nvm = DataOf(ReadBlock(4, Si4010Job(2)), 4096);
    ASSERT_EQ(nvm.size(), 4096u);
    EXPECT_EQ(Bytes(nvm.begin() + 1024, nvm.begin() + 1074), b)
        << "slot 1 starts at 5120, 1024 bytes into block 4";

    // The same files burn again; other data would need a burnt bit cleared.
    EXPECT_EQ(StatusOf(Si4010Block(0, 2, sizes, slot0)), 0);
    // All zeros would have to clear the bits burnt from the first file, which gives 130.
    EXPECT_EQ(StatusOf(Si4010Block(0, 2, sizes, Bytes(5120, 0x00))), 130);
}

TEST_F(SimFirmware, Si4010FileOutsideTheNvmIsABurnError) {
    // One byte more than a slot holds.
    EXPECT_EQ(StatusOf(Si4010Block(0, 5, {5121, 0, 0, 0}, Bytes(5120, 1))), 132);
    ASSERT_EQ(StatusOf(Si4010Block(0, 5, {10, 10, 10, 10}, Bytes(5120, 1))), 0);
    ASSERT_EQ(StatusOf(Si4010Block(1, 5, {10, 10, 10, 10}, Bytes(5120, 1))), 0);
    ASSERT_EQ(StatusOf(Si4010Block(2, 5, {10, 10, 10, 10}, Bytes(5120, 1))), 0);
    ASSERT_EQ(StatusOf(Si4010Block(3, 5, {10, 10, 10, 10}, Bytes(5120, 1))), 0);
    // Four slots end at 4 * 5120 = 20480, where block 4 would begin. Its number is below the file
    // count of 5, so the answer is the burn error 132 and not the 42 for a block beyond the count.
    EXPECT_EQ(StatusOf(Si4010Block(4, 5, {10, 10, 10, 10}, Bytes(5120, 1))), 132);
}

// --- Faults chosen by status ---------------------------------------------------------------

struct InjectionCase {
    const char* Name;
    // The first value is the status to answer with. The request is chosen either by its number,
    // the second value, or by its kind with an optional count within that kind; 0 and Unknown
    // leave a choice open.
    sim::StatusFault Fault;
    uint8_t Expected[4];  // statuses of: blank check, program 0, program 4, read 0 (0xDA: data)
};

class SimInjection : public SimFirmware, public ::testing::WithParamInterface<InjectionCase> {};

// The four requests go out in a fixed order and are numbered from 1, so program block 0 is request
// 2.
TEST_P(SimInjection, StatusReplacesTheAnswerOfTheChosenRequest) {
    const InjectionCase& c = GetParam();
    FirmwareConfig config;
    config.StatusFaults = {c.Fault};
    Start(config);
    const Job j = Si10xxJob(8);
    const Bytes requests[4] = {Control(5, j), ProgramBlock(0, j, Bytes(4096, 0x12)),
                               ProgramBlock(4, j, Bytes(4096, 0x34)), ReadBlock(0, j)};
    for (size_t i = 0; i < 4; ++i) {
        const Answer a = Send(requests[i]);
        if (c.Expected[i] == 0xDA) {
            EXPECT_EQ(a.Reply.size(), 4106u) << "request " << i + 1;
        } else {
            ASSERT_EQ(a.Reply.size(), 11u) << "request " << i + 1;
            EXPECT_EQ(a.Reply[8], c.Expected[i]) << "request " << i + 1;
        }
    }
}

// In ByNumber the failing 64 hits program block 0, so no run is open and block 4 gets 224. With 6
// in the same place the block counts as programmed and block 4 passes with 0. For a read, even the
// success code 6 replaces the data.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimInjection,
    ::testing::Values(
        InjectionCase{
            "NotBlankAtBlankCheck", {21, 0, sim::RequestKind::BlankCheck, 0}, {21, 0, 0, 0xDA}},
        InjectionCase{"FlashErrorAtSecondBlock",
                      {44, 0, sim::RequestKind::ProgramBlock, 2},
                      {0, 0, 44, 0xDA}},
        InjectionCase{"ByNumber", {64, 2, sim::RequestKind::Unknown, 0}, {0, 64, 224, 0xDA}},
        InjectionCase{"SuccessCodeAtRead", {6, 0, sim::RequestKind::ReadBlock, 0}, {0, 0, 0, 6}},
        InjectionCase{
            "SuccessCodeStillPrograms", {6, 2, sim::RequestKind::Unknown, 0}, {0, 6, 0, 0xDA}}),
    CaseName());

TEST_F(SimFirmware, FailingInjectedStatusLeavesTheChipAlone) {
    FirmwareConfig config;
    config.StatusFaults = {{44, 1, sim::RequestKind::Unknown, 0}};
    Start(config);
    const Job j = Si10xxJob(4);
    ASSERT_EQ(StatusOf(ProgramBlock(0, j, Bytes(4096, 0x00))), 44);
    // The refused block was all zeros, so any byte that had been written would show against 0xFF.
    EXPECT_EQ(DataOf(ReadBlock(0, j), 4096), Bytes(4096, 0xFF));
}

// --- Verify by status ----------------------------------------------------------------------

TEST_F(SimFirmware, VerifyByStatusComparesTheLastProgramRun) {
    FirmwareConfig config;
    config.VerifyByStatus = true;
    Start(config);
    const Job j = Si10xxJob(8);
    EXPECT_EQ(StatusOf(Control(0x53, j)), 49) << "nothing programmed yet";
    ProgramAll(j, Pattern(8192, 6));
    EXPECT_EQ(StatusOf(Control(0x53, j)), 6);
    // Reads are data again once the comparison has been answered.
    EXPECT_EQ(DataOf(ReadBlock(0, j), 4096), Pattern(4096, 6));

    // The first read after a completed program run answers the comparison.
    ASSERT_EQ(StatusOf(Control(3, j)), 0);
    ProgramAll(j, Pattern(8192, 6));
    EXPECT_EQ(StatusOf(ReadBlock(0, j)), 6);
    EXPECT_EQ(DataOf(ReadBlock(0, j), 4096), Pattern(4096, 6));
}

TEST_F(SimFirmware, WeakCellShowsInReadsAndInTheComparison) {
    FirmwareConfig config;
    config.VerifyByStatus = true;
    // Address 0x1010 is 4096 + 16, so the cell shows up at index 0x10 of block 4.
    config.WeakCells = {0x1010};
    Start(config);
    const Job j = Si10xxJob(8);
    const Bytes image = Pattern(8192, 6);
    ProgramAll(j, image);
    // Besides failing the comparison, this uses up the status answer, so that the reads below
    // return data.
    EXPECT_EQ(StatusOf(Control(0x53, j)), 49);
    const Bytes block = DataOf(ReadBlock(0, j), 4096);
    ASSERT_EQ(block.size(), 4096u);
    const Bytes next = DataOf(ReadBlock(4, j), 4096);
    ASSERT_EQ(next.size(), 4096u);
    // The lowest bit reads inverted: the image holds 0x76 there and 0x77 comes back. The
    // neighbouring byte is untouched.
    EXPECT_EQ(next[0x10], image[0x1010] ^ 0x01);
    EXPECT_EQ(next[0x11], image[0x1011]);
}

// A broken frame offers no header to echo, so command, parameter, family and chip are all 0 in the
// reply.
TEST_F(SimFirmware, BrokenFrameIsAnsweredWithPacketDataError) {
    uint8_t reply[Firmware::kReplyCapacity];
    const sim::Outcome out = fw_->HandleBrokenFrame("test", reply);
    EXPECT_EQ(Bytes(reply, reply + out.ReplyLength), StatusReply(0, 0, 0, 0, 42));
}

}  // namespace
}  // namespace kelvor::simtest

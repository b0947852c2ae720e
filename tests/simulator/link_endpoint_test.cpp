// The programmer's end of the line: frames in, framed replies out, with the line's faults.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "link/LinkFrame.h"
#include "simulator/LinkEndpoint.h"
#include "simulator/hand_requests.h"

namespace kelvor::simtest {
namespace {

Bytes Frame(const Bytes& packet) {
    return FrameOf(packet);
}

// The packet A3 A5 35 stands between two C0 delimiters, and five FF bytes follow the closing one.
// The packet has neither C0 nor DB in it, so nothing is escaped and the frame can be written out
// by hand, independent of FrameOf.
const Bytes kIdentifyFrame{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Owns the firmware, the log and the endpoint that is wired to both. Tests push raw line bytes in
// with Feed and compare what TakeOutput returns, while Log shows the same traffic as text. The
// endpoint works on the fixture's own firmware object, so a test can also ask firmware_ directly
// what was run.
class SimEndpoint : public ::testing::Test {
  protected:
    // SetUp has already called this once, so a test that wants faults or another chip state calls
    // it again and everything from the first call has to be released here. The endpoint goes first
    // because it was handed the firmware and the log without owning them.
    void Start(sim::LineFaults faults = {}, sim::FirmwareConfig config = {}) {
        endpoint_.reset();
        firmware_ = std::make_unique<sim::Firmware>(config);
        log_.reset();
        // The log is gone by now, so nothing writes to the stream any more. The text buffer of
        // open_memstream belongs to the caller and may be freed only after fclose, which still
        // updates it.
        if (stream_ != nullptr) std::fclose(stream_);
        std::free(logText_);
        logText_ = nullptr;
        stream_ = open_memstream(&logText_, &logSize_);
        log_ = std::make_unique<sim::RequestLog>();
        log_->Attach(stream_);
        endpoint_ = std::make_unique<sim::LinkEndpoint>(*firmware_, faults, log_.get(), nullptr);
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        endpoint_.reset();
        log_.reset();
        if (stream_ != nullptr) std::fclose(stream_);
        std::free(logText_);
    }

    void Feed(const Bytes& bytes) { endpoint_->Receive(bytes.data(), bytes.size()); }
    // Copies the pending output before consuming it, and consumes exactly what was copied. Each
    // call therefore returns only the replies produced since the previous one; feeding twice
    // without a call in between yields both replies joined in order.
    Bytes TakeOutput() {
        Bytes out(endpoint_->Output(), endpoint_->Output() + endpoint_->OutputSize());
        endpoint_->ConsumeOutput(out.size());
        return out;
    }
    std::string Log() {
        // open_memstream brings logText_ and logSize_ up to date only on a flush or close, and the
        // buffer may move as it grows. Without the flush the pointer and size could be stale.
        std::fflush(stream_);
        return std::string(logText_, logSize_);
    }

    std::unique_ptr<sim::Firmware> firmware_;
    std::unique_ptr<sim::RequestLog> log_;
    std::unique_ptr<sim::LinkEndpoint> endpoint_;
    std::FILE* stream_ = nullptr;
    char* logText_ = nullptr;
    size_t logSize_ = 0;
};

TEST_F(SimEndpoint, IdentifyFrameIsAnsweredWithTheFramedIdentity) {
    Feed(kIdentifyFrame);
    EXPECT_EQ(TakeOutput(), Frame(IdentityReply("Kelvor840GPX V4.0")));
    // The log holds the unframed packet: no delimiters and no trailer.
    EXPECT_EQ(Log(), "A3 A5 35\n");
}

struct SplitCase {
    const char* Name;
    size_t Cut;  // the frame is delivered in two pieces, cut here
};

class SimEndpointSplit : public SimEndpoint, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SimEndpointSplit, FrameIsAnsweredOnlyWhenComplete) {
    const Bytes request = Control(3, Job{});
    const Bytes frame = Frame(request);
    // The clamp keeps the iterators inside the frame should a cut ever exceed its length; the
    // second piece would then be empty.
    const size_t cut = std::min(GetParam().Cut, frame.size());
    Feed(Bytes(frame.begin(), frame.begin() + static_cast<long>(cut)));
    // The closing delimiter has index request.size() + 1, so a first piece shorter than
    // request.size() + 2 cannot contain it. With the 74-byte control packet the limit is 76: a cut
    // at 75 must still be silent, while one at 78 lies in the trailer, where the reply may already
    // be waiting.
    if (cut < request.size() + 2) {
        EXPECT_EQ(endpoint_->OutputSize(), 0u);
    }
    Feed(Bytes(frame.begin() + static_cast<long>(cut), frame.end()));
    EXPECT_EQ(TakeOutput(), Frame(StatusReply(0x93, 3, 16, 0, 0)));
}

INSTANTIATE_TEST_SUITE_P(Cuts, SimEndpointSplit,
                         ::testing::Values(SplitCase{"AfterOpening", 1},
                                           SplitCase{"InTheMiddle", 40},
                                           SplitCase{"BeforeClosing", 75},
                                           SplitCase{"InTheTrailer", 78}),
                         CaseName());

TEST_F(SimEndpoint, EscapedBytesAreDecodedAndRepliesEscaped) {
    // A program block full of C0 and DB bytes: both escapes in and out.
    Job j = Si10xxJob(4);
    Bytes data(4096);
    // C0 is the delimiter and DB opens an escape, so no byte of this data may cross the line as it
    // is. Alternating them puts escapes back to back over the whole block.
    for (size_t i = 0; i < data.size(); ++i) data[i] = i % 2 == 0 ? 0xC0 : 0xDB;
    Feed(Frame(ProgramBlock(0, j, data)));
    ASSERT_EQ(TakeOutput(), Frame(StatusReply(0x95, 0, 0, 0, 0)));
    // Reads back what the program request stored, so the comparison covers decoding on the way in
    // and escaping on the way out. That is why the step before is an ASSERT.
    Feed(Frame(ReadBlock(0, j)));
    EXPECT_EQ(TakeOutput(), Frame(Packet(0x9B, 0, 0, 0, data)));
}

TEST_F(SimEndpoint, SeveralFramesInOneChunkAreAllAnswered) {
    Bytes chunk{0x00, 0x55};  // noise before the first delimiter
    for (const Bytes& f : {kIdentifyFrame, Frame(Control(5, Job{})), Frame(Control(3, Job{}))}) {
        chunk.insert(chunk.end(), f.begin(), f.end());
    }
    Feed(chunk);
    Bytes expected = Frame(IdentityReply("Kelvor840GPX V4.0"));
    for (const Bytes& f :
         {Frame(StatusReply(0x93, 5, 16, 0, 0)), Frame(StatusReply(0x93, 3, 16, 0, 0))}) {
        expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_EQ(TakeOutput(), expected);
    // The two noise bytes ahead of the first delimiter do not count as a frame.
    EXPECT_EQ(endpoint_->FramesHandled(), 3u);
}

TEST_F(SimEndpoint, BadEscapeIsAnsweredAndTheNextFrameStillUnderstood) {
    Bytes broken = Frame(Control(5, Job{}));
    // Frame bytes 10 and 11 lie inside the packet, so both delimiters survive and only the escape
    // DB 41 is invalid. The error reply carries status 42 with its other fields zero, and the
    // frame behind it must be answered normally.
    broken[10] = 0xDB;
    broken[11] = 0x41;
    Bytes chunk = broken;
    const Bytes good = Frame(Control(3, Job{}));
    chunk.insert(chunk.end(), good.begin(), good.end());
    Feed(chunk);
    Bytes expected = Frame(StatusReply(0, 0, 0, 0, 42));
    const Bytes second = Frame(StatusReply(0x93, 3, 16, 0, 0));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(TakeOutput(), expected);
    EXPECT_NE(Log().find("# undecodable frame"), std::string::npos);
}

// A sender killed mid-frame leaves an opening delimiter without its close; the frames that
// follow pair their delimiters the wrong way round until the trailer between two of them is
// seen for what it is. From the second frame on, each is answered again.
TEST_F(SimEndpoint, FramesAfterACutOffFrameAreAnsweredAgain) {
    const Bytes cut = Frame(ProgramBlock(0, Job{}, Bytes(4096, 0x5A)));
    // The first 300 bytes hold the opening delimiter and part of the data, but no closing
    // delimiter.
    Feed(Bytes(cut.begin(), cut.begin() + 300));
    Feed(kIdentifyFrame);  // pairs up with the cut-off frame: at best an error reply
    (void)TakeOutput();
    // Output is taken after every frame, so a reply that arrives one frame late fails here, as
    // does an endpoint that recovers once and then loses step again.
    for (int i = 0; i < 3; ++i) {
        Feed(kIdentifyFrame);
        EXPECT_EQ(TakeOutput(), Frame(IdentityReply("Kelvor840GPX V4.0"))) << i;
    }
}

TEST_F(SimEndpoint, ShortFrameThatIsNoRequestGetsNoReply) {
    Feed(Bytes{0xC0, 0x01, 0x02, 0xC0});
    EXPECT_EQ(endpoint_->OutputSize(), 0u);
    EXPECT_NE(Log().find("01 02\n# frame of 2 bytes is no request"), std::string::npos);
}

TEST_F(SimEndpoint, NoiseThatFillsTheBufferIsDropped) {
    // One hundred bytes more than the receive buffer holds. If the opening delimiter outlived the
    // overflow, the first C0 of the identify frame would close it and the request would be lost.
    // The exact comparison below also shows that the dropped noise earns no reply of its own.
    Bytes noise(sim::LinkEndpoint::kRxCapacity + 100, 0x11);
    noise[0] = 0xC0;  // an opening delimiter that never closes
    Feed(noise);
    Feed(kIdentifyFrame);
    EXPECT_EQ(TakeOutput(), Frame(IdentityReply("Kelvor840GPX V4.0")));
}

TEST_F(SimEndpoint, RefusedRequestIsLoggedWithItsStatus) {
    Bytes bad = Control(3, Job{});
    // Byte 73 is the last of the packet and part of its checksum. It is changed before framing, so
    // the frame itself decodes and the refusal is the firmware's status 35, not a framing error.
    bad[73] ^= 0x01;
    Feed(Frame(bad));
    EXPECT_EQ(TakeOutput(), Frame(StatusReply(0x93, 3, 16, 0, 35)));
    const std::string log = Log();
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bad[73]);
    // Eight bytes at three characters each, two hex digits and a space, make the 24 characters
    // compared.
    EXPECT_EQ(log.substr(0, 24), "93 03 00 13 10 00 40 00 ");
    EXPECT_NE(log.find(std::string(" ") + hex + "\n# request 1 (erase) refused with status 35: "),
              std::string::npos)
        << log;
}

TEST_F(SimEndpoint, ChipAnswerIsNotedApartFromRefusals) {
    sim::FirmwareConfig config;
    config.Chip = sim::ChipState::NotBlank;
    Start({}, config);
    const Job j = Si10xxJob(4);
    // Zeros can be programmed over anything; the pattern then needs bits set again.
    Feed(Frame(ProgramBlock(0, j, Bytes(4096, 0x00))));
    Feed(Frame(ProgramBlock(0, j, Pattern(4096, 0x80))));
    // Both requests were fed before any output was taken, so the two replies are expected as one
    // run of bytes, in request order.
    EXPECT_EQ(TakeOutput(), [] {
        Bytes both = Frame(StatusReply(0x95, 0, 0, 0, 0));
        const Bytes second = Frame(StatusReply(0x95, 0, 0, 0, 4));
        both.insert(both.end(), second.begin(), second.end());
        return both;
    }());
    const std::string log = Log();
    EXPECT_NE(log.find("\n# request 2 (program) answered with status 4: "), std::string::npos)
        << log.substr(log.size() - 200);
    EXPECT_EQ(log.find("refused"), std::string::npos);
}

// --- Faults of the line ---------------------------------------------------------------

enum class Seen : uint8_t { Normal, WrongChecksum, BrokenFrame, Nothing, HangUp };

struct FaultCase {
    const char* Name;
    sim::LineFaults Faults;
    Seen Expected[3];  // what the application sees for requests 1, 2 and 3
};

// What a receiver of the line makes of the output of one request.
Seen Classify(const Bytes& out, const Bytes& expectedPacket, bool hungUp) {
    // The order of these tests matters. A hung-up endpoint has no output either, so checking for
    // empty output first would report Nothing instead of HangUp.
    if (hungUp) return Seen::HangUp;
    if (out.empty()) return Seen::Nothing;
    // The decoder takes a mutable buffer and count, hence the copy. The count is 16 bits wide, so
    // the output of one request must stay below 65536 bytes.
    Bytes rx = out;
    uint16_t count = static_cast<uint16_t>(rx.size());
    uint8_t packet[8192];
    uint16_t length = 0;
    if (link::DecodeLinkFrame(rx.data(), &count, packet, sizeof packet, &length) != 0) {
        return Seen::BrokenFrame;
    }
    const Bytes decoded(packet, packet + length);
    if (decoded == expectedPacket) return Seen::Normal;
    // Reached only when the frame decoded but its packet differs from the expected one. Status 35
    // singles out a checksum fault; any other difference, such as a valid reply to a different
    // request, counts as BrokenFrame.
    if (link::CheckReplyPacket(packet, length) == 35) return Seen::WrongChecksum;
    return Seen::BrokenFrame;
}

class SimLineFault : public SimEndpoint, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimLineFault, ChosenRequestsSeeTheirFault) {
    const FaultCase& c = GetParam();
    Start(c.Faults);
    Feed(kIdentifyFrame);  // identify requests are not counted
    ASSERT_EQ(TakeOutput(), Frame(IdentityReply("Kelvor840GPX V4.0")));
    // Neighbouring requests differ in their sub-command, so a reply repeated from the request
    // before does not pass as Normal.
    const uint16_t subs[3] = {5, 3, 5};
    for (size_t i = 0; i < 3; ++i) {
        Feed(Frame(Control(subs[i], Job{})));
        const Seen seen =
            Classify(TakeOutput(), StatusReply(0x93, subs[i], 16, 0, 0), endpoint_->HangUp());
        EXPECT_EQ(static_cast<int>(seen), static_cast<int>(c.Expected[i])) << "request " << i + 1;
    }
}

// Each list holds request numbers counted from 1. A hangUp of -1 means the line never hangs up,
// because 0 already means hanging up at the first request.
sim::LineFaults Faults(std::vector<uint32_t> checksum, std::vector<uint32_t> frame,
                       std::vector<uint32_t> none, int64_t hangUp) {
    sim::LineFaults f;
    f.BadChecksumAt = std::move(checksum);
    f.BadFrameAt = std::move(frame);
    f.NoReplyAt = std::move(none);
    f.HangUpAfter = hangUp;
    return f;
}

// A hang-up count of 2 lets requests 1 and 2 through and drops the line at the third. With 0 all
// three report HangUp, which also shows that the state persists once it is set.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimLineFault,
    ::testing::Values(
        FaultCase{"None", Faults({}, {}, {}, -1), {Seen::Normal, Seen::Normal, Seen::Normal}},
        FaultCase{"BadChecksum",
                  Faults({2}, {}, {}, -1),
                  {Seen::Normal, Seen::WrongChecksum, Seen::Normal}},
        FaultCase{"BadFrame",
                  Faults({}, {1, 3}, {}, -1),
                  {Seen::BrokenFrame, Seen::Normal, Seen::BrokenFrame}},
        FaultCase{"NoReply", Faults({}, {}, {3}, -1), {Seen::Normal, Seen::Normal, Seen::Nothing}},
        FaultCase{
            "HangUpAfterTwo", Faults({}, {}, {}, 2), {Seen::Normal, Seen::Normal, Seen::HangUp}},
        FaultCase{
            "HangUpAtFirst", Faults({}, {}, {}, 0), {Seen::HangUp, Seen::HangUp, Seen::HangUp}}),
    CaseName());

TEST_F(SimEndpoint, HangUpStopsHandlingFurtherFrames) {
    Start(Faults({}, {}, {}, 1));
    Feed(Frame(Control(5, Job{})));
    ASSERT_EQ(TakeOutput(), Frame(StatusReply(0x93, 5, 16, 0, 0)));
    Bytes two = Frame(Control(3, Job{}));
    const Bytes three = Frame(Control(5, Job{}));
    two.insert(two.end(), three.begin(), three.end());
    // Both frames arrive in one call, so the endpoint has to stop in the middle of a chunk: the
    // second must not be handled just because it is already buffered.
    Feed(two);
    EXPECT_TRUE(endpoint_->HangUp());
    EXPECT_EQ(endpoint_->OutputSize(), 0u);
    EXPECT_EQ(firmware_->RequestCount(), 1u) << "the request that met the hang-up is not run";
}

}  // namespace
}  // namespace kelvor::simtest

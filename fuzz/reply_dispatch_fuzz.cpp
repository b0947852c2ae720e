// The reply dispatcher fed arbitrary replies in every operation state, held to truthful
// reporting.
//
// The first bytes set the scene: the chip (from the catalog), how the operation starts (one
// of the commands, or the channel's operation fields set directly), the image's fill, the
// verify box's answer and whether the lock byte follows a verify. The rest is what arrives
// on the line, either as a raw byte stream in receive events of a chosen size, or as a list
// of events: well-formed status and data replies (which the fuzzer could hardly checksum by
// itself) that answer the request outstanding as the programmer does, replies with a flaw
// (a wrong checksum, another command byte, the header of the request before), raw bytes
// (repeated at will), timer ticks, a hang-up, Find Device with an identify reply, and
// commands given in the middle of a run.
//
// After every event the channel's counts must lie inside its buffers and the gauge inside its
// range, and every request written must be a well-formed packet in a well-formed frame. Only
// a read may change the image.
//
// Truthful reporting: a success line, a full blue gauge on a finished channel and every rise
// of the chip counter are claims, and each must be borne out by the requests written and the
// replies that came back on the line, read here independently of the dispatcher (the rules
// per operation are in fuzz/README.md). A reply can only answer a request written before it
// arrived, the replies of one operation answer its requests in order, and a reply answers
// one request only. Whether the dispatcher takes a reply on an idle channel, or one whose
// command byte answers another request, does not enter the rule: a claim is wrong when the
// line cannot bear it out, whatever the dispatcher did with the replies.
//
// The world is built once; every run resets what a run changes, so that a run does not
// depend on the runs before it. With KELVOR_FUZZ_DIGEST set in the environment each run
// prints a digest of everything it observed, for scripts/fuzz.sh to compare an input's run
// alone with its run after other inputs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editions/OperationTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/NbfFile.h"
#include "job/OptionView.h"
#include "link/ChannelLink.h"
#include "link/GaugeModel.h"
#include "link/Identify.h"
#include "link/LinkFrame.h"
#include "link/Requests.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "operations/ChannelStatus.h"
#include "operations/Commands.h"
#include "operations/OperationTimer.h"
#include "operations/ReplyHandlers.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

// The checks below are not part of what is fuzzed: their branches would only steer the
// fuzzer towards variety in the checker.
// (Not inlined into fuzzed code, which would instrument them again; the small helpers that
// only checkers call may be inlined.)
#define KELVOR_CHECKER __attribute__((no_sanitize("coverage"), noinline))
#define KELVOR_QUIET __attribute__((no_sanitize("coverage")))

namespace {

using namespace kelvor;

#ifdef KELVOR_FUZZ_EDITION_ZH
constexpr bool kVerdictByProgrammer = true;  // this edition takes the programmer's verify verdict
#else
constexpr bool kVerdictByProgrammer = false;
#endif

constexpr size_t kSceneBytes = 12;
constexpr size_t kMaxReceiveEvent = 2048;  // the serial component's largest receive event
constexpr size_t kMaxReplyPayload = link::kPacketBufferSize - 10;
constexpr uint8_t kOperations[] = {ops::kOpDownload, ops::kOpErase,        ops::kOpBlankCheck,
                                   ops::kOpProgram,  ops::kOpVerify,       ops::kOpRead,
                                   ops::kOpChipInfo, ops::kOpChipChecksum, ops::kOpWriteLock};

// Work one input may ask for, in bytes handled (a receive event costs the bytes the receive
// buffer then holds, a request its length, a tick a little): enough for an Auto run of the
// largest chip (256 KB: about 1.35 MB), little enough that no input runs long.
constexpr size_t kWorkBudget = size_t{3} << 19;
constexpr size_t kTickCost = 16;
constexpr size_t kMaxRequests = 1024;
constexpr size_t kMaxReplies = 8192;
constexpr size_t kDataArenaSize = size_t{1} << 20;

[[noreturn]] KELVOR_CHECKER void Fail(const char* what) {
    std::fprintf(stderr, "reply_dispatch_fuzz: %s\n", what);
    std::abort();
}

KELVOR_QUIET inline void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

void NoWait(uint32_t) {}

KELVOR_QUIET inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The packet checksum as the link defines it: one shift per byte, feedback 0x4A12.
KELVOR_QUIET inline uint16_t Checksum(const uint8_t* p, size_t n) {
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t feedback = (c & 1u) != 0 ? 0x4A12 : 0;
        c = static_cast<uint16_t>((c >> 1) ^ p[i] ^ feedback);
    }
    return c;
}

KELVOR_QUIET inline uint64_t Mix(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// ---- What the line carried, read independently of the dispatcher --------------------------

struct Request {
    uint32_t at;  // position in the channel's history
    uint8_t command;
    uint16_t parameter;
    bool identify;
};

struct Reply {
    uint32_t at;
    uint16_t length;  // decoded bytes; 0 for a piece that is no packet
    bool checksumRight;
    uint16_t payload;     // the payload length field
    int16_t status;       // byte 8 of a reply whose payload length is 1, -1 when there is none
    uint32_t dataLength;  // data bytes from offset 8, as the handlers count them
    uint32_t dataOffset;  // into the arena, when kept
};

// A fully decided request kind, for the chains below.
enum class Kind : uint8_t { Settings, Image, Control, Program, Read, Identify, Other };

KELVOR_CHECKER Kind KindOf(const Request& r) {
    if (r.identify) return Kind::Identify;
    switch (r.command) {
        case link::kCmdSettings:
            return Kind::Settings;
        case link::kCmdImageBlock:
            return Kind::Image;
        case link::kCmdControl:
            return Kind::Control;
        case link::kCmdProgramBlock:
            return Kind::Program;
        case link::kCmdReadBlock:
            return Kind::Read;
        default:
            return Kind::Other;
    }
}

// What a reply must be to bear out one step.
enum class Needs : uint8_t {
    Ack,          // a success status, or no status byte at all (read as 0)
    NotBlank,     // status 21, 19 or 69: the Auto run goes on to erase
    ReadData,     // status 0 and 4,096 data bytes
    CptReadData,  // status 0 and 512 data bytes
    VerifyBlock,  // 4,096 data bytes equal to the image's block (checksum not looked at)
    CptVerify,    // 512 data bytes equal to the image's CPT area
    Verdict,      // the programmer's own verdict: status 6 in a status reply
    VerifyOrVerdict,
};

struct Step {
    uint32_t request;  // index into the request history
    Needs needs;
    uint16_t block;  // KB index of a verify block
};

enum class Claim : uint8_t { Download, Erase, Blank, Program, Verify, Read, Lock, Counter, None };

class Line {
  public:
    KELVOR_CHECKER void Reset() {
        requestCount = replyCount = 0;
        clock = 0;
        lost = false;
        arenaUsed = 0;
        open = false;
        escape = false;
        overflow = false;
        pieceLength = 0;
    }

    // Logs a request written on the channel; false when the history is full.
    KELVOR_CHECKER bool AddRequest(const uint8_t* packet, size_t n) {
        if (requestCount == kMaxRequests) {
            lost = true;
            return false;
        }
        Request& r = requests[requestCount++];
        r.at = ++clock;
        r.identify = n == 3 && packet[0] == 0xA3 && packet[1] == 0xA5 && packet[2] == 0x35;
        r.command = packet[0];
        r.parameter = n >= 3 ? Le16(packet + 1) : 0;
        return true;
    }

    // Reads received bytes as frames: every run of bytes between two delimiters is one piece,
    // and every piece that ends here is a reply that has arrived.
    KELVOR_CHECKER void Receive(const uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[i];
            if (b == link::kFrameDelimiter) {
                if (open && (pieceLength > 0 || overflow || escape)) EndPiece();
                open = true;
                escape = false;
                overflow = false;
                pieceLength = 0;
                continue;
            }
            if (!open) continue;
            uint8_t value = b;
            if (escape) {
                escape = false;
                if (b == link::kEscapedDelimiter) {
                    value = link::kFrameDelimiter;
                } else if (b == link::kEscapedEscape) {
                    value = link::kFrameEscape;
                } else {
                    overflow = true;  // a broken escape: this piece is no packet
                    continue;
                }
            } else if (b == link::kFrameEscape) {
                escape = true;
                continue;
            }
            if (pieceLength < piece.size()) {
                piece[pieceLength++] = value;
            } else {
                overflow = true;
            }
        }
    }

    // Room for what one more event can bring: a receive event of 2,048 bytes ends at most
    // 1,024 pieces, of which at most four keep data.
    [[nodiscard]] bool Full() const {
        return requestCount + 8 > kMaxRequests || replyCount + 1100 > kMaxReplies ||
               arenaUsed + 4 * link::kImageBlockBytes > kDataArenaSize;
    }

    // The last request of the history that is not the identify request, from index before.
    KELVOR_CHECKER bool PreviousOperationRequest(uint32_t before, uint32_t* index) const {
        while (before > 0) {
            --before;
            if (!requests[before].identify) {
                *index = before;
                return true;
            }
        }
        return false;
    }

    std::array<Request, kMaxRequests> requests{};
    size_t requestCount = 0;
    std::array<Reply, kMaxReplies> replies{};
    size_t replyCount = 0;
    std::array<uint8_t, kDataArenaSize> arena{};
    size_t arenaUsed = 0;
    uint32_t clock = 0;
    bool lost = false;  // a request or reply could not be kept: claims can no longer be judged

  private:
    KELVOR_CHECKER void EndPiece() {
        if (replyCount == kMaxReplies) {
            lost = true;
            return;
        }
        Reply& r = replies[replyCount++];
        r = Reply{};
        r.at = ++clock;
        r.status = -1;
        r.dataOffset = UINT32_MAX;
        // A piece that is longer than the receive side's packet buffer or broken is refused.
        if (overflow || escape || pieceLength < 8) return;
        const size_t n = pieceLength;
        r.length = static_cast<uint16_t>(n);
        r.checksumRight = Checksum(piece.data(), n - 2) == Le16(piece.data() + n - 2);
        r.payload = Le16(piece.data() + 6);
        // Byte 8 is a status only when the packet holds it.
        if (r.payload == 1 && n >= 9) r.status = piece[8];
        if (n >= 10) {
            const size_t between = n - 10;
            r.dataLength = static_cast<uint32_t>(r.payload < between ? r.payload : between);
        }
        if (r.dataLength >= link::kCptReadBytes) {
            const size_t keep =
                r.dataLength < link::kImageBlockBytes ? r.dataLength : link::kImageBlockBytes;
            if (arenaUsed + keep <= arena.size()) {
                std::memcpy(arena.data() + arenaUsed, piece.data() + 8, keep);
                r.dataOffset = static_cast<uint32_t>(arenaUsed);
                arenaUsed += keep;
            } else {
                lost = true;
            }
        }
    }

    std::array<uint8_t, link::kPacketBufferSize> piece{};
    size_t pieceLength = 0;
    bool open = false;
    bool escape = false;
    bool overflow = false;
};

// ---- The window's side of the seam ---------------------------------------------------------

struct Observed {
    uint64_t digest = 0xCBF29CE484222325ull;
    bool digestWanted = false;
    bool traceWanted = false;  // KELVOR_FUZZ_TRACE: every log line on standard error
    void Add(const void* p, size_t n) {
        if (digestWanted) digest = Mix(digest, p, n);
    }
    void Add(std::string_view s) { Add(s.data(), s.size()); }
};

class World;

class RecordingLog : public seam::InfoLog {
  public:
    explicit RecordingLog(World& w) : world_(w) {}
    void AppendLine(std::string_view line) override;
    void Clear() override {}

  private:
    World& world_;
};

class RecordingDialogs : public seam::Dialogs {
  public:
    explicit RecordingDialogs(Observed& o) : observed_(o) {}
    void Information(std::string_view text) override { observed_.Add(text); }
    void Warning(std::string_view text) override { observed_.Add(text); }
    void Error(std::string_view text) override { observed_.Add(text); }
    seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        observed_.Add(text);
        return verifyAnswer;
    }
    bool OpenFileName(std::string_view, int, std::string*) override { return false; }
    bool SaveFileName(std::string_view, int, std::string*) override { return false; }
    seam::VerifyAnswer verifyAnswer = seam::VerifyAnswer::Yes;

  private:
    Observed& observed_;
};

// The port list with its one entry, without allocating per run.
class OnePortList : public seam::PortList {
  public:
    void ClearEntries() override { entries = 0; }
    void AddEntry(const std::string&) override {
        if (entries < 8) ++entries;
    }
    void RemoveEntry(const std::string& name) override {
        if (entries > 0 && name == "fuzz0") --entries;
    }
    [[nodiscard]] size_t EntryCount() const override { return entries; }
    [[nodiscard]] std::string Entry(size_t) const override { return "fuzz0"; }
    void SetText(const std::string&) override {}
    [[nodiscard]] std::string Text() const override { return "fuzz0"; }
    size_t entries = 1;
};

class RecordingShell : public seam::WindowShell {
  public:
    explicit RecordingShell(World& w) : world_(w) {}
    void Beep() override;
    void BringChipSettingToFront() override {}
    void SetInfoPanelCaption(std::string_view) override {}
    void SetCounterPanel(std::string_view text) override;
    void SetTimerEnabled(bool) override {}

  private:
    World& world_;
};

class CheckingPort : public link::SerialPort {
  public:
    explicit CheckingPort(World& w) : world_(w) {}
    bool Open(const std::string&, std::string*) override {
        open = true;
        return true;
    }
    [[nodiscard]] bool IsOpen() const override { return open; }
    void Close() override { open = false; }
    bool Write(const uint8_t* bytes, size_t count) override;
    bool open = true;

  private:
    World& world_;
};

class MinimalOptionView : public job::OptionView {
  public:
    [[nodiscard]] job::OptionState ReadOptions() const override { return state; }
    void SetSerialText(std::string_view text) override { state.SNEdit = std::string(text); }
    void SetLockCaption(job::LockPanel, uint8_t, std::string_view) override {}
    void SetLockSiM3Checked(bool checked) override { state.ChkBoxLockSiM3x = checked; }
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    job::OptionState state;
};

// A success text and the claim it makes.
struct ClaimText {
    std::string line;
    Claim claim;
    bool channel1;
};

class World {
  public:
    World()
        : log(*this),
          boxes(observed),
          shell(*this),
          port(*this),
          pristineChannel_(ctx.Channels[0]),
          pristineJob_(ctx.Job),
          pristineRandom_(ctx.Random) {
        ctx.Log = &log;
        ctx.Boxes = &boxes;
        ctx.Ports = &ports;
        ctx.Shell = &shell;
        ctx.Options = &options;
        gauge.OnChanged = [this] { GaugeChanged(); };
        BindChannels();
        observed.digestWanted = std::getenv("KELVOR_FUZZ_DIGEST") != nullptr;
        observed.traceWanted = std::getenv("KELVOR_FUZZ_TRACE") != nullptr;
        BuildClaimTexts();
    }

    // Puts back everything a run may have changed, as the world was when built.
    void Reset() {
        line.Reset();
        work = 0;
        stopped = false;
        readRan = false;
        checking = true;
        countedChips = 0;
        observed.digest = 0xCBF29CE484222325ull;
        for (link::ChannelSession& ch : ctx.Channels) ch = pristineChannel_;
        for (uint8_t i = 0; i < link::kChannelCount; ++i) ctx.Channels[i].Index = i + 1;
        BindChannels();
        ctx.Job = pristineJob_;
        ctx.FoundDeviceCount = 0;
        ctx.ProgrammerV4 = false;
        ctx.ProgrammedCount = 0;
        ctx.SelectedPortName = "fuzz0";
        ctx.Random = pristineRandom_;
        gauge = link::GaugeModel{};
        gauge.OnChanged = [this] { GaugeChanged(); };
        ports.entries = 1;
        port.open = true;
        options.state = job::OptionState{};
        boxes.verifyAnswer = seam::VerifyAnswer::Yes;
    }

    link::ChannelSession& Ch() { return ctx.Channel(1); }

    // Charges work; false (and the run stops) once the budget is spent or the history full.
    KELVOR_CHECKER bool Spend(size_t cost) {
        if (stopped) return false;
        work += cost;
        if (work > kWorkBudget || line.Full()) stopped = true;
        return !stopped;
    }

    void Claimed(Claim claim, bool channel1);
    void CheckAfterEvent();

    ops::AppContext ctx;
    Observed observed;
    RecordingLog log;
    RecordingDialogs boxes;
    OnePortList ports;
    RecordingShell shell;
    CheckingPort port;
    link::GaugeModel gauge;
    MinimalOptionView options;
    Line line;
    std::array<uint8_t, link::kPacketBufferSize> written{};  // the request being checked
    size_t work = 0;
    bool stopped = false;
    bool readRan = false;  // a chip read has run, which may replace the image
    // False while the channel runs on operation fields set by the scene: what led there is
    // unknown, so claims are checked from the first operation a command starts.
    bool checking = true;
    uint32_t countedChips = 0;
    std::vector<ClaimText> claimTexts;
    std::string resultSuccessLine;
    uint8_t imageFill = 0;
    bool imageKnown = false;  // the image holds imageFill throughout

  private:
    void BindChannels() {
        link::ChannelSession& ch = ctx.Channel(1);
        ch.Port = &port;
        ch.Gauge = &gauge;
    }
    void BuildClaimTexts();
    void GaugeChanged();

    // The state of a world just built, which every run starts from.
    const link::ChannelSession pristineChannel_;
    const job::JobSettings pristineJob_;
    const std::minstd_rand pristineRandom_;
};

// ---- The rules -----------------------------------------------------------------------------

class Judge {
  public:
    explicit Judge(const World& w) : w_(w), line_(w.line), job_(w.ctx.Job) {}

    // Whether the history bears out the claim, made now.
    KELVOR_CHECKER bool Holds(Claim claim) {
        uint32_t end = static_cast<uint32_t>(line_.requestCount);
        switch (claim) {
            case Claim::Download:
                return Download(end);
            case Claim::Erase:
                return Single(end, Kind::Control,
                              job_.FamilyCode == job::kFamilySi4010 ? link::kControlBlankCheck
                                                                    : link::kControlErase,
                              Needs::Ack);
            case Claim::Blank:
                return Single(end, Kind::Control, link::kControlBlankCheck, Needs::Ack);
            case Claim::Program:
                return Program(end);
            case Claim::Verify:
                return Verify(end, false);
            case Claim::Read:
                return Read(end);
            case Claim::Lock:
                return Single(end, Kind::Control, link::kControlWriteLock, Needs::Ack);
            case Claim::Counter:
                return AutoRun(end) || Program(end) || ProgramThenVerify(end);
            case Claim::None:
                return false;
        }
        return false;
    }

  private:
    // Number of 4 KB blocks a transfer of the chip's flash takes: at least one.
    [[nodiscard]] uint32_t Blocks() const {
        const uint32_t kb = job_.FlashSizeKB;
        return kb == 0 ? 1 : (kb + 3) / 4;
    }

    // Takes the previous operation request before end, if it is of the kind and parameter.
    KELVOR_CHECKER bool Take(uint32_t* end, Kind kind, uint16_t parameter) {
        uint32_t i = 0;
        if (!line_.PreviousOperationRequest(*end, &i)) return false;
        const Request& r = line_.requests[i];
        if (KindOf(r) != kind || r.parameter != parameter) return false;
        *end = i;
        return true;
    }

    KELVOR_CHECKER bool Push(uint32_t request, Needs needs, uint16_t block = 0) {
        if (stepCount_ == steps_.size()) return false;
        steps_[stepCount_++] = Step{request, needs, block};
        return true;
    }

    KELVOR_CHECKER bool Single(uint32_t end, Kind kind, uint16_t parameter, Needs needs) {
        if (!Take(&end, kind, parameter)) return false;
        stepCount_ = 0;
        Push(end, needs);
        return Match();
    }

    // Steps are pushed from the last one back; Match reads them forward.
    KELVOR_CHECKER bool Download(uint32_t end) {
        stepCount_ = 0;
        if (!DownloadSteps(&end)) return false;
        return Match();
    }

    KELVOR_CHECKER bool DownloadSteps(uint32_t* end) {
        const uint32_t blocks = job_.FamilyCode == job::kFamilyCpt ? 1 : Blocks();
        for (uint32_t b = blocks; b-- > 0;) {
            if (!Take(end, Kind::Image, static_cast<uint16_t>(b * 4)) || !Push(*end, Needs::Ack)) {
                return false;
            }
        }
        return Take(end, Kind::Settings, 0) ? Push(*end, Needs::Ack) : false;
    }

    KELVOR_CHECKER bool Program(uint32_t end) {
        stepCount_ = 0;
        return ProgramSteps(&end) && Match();
    }

    KELVOR_CHECKER bool ProgramSteps(uint32_t* end) {
        if (job_.FamilyCode == job::kFamilyCpt) {
            return Take(end, Kind::Program, 0) && Push(*end, Needs::Ack);
        }
        const bool si4010 = job_.FamilyCode == job::kFamilySi4010;
        const uint32_t blocks =
            si4010 ? (job_.ReservedPages == 0 ? 1u : job_.ReservedPages) : Blocks();
        for (uint32_t b = blocks; b-- > 0;) {
            const auto parameter = static_cast<uint16_t>(si4010 ? b : b * 4);
            if (!Take(end, Kind::Program, parameter) || !Push(*end, Needs::Ack)) return false;
        }
        return true;
    }

    KELVOR_CHECKER bool Verify(uint32_t end, bool fromAuto) {
        stepCount_ = 0;
        return VerifySteps(&end, fromAuto) && Match();
    }

    // The verify of the families other than CPT: the verify start (or, in the Auto run, the
    // read of block 0) answered with block 0, then the read blocks 4, 8 ... each compared.
    // With the programmer's verdict, a status 6 ends it at any block.
    KELVOR_CHECKER bool VerifySteps(uint32_t* end, bool fromAuto) {
        if (job_.FamilyCode == job::kFamilyCpt) {
            return !fromAuto && Take(end, Kind::Read, 0) && Push(*end, Needs::CptVerify);
        }
        uint32_t last = 0;
        if (!line_.PreviousOperationRequest(*end, &last)) return false;
        const Request& r = line_.requests[last];
        uint32_t block = 0;
        if (KindOf(r) == Kind::Read) {
            block = r.parameter;
        } else if (!(KindOf(r) == Kind::Control && r.parameter == link::kControlVerifyStart)) {
            return false;
        }
        if (block % 4 != 0 || block / 4 >= Blocks()) return false;
        const bool complete = block / 4 + 1 == Blocks();
        if (!complete && !kVerdictByProgrammer) return false;
        for (uint32_t b = block / 4 + 1; b-- > 0;) {
            const auto at = static_cast<uint16_t>(b * 4);
            Needs needs = Needs::VerifyBlock;
            if (b == block / 4 && kVerdictByProgrammer) {
                needs = complete ? Needs::VerifyOrVerdict : Needs::Verdict;
            }
            if (b == 0) {
                const bool started = fromAuto
                                         ? Take(end, Kind::Read, 0)
                                         : (Take(end, Kind::Read, 0) ||
                                            Take(end, Kind::Control, link::kControlVerifyStart));
                if (!started) return false;
            } else if (!Take(end, Kind::Read, at)) {
                return false;
            }
            if (!Push(*end, needs, at)) return false;
        }
        return true;
    }

    KELVOR_CHECKER bool Read(uint32_t end) {
        stepCount_ = 0;
        if (job_.FamilyCode == job::kFamilyCpt) {
            if (!Take(&end, Kind::Read, 0)) return false;
            Push(end, Needs::CptReadData);
            return Match();
        }
        for (uint32_t b = Blocks(); b-- > 0;) {
            if (!Take(&end, Kind::Read, static_cast<uint16_t>(b * 4)) ||
                !Push(end, Needs::ReadData)) {
                return false;
            }
        }
        return Match();
    }

    // A part counted by a Program command, or by an Auto run that ended with its verify: every
    // program block accepted (and then every block verified), nothing else in between.
    KELVOR_CHECKER bool ProgramThenVerify(uint32_t end) {
        stepCount_ = 0;
        const bool fromAuto = job_.FamilyCode != job::kFamilyCpt;
        return VerifySteps(&end, fromAuto) && ProgramSteps(&end) && Match();
    }

    // A chip counted: the whole Auto run, without a request of anything else in between.
    // The blank check found the chip blank, or not blank or locked and the erase was done;
    // every program block was accepted; every block verified; the lock byte written.
    KELVOR_CHECKER bool AutoRun(uint32_t end) {
        stepCount_ = 0;
        if (job_.FamilyCode == job::kFamilyCpt || job_.FamilyCode == job::kFamilySi4010) {
            return false;  // their Auto runs end without the lock byte
        }
        if (!Take(&end, Kind::Control, link::kControlWriteLock) || !Push(end, Needs::Ack)) {
            return false;
        }
        if (!VerifySteps(&end, true) || !ProgramSteps(&end)) return false;
        const uint32_t afterErase = end;
        if (Take(&end, Kind::Control, link::kControlErase)) {
            if (!Push(end, Needs::Ack) || !Take(&end, Kind::Control, link::kControlBlankCheck)) {
                return false;
            }
            Push(end, Needs::NotBlank);
        } else {
            end = afterErase;
            if (!Take(&end, Kind::Control, link::kControlBlankCheck)) return false;
            Push(end, Needs::Ack);
        }
        return Match();
    }

    KELVOR_CHECKER const uint8_t* Data(const Reply& r) const {
        return r.dataOffset == UINT32_MAX ? nullptr : line_.arena.data() + r.dataOffset;
    }

    KELVOR_CHECKER bool Acked(const Reply& r) const {
        if (r.length == 0 || !r.checksumRight) return false;
        if (r.payload != 1) return true;  // no status byte: read as success
        return r.status == ops::kResultSuccess || r.status == ops::kResultSuccessAlt;
    }

    // Rows of block (KB index) up to the compare end, against the image.
    KELVOR_CHECKER bool SameAsImage(const uint8_t* data, uint64_t base, int64_t firstRow,
                                    int64_t rowEnd, size_t rows) const {
        const job::ImageBuffer& image = w_.ctx.Image;
        for (size_t r = 0; r < rows; ++r) {
            if (firstRow + static_cast<int64_t>(r) >= rowEnd) break;
            for (size_t c = 0; c < 16; ++c) {
                const uint64_t a = base + 16 * r + c;
                if (a >= job::kImageSize) return true;
                if (image[static_cast<size_t>(a)] != data[16 * r + c]) return false;
            }
        }
        return true;
    }

    KELVOR_CHECKER bool Bears(const Reply& r, const Step& s) const {
        if (r.length == 0) return false;
        switch (s.needs) {
            case Needs::Ack:
                return Acked(r);
            case Needs::NotBlank:
                return r.checksumRight && r.payload == 1 &&
                       (r.status == ops::kResultNotBlank || r.status == ops::kResultReadProtected ||
                        r.status == ops::kResultCommandError);
            case Needs::ReadData:
                return r.checksumRight && r.payload != 1 && r.dataLength >= link::kImageBlockBytes;
            case Needs::CptReadData:
                return r.checksumRight && r.payload != 1 && r.dataLength >= link::kCptReadBytes;
            case Needs::Verdict:
                return r.checksumRight && r.payload == 1 && r.status == ops::kResultSuccessAlt;
            case Needs::VerifyOrVerdict:
                if (r.checksumRight && r.payload == 1 && r.status == ops::kResultSuccessAlt) {
                    return true;
                }
                [[fallthrough]];
            case Needs::VerifyBlock: {
                if (r.dataLength < link::kImageBlockBytes || Data(r) == nullptr) return false;
                const int64_t rowEnd =
                    int64_t{job_.FlashSizeKB} * 64 - int64_t{job_.ReservedPages} * 16;
                const uint64_t base = uint64_t{job_.FlashStart & ~0xFu} + uint64_t{s.block} * 1024;
                return SameAsImage(Data(r), base, int64_t{s.block} * 64, rowEnd, 256);
            }
            case Needs::CptVerify:
                if (r.dataLength < link::kCptReadBytes || Data(r) == nullptr) return false;
                return SameAsImage(Data(r), link::CptStartIndex(job_), 0, 32, 32);
        }
        return false;
    }

    // The steps in order, each borne out by a reply that arrived after its request and after
    // the reply of the step before; the earliest fitting reply is taken each time.
    KELVOR_CHECKER bool Match() const {
        uint32_t after = 0;
        size_t next = 0;
        for (size_t k = stepCount_; k-- > 0;) {
            const Step& s = steps_[k];
            const uint32_t from =
                line_.requests[s.request].at > after ? line_.requests[s.request].at : after;
            while (next < line_.replyCount && line_.replies[next].at <= from) ++next;
            while (next < line_.replyCount && !Bears(line_.replies[next], s)) ++next;
            if (next == line_.replyCount) return false;
            after = line_.replies[next].at;
            ++next;
        }
        return true;
    }

    const World& w_;
    const Line& line_;
    const job::JobSettings& job_;
    std::array<Step, 160> steps_{};
    size_t stepCount_ = 0;
};

// ---- Observing the claims ------------------------------------------------------------------

void World::BuildClaimTexts() {
    const editions::OperationTexts& t = editions::operationTexts();
    const struct {
        const char* text;
        Claim claim;
    } kTexts[] = {{t.DownloadSuccess, Claim::Download}, {t.ChipErased, Claim::Erase},
                  {t.ChipBlank, Claim::Blank},          {t.ProgrammingSuccess, Claim::Program},
                  {t.VerifySuccess, Claim::Verify},     {t.ReadSuccess, Claim::Read},
                  {t.CptReadSuccess, Claim::Read},      {t.LockSuccess, Claim::Lock}};
    char prefix[64];
    for (const auto& k : kTexts) {
        claimTexts.push_back({std::string(t.StepPrefix) + k.text, k.claim, true});
        for (int channel = 1; channel <= link::kChannelCount; ++channel) {
            std::snprintf(prefix, sizeof prefix, t.ChannelPrefix, channel);
            claimTexts.push_back({std::string(prefix) + k.text, k.claim, channel == 1});
        }
    }
    char success[128];
    std::snprintf(success, sizeof success, t.ResultSuccess, 1);
    resultSuccessLine = success;
}

KELVOR_CHECKER Claim ClaimOfOperation(uint8_t operation) {
    switch (operation) {
        case ops::kOpDownload:
            return Claim::Download;
        case ops::kOpErase:
            return Claim::Erase;
        case ops::kOpBlankCheck:
            return Claim::Blank;
        case ops::kOpProgram:
            return Claim::Program;
        case ops::kOpVerify:
            return Claim::Verify;
        case ops::kOpRead:
            return Claim::Read;
        case ops::kOpWriteLock:
            return Claim::Lock;
        default:
            return Claim::None;
    }
}

// The channel's history, for the report of a claim that fails.
KELVOR_CHECKER void PrintHistory(const World& w) {
    const Line& l = w.line;
    size_t q = 0;
    size_t r = 0;
    std::fprintf(stderr, "history (chip family %u, %u KB):\n", w.ctx.Job.FamilyCode,
                 w.ctx.Job.FlashSizeKB);
    // The last entries are enough to see any chain; a long history is cut at its start.
    constexpr size_t kShown = 400;
    const size_t total = l.requestCount + l.replyCount;
    size_t skip = total > kShown ? total - kShown : 0;
    if (skip > 0) std::fprintf(stderr, "  ... %zu earlier entries\n", skip);
    while (q < l.requestCount || r < l.replyCount) {
        const bool shown = skip == 0;
        if (skip > 0) --skip;
        if (r >= l.replyCount || (q < l.requestCount && l.requests[q].at < l.replies[r].at)) {
            const Request& x = l.requests[q++];
            if (!shown) continue;
            std::fprintf(stderr, "  %4u  request %s%02X %u\n", x.at, x.identify ? "identify " : "",
                         x.command, x.parameter);
        } else {
            const Reply& x = l.replies[r++];
            if (!shown) continue;
            if (x.length == 0) {
                std::fprintf(stderr, "  %4u  reply   (bytes that are no packet)\n", x.at);
                continue;
            }
            std::fprintf(stderr, "  %4u  reply   %u bytes, checksum %s, payload %u, status %d\n",
                         x.at, x.length, x.checksumRight ? "right" : "wrong", x.payload, x.status);
        }
    }
}

void World::Claimed(Claim claim, bool channel1) {
    if (!checking || line.lost) return;
    if (!channel1) Fail("a success claim on a channel without a programmer");
    Judge judge(*this);
    if (!judge.Holds(claim)) {
        static const char* const kNames[] = {"download",  "erase",        "blank check",
                                             "program",   "verify",       "read",
                                             "lock byte", "chip counted", "unknown operation"};
        std::fprintf(stderr, "reply_dispatch_fuzz: claim not borne out by the line: %s\n",
                     kNames[static_cast<size_t>(claim)]);
        PrintHistory(*this);
        std::abort();
    }
}

// A change of the gauge on an idle channel that leaves a full blue bar is what the end of a
// successful operation shows. (A channel made idle without a word to its gauge, as Find
// Device does, claims nothing: its bar may be full and blue from a small maximum alone.)
void World::GaugeChanged() {
    if (observed.digestWanted) {
        const int32_t state[3] = {gauge.Progress(), gauge.Maximum(),
                                  static_cast<int32_t>(gauge.Colour())};
        observed.Add(state, sizeof state);
    }
    const link::ChannelSession& ch = ctx.Channel(1);
    if (!ch.Busy && gauge.Colour() == link::GaugeColour::Blue &&
        gauge.Progress() == gauge.Maximum()) {
        Claimed(ClaimOfOperation(ch.Operation), true);
    }
}

void RecordingLog::AppendLine(std::string_view line) {
    world_.observed.Add(line);
    if (world_.observed.traceWanted) {
        std::fprintf(stderr, "  %4u  log     %.*s\n", world_.line.clock,
                     static_cast<int>(line.size()), line.data());
    }
    if (line == world_.resultSuccessLine) Fail("a result line of success");
    for (const ClaimText& c : world_.claimTexts) {
        if (line == c.line) {
            world_.Claimed(c.claim, c.channel1);
            break;
        }
    }
}

void RecordingShell::Beep() {
    Fail("the success beep");
}

void RecordingShell::SetCounterPanel(std::string_view text) {
    world_.observed.Add(text);
    while (world_.countedChips < world_.ctx.ProgrammedCount) {
        ++world_.countedChips;
        world_.Claimed(Claim::Counter, true);
    }
}

void World::CheckAfterEvent() {
    for (const link::ChannelSession& ch : ctx.Channels) {
        if (ch.Operation == ops::kOpRead) readRan = true;
        Require(ch.RxCount <= ch.RxBuffer.size(), "receive count beyond its buffer");
        Require(ch.PacketLength <= ch.PacketBuffer.size(), "packet length beyond its buffer");
    }
    Require(gauge.Maximum() >= 0, "gauge maximum below 0");
    Require(gauge.Progress() >= 0 && gauge.Progress() <= gauge.Maximum(),
            "gauge progress outside its range");
    while (countedChips < ctx.ProgrammedCount) {
        ++countedChips;
        Claimed(Claim::Counter, true);
    }
    Require(countedChips == ctx.ProgrammedCount, "the counter went down");
}

// Every request is a whole frame of one packet: header, payload of the announced length and
// a right checksum. The identify request is the one three-byte packet.
KELVOR_CHECKER bool CheckingPort::Write(const uint8_t* bytes, size_t count) {
    if (!open || count == 0) return false;
    World& w = world_;
    w.observed.Add(bytes, count);
    Require(count <= link::kTxFrameSize, "request frame too long");
    Require(count >= 2 + link::kFrameTrailer && bytes[0] == link::kFrameDelimiter,
            "request frame without its opening delimiter");
    const size_t close = count - 1 - link::kFrameTrailer;
    Require(bytes[close] == link::kFrameDelimiter, "request frame without its closing delimiter");
    for (size_t i = close + 1; i < count; ++i) Require(bytes[i] == 0xFF, "frame trailer");
    size_t n = 0;
    bool broken = false;  // a delimiter inside, a bad escape, or more than a packet
    for (size_t i = 1; i < close; ++i) {
        uint8_t b = bytes[i];
        broken |= b == link::kFrameDelimiter;
        if (b == link::kFrameEscape) {
            const uint8_t e = i + 1 < close ? bytes[++i] : 0;
            broken |= e != link::kEscapedDelimiter && e != link::kEscapedEscape;
            b = e == link::kEscapedDelimiter ? link::kFrameDelimiter : link::kFrameEscape;
        }
        if (n == w.written.size()) {
            broken = true;
            break;
        }
        w.written[n++] = b;
    }
    Require(!broken, "a request frame with a delimiter inside, a bad escape or too long");
    const uint8_t* p = w.written.data();
    const bool identify = n == 3 && p[0] == 0xA3 && p[1] == 0xA5 && p[2] == 0x35;
    if (!identify) {
        Require(n >= 10, "request shorter than a header and checksum");
        Require(p[3] == link::kHeaderMark, "request without its header mark");
        Require(size_t{Le16(p + 6)} + 10 == n, "request payload length");
        Require(Checksum(p, n - 2) == Le16(p + n - 2), "request checksum");
    }
    if (!w.line.AddRequest(p, n)) w.stopped = true;
    (void)w.Spend(count);
    return true;
}

// ---- Driving the world ---------------------------------------------------------------------

// Reads the input front to back; past its end every read gives 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    const uint8_t* Take(size_t* n) {
        const size_t left = size_ - at_;
        if (*n > left) *n = left;
        const uint8_t* p = data_ + at_;
        at_ += *n;
        return p;
    }
    [[nodiscard]] bool Empty() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// One receive event: the line reads the bytes first (they arrived before anything the
// application writes in answer), then the application gets them.
bool ReceiveEvent(World& w, const uint8_t* bytes, size_t n) {
    if (!w.Spend(size_t{w.Ch().RxCount} + n + 64)) return false;
    w.line.Receive(bytes, n);
    ops::ReceiveData(w.ctx, w.Ch(), bytes, n);
    w.CheckAfterEvent();
    return !w.stopped;
}

// Hands bytes to the receive path as the serial component would: in events of at most
// 2,048 bytes, the first one ending at split.
void Deliver(World& w, const uint8_t* bytes, size_t n, size_t split) {
    size_t at = 0;
    if (split > 0 && split < n) {
        if (!ReceiveEvent(w, bytes, split)) return;
        at = split;
    }
    while (at < n) {
        const size_t piece = n - at < kMaxReceiveEvent ? n - at : kMaxReceiveEvent;
        if (!ReceiveEvent(w, bytes + at, piece)) return;
        at += piece;
    }
}

// A reply as the programmer frames it, into a buffer that lives for the whole run.
struct ReplyFrame {
    std::array<uint8_t, link::kPacketBufferSize> packet{};
    std::array<uint8_t, 2 * link::kPacketBufferSize + 7> frame{};
    size_t size = 0;
};

// The header the programmer answers with: the command and parameter of the request it
// answers (the one outstanding, or with stale set the one before it).
void AnswerHeader(const World& w, bool stale, uint8_t* packet) {
    uint8_t command = link::kCmdControl;
    uint16_t parameter = 0;
    uint32_t at = static_cast<uint32_t>(w.line.requestCount);
    uint32_t i = 0;
    if (w.line.PreviousOperationRequest(at, &i) &&
        (!stale || w.line.PreviousOperationRequest(i, &i))) {
        command = w.line.requests[i].command;
        parameter = w.line.requests[i].parameter;
    }
    packet[0] = command;
    packet[1] = static_cast<uint8_t>(parameter);
    packet[2] = static_cast<uint8_t>(parameter >> 8);
}

// Frames a packet of n bytes as the programmer does.
KELVOR_CHECKER size_t Frame(const uint8_t* packet, size_t n, uint8_t* frame) {
    size_t out = 0;
    frame[out++] = link::kFrameDelimiter;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = packet[i];
        if (b == link::kFrameDelimiter || b == link::kFrameEscape) {
            frame[out++] = link::kFrameEscape;
            frame[out++] =
                b == link::kFrameDelimiter ? link::kEscapedDelimiter : link::kEscapedEscape;
        } else {
            frame[out++] = b;
        }
    }
    frame[out++] = link::kFrameDelimiter;
    for (size_t i = 0; i < link::kFrameTrailer; ++i) frame[out++] = 0xFF;
    return out;
}

KELVOR_CHECKER void BuildReply(ReplyFrame& r, uint16_t n, bool goodChecksum) {
    uint8_t* p = r.packet.data();
    p[3] = link::kHeaderMark;
    p[4] = 0;
    p[5] = 0;
    p[6] = static_cast<uint8_t>(n);
    p[7] = static_cast<uint8_t>(n >> 8);
    uint16_t sum = Checksum(p, size_t{n} + 8);
    if (!goodChecksum) sum = static_cast<uint16_t>(sum ^ 0x0101);
    p[size_t{n} + 8] = static_cast<uint8_t>(sum);
    p[size_t{n} + 9] = static_cast<uint8_t>(sum >> 8);
    r.size = Frame(p, size_t{n} + 10, r.frame.data());
}

KELVOR_CHECKER void BuildIdentifyReply(ReplyFrame& r) {
    static const char kText[] = "Kelvor840GPX V4.2";
    uint8_t* p = r.packet.data();
    const size_t n = link::kIdentityTextOffset + sizeof kText + 2;
    std::memset(p, 0, n);
    p[0] = 0xA3;
    p[1] = 0xA5;
    p[2] = 0x35;
    p[3] = sizeof kText - 2;
    std::memcpy(p + link::kIdentityTextOffset, kText, sizeof kText - 1);
    r.size = Frame(p, n, r.frame.data());
}

void RunCommand(World& w, uint8_t which) {
    if (!w.Spend(1024)) return;
    const bool wasBusy = w.Ch().Busy;
    switch (which % 7) {
        case 0:
            ops::DownloadCommand(w.ctx);
            break;
        case 1:
            ops::BlankCheckCommand(w.ctx);
            break;
        case 2:
            ops::EraseCommand(w.ctx);
            break;
        case 3:
            ops::ProgramCommand(w.ctx);
            break;
        case 4:
            ops::VerifyCommand(w.ctx);
            break;
        case 5:
            ops::AutoCommand(w.ctx);
            break;
        default:
            ops::ReadChipMemoryCommand(w.ctx);
            break;
    }
    // An operation a command started begins a history that is known from its start.
    if (!wasBusy && w.Ch().Busy) w.checking = true;
    w.CheckAfterEvent();
}

// Sets the scene from the first kSceneBytes bytes; returns the receive event size of the raw
// stream and whether the rest is a list of events.
uint8_t SetScene(World& w, Input& in, bool* events) {
    const uint16_t chip = in.Word();
    const uint8_t mode = in.Byte();
    const uint8_t fill = in.Byte();
    const uint8_t operation = in.Byte();
    const uint8_t flags = in.Byte();
    const uint16_t blockIndex = in.Word();
    const uint16_t blockLimit = in.Word();
    const uint8_t pages = in.Byte();
    const uint8_t piece = in.Byte();
    *events = (mode & 0x08) != 0;

    job::InitJobSetup(w.ctx);
    job::ChipEntryClick(w.ctx, chip % job::kChipEntryCount);
    job::JobSettings& jobSettings = w.ctx.Job;
    if (jobSettings.FamilyCode == job::kFamilySi4010) {
        jobSettings.ReservedPages = static_cast<uint8_t>(1 + pages % job::kNbfMaxFiles);
    }
    // The image is filled again only when a run may have changed it.
    if (!w.imageKnown || w.imageFill != fill) w.ctx.Image.fill(fill);
    w.imageFill = fill;
    w.imageKnown = false;
    jobSettings.ImageLoaded = true;
    jobSettings.FileStart = jobSettings.FlashStart;
    jobSettings.FileEnd = jobSettings.FlashEnd;
    job::CheckImageRange(w.ctx);

    w.boxes.verifyAnswer = (mode & 0x10) != 0 ? seam::VerifyAnswer::Abort : seam::VerifyAnswer::Yes;
    w.options.state.EnSecuChkBox = (mode & 0x80) == 0;
    w.ctx.FoundDeviceCount = 1;
    w.port.open = true;
    w.Ch().Connected = (mode & 0x40) == 0;

    const uint8_t start = mode & 0x07;
    if (start < 7) {
        RunCommand(w, start);
        return piece;
    }
    // The operation fields as any earlier reply could have left them.
    w.checking = false;
    link::ChannelSession& ch = w.Ch();
    ops::StartChannel(w.ctx, ch, jobSettings.FlashSizeKB);
    const size_t pick = operation % (sizeof kOperations + 1);
    ch.Operation = pick < sizeof kOperations ? kOperations[pick] : operation;
    ch.AutoMode = (flags & 0x01) != 0;
    ch.TransferStarted = (flags & 0x02) != 0;
    ch.Busy = (flags & 0x04) == 0;
    ch.BlockIndex = blockIndex;
    ch.BlockLimit = blockLimit;
    w.CheckAfterEvent();
    return piece;
}

void RawStream(World& w, Input& in, uint8_t pieceByte) {
    const size_t piece = pieceByte == 0 ? kMaxReceiveEvent : pieceByte;
    while (!in.Empty() && !w.stopped) {
        size_t n = piece;
        const uint8_t* bytes = in.Take(&n);
        Deliver(w, bytes, n, 0);
    }
}

void Events(World& w, Input& in, ReplyFrame& reply) {
    while (!in.Empty() && !w.stopped) {
        const uint8_t tag = in.Byte();
        const unsigned split32 = tag >> 3;  // where the first receive event ends, in 32nds
        const auto splitAt = [split32](size_t n) { return n * split32 / 32; };
        switch (tag & 0x07) {
            case 0:  // the status reply to the request outstanding
                AnswerHeader(w, false, reply.packet.data());
                reply.packet[8] = in.Byte();
                BuildReply(reply, 1, true);
                Deliver(w, reply.frame.data(), reply.size, splitAt(reply.size));
                break;
            case 1: {  // a data reply of one repeated byte
                uint16_t n = in.Word();
                if (n > kMaxReplyPayload) n = static_cast<uint16_t>(kMaxReplyPayload);
                AnswerHeader(w, false, reply.packet.data());
                std::memset(reply.packet.data() + 8, in.Byte(), n);
                BuildReply(reply, n, true);
                Deliver(w, reply.frame.data(), reply.size, splitAt(reply.size));
                break;
            }
            case 2: {  // raw bytes, repeated: enough of them overrun the receive buffer
                size_t n = in.Byte();
                const uint8_t* bytes = in.Take(&n);
                unsigned repeats = 1 + 16 * split32;
                while (repeats-- > 0 && ReceiveEvent(w, bytes, n)) continue;
                break;
            }
            case 3: {  // a reply with flaws: checksum, command byte, a late header, data
                const uint8_t flaw = in.Byte();
                AnswerHeader(w, (flaw & 0x04) != 0, reply.packet.data());
                if ((flaw & 0x02) != 0) reply.packet[0] = in.Byte();
                uint16_t n = 1;
                if ((flaw & 0x08) != 0) {
                    n = in.Word();
                    if (n > kMaxReplyPayload) n = static_cast<uint16_t>(kMaxReplyPayload);
                    std::memset(reply.packet.data() + 8, in.Byte(), n);
                } else {
                    reply.packet[8] = in.Byte();
                }
                BuildReply(reply, n, (flaw & 0x01) == 0);
                Deliver(w, reply.frame.data(), reply.size, splitAt(reply.size));
                break;
            }
            case 4: {  // Timer1 ticks, up to 1,020 in one event: 1000 end a silent step
                unsigned ticks = 4u * in.Byte();
                const size_t left = w.work < kWorkBudget ? (kWorkBudget - w.work) / kTickCost : 0;
                if (ticks > left) ticks = static_cast<unsigned>(left);
                if (!w.Spend(size_t{ticks} * kTickCost)) break;
                for (unsigned i = 0; i < ticks; ++i) ops::OperationTimerTick(w.ctx);
                w.CheckAfterEvent();
                break;
            }
            case 5:
                ops::RequestHangup(w.ctx, w.Ch());
                w.CheckAfterEvent();
                break;
            case 6:  // Find Device and the programmer's answer
                if (!w.Spend(256)) break;
                if (w.ports.EntryCount() == 0) w.ports.AddEntry("fuzz0");
                w.ctx.SelectedPortName = "fuzz0";
                link::BitBtnFindDevClick(w.ctx, 1, NoWait);
                w.CheckAfterEvent();
                BuildIdentifyReply(reply);
                Deliver(w, reply.frame.data(), reply.size, splitAt(reply.size));
                break;
            default:
                RunCommand(w, in.Byte());
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once: a new 1 MB image and four channels per input would cost more than most
    // inputs themselves. Nothing here is freed, and nothing a run allocates outlives it.
    static World* const world = new World;
    static ReplyFrame* const reply = new ReplyFrame;
    World& w = *world;
    w.Reset();
    if (size < kSceneBytes) {
        if (w.observed.digestWanted) std::fprintf(stderr, "digest none\n");
        return 0;
    }
    Input in(data, size);
    bool events = false;
    const uint8_t piece = SetScene(w, in, &events);
    if (events) {
        Events(w, in, *reply);
    } else {
        RawStream(w, in, piece);
    }
    // Only a read writes the image: no reply of any other operation may change it.
    if (!w.readRan) {
        const job::ImageBuffer& image = w.ctx.Image;
        // Every byte equals the next one and the first is the fill.
        Require(image[0] == w.imageFill &&
                    std::memcmp(image.data(), image.data() + 1, image.size() - 1) == 0,
                "the image changed without a read");
        w.imageKnown = true;
    }
    if (w.observed.digestWanted) {
        const link::ChannelSession& ch = w.Ch();
        const uint32_t state[8] = {
            ch.Operation,  ch.Busy,       ch.AutoMode, ch.TimeoutTicks,
            ch.BlockIndex, ch.BlockLimit, ch.RxCount,  w.ctx.ProgrammedCount};
        w.observed.Add(state, sizeof state);
        w.observed.Add(w.ctx.Image.data(), w.ctx.Image.size());
        std::fprintf(stderr, "digest %016llx\n",
                     static_cast<unsigned long long>(w.observed.digest));
    }
    return 0;
}

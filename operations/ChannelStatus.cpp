/*
 * Turns result codes into text lines and moves a channel from armed to ended. StartChannel resets
 * the transfer state and sets Busy; FinishChannel, FailChannel and InterruptChannels each pass
 * through EndChannel, which clears Busy, and then EndPart, which tells the observer and may count
 * the part. Lines are built in fixed stack buffers, cut when too long, and go through LogLine to
 * the log and the observer. Gauge, shell, log and observer are optional, so each is tested for
 * null before use.
 */
#include "operations/ChannelStatus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editions/OperationTexts.h"
#include "link/GaugeModel.h"
#include "operations/AppContext.h"
#include "operations/OperationObserver.h"
#include "operations/OperationTimer.h"
#include "operations/ReplyHandlers.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

namespace {

// Room for the longest line of this module with a three-digit number in it.
constexpr size_t kLineCapacity = 192;

// Returns a printf format that takes the channel number, or nullptr for an unlisted code, which
// sends FormatResultLine to its general format. Code 21 (kResultNotBlank) has no case here and
// takes that path.
const char* ResultFormat(uint8_t code) {
    const auto& t = editions::operationTexts();
    switch (code) {
        case 0:
        case 6:
            return t.ResultSuccess;
        case 2:
        case 7:
            return t.ResultNoResponse;
        case 4:
            return t.ResultNotErased;
        case 16:
            return t.ResultWriteProtected;
        case 19:
            return t.ResultReadProtected;
        case 26:
            return t.ResultFlashLocked;
        case 35:
            return t.ResultPacketError;
        case 37:
            return t.ResultUnknownCommand;
        case 42:
            return t.ResultPacketDataError;
        case 44:
            return t.ResultFlashMemoryError;
        case 45:
            return t.ResultWriteEepOtpError;
        case 49:
            return t.ResultVerifyError;
        case 52:
            return t.ResultChecksumError;
        case 54:
            return t.ResultChipUnmatched;
        case 56:
            return t.ResultManufacturerUnmatched;
        case 64:
            return t.ResultCommandTimeout;
        case 69:
            return t.ResultCommandError;
        case 71:
            return t.ResultWriteSnError;
        case 79:
            return t.ResultWriteOptionByteError;
        case 81:
            return t.ResultFlashOutOfSpace;
        case 85:
            return t.ResultAddressOutOfChip;
        case 96:
            return t.ResultInterfaceError;
        case 224:
            return t.ResultCommunicationError;
        case 230:
            return t.ResultReceiveTimeout;
        default:
            return nullptr;
    }
}

// Switches on the raw code, not on the number shown: 129 selects its text here while the line
// shows 1 (129 & 0x7F), and 240 is shown as 240. The default text means the result is not tied to
// a listed code, so FormatBurnErrorLine can measure it without a null test.
const char* BurnText(uint8_t code) {
    const auto& t = editions::operationTexts();
    switch (code) {
        case 129:
            return t.BurnXdataOverflow;
        case 130:
            return t.BurnBitConflict;
        case 131:
            return t.BurnThreshold;
        case 132:
            return t.BurnOutsideNvm;
        case 136:
            return t.BurnUserNotEmpty;
        case 137:
            return t.BurnUserCrcBurned;
        case 138:
            return t.BurnUserCrcUnexpected;
        case 139:
            return t.BurnUserCrcMismatch;
        case 143:
            return t.BurnMtpWrite;
        case 144:
            return t.BurnMtpFraming;
        case 240:
            return t.BurnNotStarted;
        case 253:
            return t.BurnStillRunning;
        default:
            return t.BurnFailed;
    }
}

// snprintf's count, bounded to what was actually stored.
size_t Stored(int written, size_t capacity) {
    // snprintf returns the length it wanted, which can exceed the buffer: 250 for a 192-byte
    // buffer gives 191, the characters before the terminator. A negative return, an encoding
    // error, counts as an empty line.
    if (written < 0 || capacity == 0) return 0;
    return static_cast<size_t>(written) < capacity ? static_cast<size_t>(written) : capacity - 1;
}

// What a failure's line says after its "> Chip N : " lead, for the gauge.
void ShowFailure(const link::ChannelSession& ch, std::string_view line) {
    if (ch.Gauge == nullptr) return;
    // The first separator found in this order wins, and the note is what follows it: "> Chip 2 :
    // Locked" gives "Locked". The last entry is the full-width colon, which has no space after it.
    for (std::string_view separator : {" : ", ": ", "："}) {
        const size_t at = line.find(separator);
        if (at != std::string_view::npos) {
            ch.Gauge->SetNote(line.substr(at + separator.size()));
            return;
        }
    }
    // With no separator, just the leading marks are dropped. A line made up of nothing but '>' and
    // spaces yields npos; min turns that into the line's size, so substr returns an empty view
    // instead of throwing.
    ch.Gauge->SetNote(line.substr(std::min(line.find_first_not_of("> "), line.size())));
}

// The step texts that tell a step succeeded.
seam::LineKind StepKind(std::string_view text) {
    // Compares whole texts by content, so callers must pass the text without its prefix; a success
    // text with anything added is logged as a plain step.
    const auto& t = editions::operationTexts();
    for (const char* success : {t.DownloadSuccess, t.ChipErased, t.ProgrammingSuccess,
                                t.VerifySuccess, t.ReadSuccess, t.CptReadSuccess, t.LockSuccess}) {
        if (text == success) return seam::LineKind::Success;
    }
    return seam::LineKind::Step;
}

}  // namespace

bool SeveralConnected(const AppContext& ctx) {
    int connected = 0;
    for (const link::ChannelSession& ch : ctx.Channels) connected += ch.Connected ? 1 : 0;
    return connected > 1;
}

void ShowOutcome(link::ChannelSession& ch, std::string_view note) {
    if (ch.Gauge != nullptr) ch.Gauge->SetNote(note);
}

void LogLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view line,
             seam::LineKind kind) {
    // The kind reaches the log only; the observer gets the channel and the bare line.
    if (ctx.Log != nullptr) ctx.Log->AppendMarkedLine(line, kind);
    if (ctx.Observer != nullptr) ctx.Observer->ChannelLine(ch, line);
}

size_t FormatResultLine(link::ChannelIndex channel, uint8_t code, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    const char* format = ResultFormat(code);
    int written = 0;
    if (format != nullptr) {
        written = std::snprintf(out, capacity, format, static_cast<int>(channel));
    } else {
        // These formats receive two numbers, channel first and code second, whereas the listed
        // ones receive the channel alone. Channel 2 has its own wording.
        const auto& t = editions::operationTexts();
        written = std::snprintf(out, capacity, channel == 2 ? t.ResultOtherChannel2 : t.ResultOther,
                                static_cast<int>(channel), static_cast<int>(code));
    }
    return Stored(written, capacity);
}

size_t FormatBurnErrorLine(uint8_t code, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    const int written = std::snprintf(out, capacity, editions::operationTexts().BurnErrorFormat,
                                      static_cast<int>(BurnErrorShownNumber(code)));
    size_t length = Stored(written, capacity);
    const char* text = BurnText(code);
    const size_t textLength = std::strlen(text);
    // One byte stays reserved for the terminator: with capacity 192 and a 20-character lead, up to
    // 171 characters of text are copied and the rest is cut.
    const size_t room = capacity - 1 - length;
    const size_t copied = textLength < room ? textLength : room;
    std::memcpy(out + length, text, copied);
    length += copied;
    out[length] = '\0';
    return length;
}

void LogChannelLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view text) {
    char line[kLineCapacity];
    const int written = std::snprintf(line, sizeof line, editions::operationTexts().ChannelPrefix,
                                      static_cast<int>(ch.Index));
    size_t length = Stored(written, sizeof line);
    const size_t room = sizeof line - 1 - length;
    const size_t copied = text.size() < room ? text.size() : room;
    // Copied by size because a string_view need not be terminated; the finished line is handed on
    // as a view too, so no terminator is written.
    std::memcpy(line + length, text.data(), copied);
    length += copied;
    LogLine(ctx, ch, std::string_view(line, length), StepKind(text));
}

void LogStepLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view text) {
    // A channel other than 1 is named even when it is the sole one connected.
    if (ch.Index != 1 || SeveralConnected(ctx)) {
        LogChannelLine(ctx, ch, text);
        return;
    }
    char line[kLineCapacity];
    const char* prefix = editions::operationTexts().StepPrefix;
    size_t length = std::strlen(prefix);
    if (length > sizeof line - 1) length = sizeof line - 1;
    std::memcpy(line, prefix, length);
    const size_t room = sizeof line - 1 - length;
    const size_t copied = text.size() < room ? text.size() : room;
    std::memcpy(line + length, text.data(), copied);
    length += copied;
    LogLine(ctx, ch, std::string_view(line, length), StepKind(text));
}

void ReportResult(AppContext& ctx, const link::ChannelSession& ch, uint8_t code) {
    char line[kLineCapacity];
    const size_t length = FormatResultLine(ch.Index, code, line, sizeof line);
    if (IsSuccess(code) && ctx.Shell != nullptr) ctx.Shell->Beep();
    // Both success codes, 0 and 6, leave the gauge note as it was; a failure replaces it with the
    // line's text.
    if (!IsSuccess(code)) ShowFailure(ch, std::string_view(line, length));
    LogLine(ctx, ch, std::string_view(line, length),
            IsSuccess(code) ? seam::LineKind::Success : seam::LineKind::Error);
}

// Leaves Busy and the countdown alone. EndChannel writes its own note, so a channel ended after
// this call loses the burn text from its gauge.
void ReportBurnError(AppContext& ctx, const link::ChannelSession& ch, uint8_t code) {
    char line[kLineCapacity];
    const size_t length = FormatBurnErrorLine(code, line, sizeof line);
    ShowFailure(ch, std::string_view(line, length));
    LogLine(ctx, ch, std::string_view(line, length), seam::LineKind::Error);
}

void StartChannel(AppContext& ctx, link::ChannelSession& ch, uint16_t maximum) {
    // Commands send their first request right after this call, and a chip read sends BlockIndex as
    // its first block, so the reset has to come before any request.
    ch.TransferStarted = false;
    ch.BlockIndex = 0;
    ch.RxCount = 0;
    ch.TimeoutTicks = 1000;
    // From here until EndChannel, a new command skips this channel.
    ch.Busy = true;
    ch.BlockLimit = ctx.Job.FlashSizeKB;
    if (ch.Gauge != nullptr) ch.Gauge->SetProgress(5);
    if (ctx.Shell != nullptr) ctx.Shell->BringChipSettingToFront();
    if (ch.Gauge != nullptr) {
        ch.Gauge->SetMaximum(maximum);
        ch.Gauge->SetColour(link::GaugeColour::Blue);
        // Clears the outcome left by the previous operation.
        ch.Gauge->SetNote({});
    }
}

namespace {

// Shared by the three ways an operation ends. The gauge is filled on failure too, so colour and
// note carry the outcome.
void EndChannel(link::ChannelSession& ch, uint8_t failed) {
    ch.Busy = false;
    ch.TimeoutTicks = 0;
    if (ch.Gauge != nullptr) {
        ch.Gauge->SetColour(failed != 0 ? link::GaugeColour::Red : link::GaugeColour::Blue);
        ch.Gauge->SetProgress(ch.Gauge->Maximum());
        const auto& t = editions::operationTexts();
        ch.Gauge->SetNote(failed != 0 ? t.OutcomeFailed : t.OutcomeOk);
    }
}

// One rule for every counter: a part counts when a Program, or an Auto run that went as far
// as programming it, ended well, and its record was kept.
bool Programmed(const link::ChannelSession& ch) {
    // A separate Verify does not count, since its part was not programmed by that run. In an Auto
    // run Operation holds the step reached, so one that ends at the blank check does not count
    // either.
    if (!ch.AutoMode) return ch.Operation == kOpProgram;
    return ch.Operation == kOpProgram || ch.Operation == kOpVerify || ch.Operation == kOpWriteLock;
}

void EndPart(AppContext& ctx, const link::ChannelSession& ch, int code) {
    const bool counts = code == 0 && Programmed(ch);
    // The observer hears of failed parts as well, and is asked before the counter moves; if it
    // returns false the part stays uncounted. Without an observer, the result alone decides.
    const bool kept = ctx.Observer == nullptr || ctx.Observer->OperationEnded(ch, code, counts);
    if (counts && kept) CountProgrammedChip(ctx, ch);
}

}  // namespace

void FinishChannel(AppContext& ctx, link::ChannelSession& ch, uint8_t failed) {
    EndChannel(ch, failed);
    EndPart(ctx, ch, failed);
}

void FailChannel(AppContext& ctx, link::ChannelSession& ch, uint8_t code) {
    // EndChannel comes first because it sets the general failure note, which ReportResult then
    // replaces with the specific one. The result line is also logged before the observer is told
    // that the operation ended.
    EndChannel(ch, 1);
    ReportResult(ctx, ch, code);
    // A failure reported as a success code still failed.
    EndPart(ctx, ch, code == 0 ? 1 : code);
}

void InterruptChannels(AppContext& ctx, std::string_view cause) {
    for (link::ChannelSession& ch : ctx.Channels) {
        if (!ch.Busy) continue;
        char text[kLineCapacity];
        // Length and pointer are passed as a pair because cause need not be terminated.
        const int written = std::snprintf(text, sizeof text, editions::operationTexts().Interrupted,
                                          static_cast<int>(cause.size()), cause.data());
        // Idle channels were skipped above, so they get neither a line nor a record.
        LogChannelLine(ctx, ch, std::string_view(text, Stored(written, sizeof text)));
        EndChannel(ch, 1);
        EndPart(ctx, ch, kEndInterrupted);
    }
}

}  // namespace kelvor::ops

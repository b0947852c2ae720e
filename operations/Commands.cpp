#include "operations/Commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "editions/OperationTexts.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "job/OptionView.h"
#include "link/Requests.h"
#include "link/SettingsBlock.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/OperationObserver.h"
#include "operations/ReplyHandlers.h"
#include "operations/SerialPlan.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

namespace {

using link::ChannelSession;

const editions::OperationTexts& Texts() {
    return editions::operationTexts();
}

// The checks a command makes, in this order.
enum Check : uint8_t {
    kCheckFound = 1,
    kCheckNotCpt = 2,
    kCheckChip = 4,
    kCheckImage = 8,
};

// The first request of an operation on one channel.
using FirstRequest = void (*)(AppContext&, ChannelSession&);

struct CommandPlan {
    uint8_t Checks;
    bool SetsAutoMode;
    bool AutoMode;
    const char* StartFormat;  // start line; %d is the channel number
    bool GaugeFromFlashSize;  // gauge maximum FlashSizeKB, else 1000
    FirstRequest First;
    bool OnlineSerial;  // the Prog command writes the on-line serial number first
};

void Refuse(AppContext& ctx, const char* text) {
    if (ctx.Boxes != nullptr) ctx.Boxes->Information(text);
}

bool PassesChecks(AppContext& ctx, uint8_t checks) {
    const job::JobSettings& job = ctx.Job;
    // Without the found check a command goes on to start slots 1..FoundDeviceCount, none
    // when nothing was found.
    const bool checkFound = (checks & kCheckFound) != 0 && Texts().CommandsCheckFound;
    if (checkFound && ctx.FoundDeviceCount == 0) {
        Refuse(ctx, Texts().PleaseConnectDevice);
        return false;
    }
    if ((checks & kCheckNotCpt) != 0 && job.FamilyCode == link::kFamilyCpt) {
        Refuse(ctx, Texts().CommandNotSupported);
        return false;
    }
    if ((checks & kCheckChip) != 0 && !job.ChipSelected) {
        Refuse(ctx, Texts().PleaseSelectChipFirst);
        return false;
    }
    if ((checks & kCheckImage) != 0 && !job.ImageLoaded) {
        Refuse(ctx, Texts().PleaseLoadObjectFile);
        return false;
    }
    return true;
}

// False when an option text is not a valid integer (its box has been shown): the command
// goes no further.
bool CollectOptions(AppContext& ctx) {
    return job::CollectJobSettings(ctx) != job::OptionResult::InvalidInteger;
}

void AppendStartLine(AppContext& ctx, const char* format, link::ChannelIndex channel) {
    if (ctx.Log == nullptr) return;
    char line[96];
    const int written = std::snprintf(line, sizeof line, format, static_cast<int>(channel));
    if (written <= 0) return;
    const size_t n =
        static_cast<size_t>(written) < sizeof line ? static_cast<size_t>(written) : sizeof line - 1;
    ctx.Log->AppendLine(std::string_view(line, n));
}

// Whether the channel in this slot takes part in a command that starts now.
bool Starts(const ChannelSession& ch) {
    return !ch.Busy && ch.Connected;
}

// The programmer-side serial numbers of a download, shared out among the n programmers
// that start it. False when the share cannot be made (its box has been shown).
bool ShareProgrammerSerials(AppContext& ctx, size_t slots, uint8_t n) {
    const job::JobSettings& job = ctx.Job;
    const bool counted =
        job.SNEnabled != 0 && !link::SettingsUseNbfVariant(job.FamilyCode, ctx.ProgrammerV4);
    const uint32_t stride = uint32_t{job.SNGain} * n;
    if (counted && n > 1 && stride > 0xFFFFu) {
        char text[256];
        const int written = std::snprintf(text, sizeof text, Texts().SerialGainTooWide,
                                          unsigned{job.SNGain}, int{n}, unsigned{stride});
        if (written > 0) Refuse(ctx, text);
        return false;
    }
    uint8_t k = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        ChannelSession& ch = ctx.Channels[slot];
        if (!Starts(ch)) continue;
        ++k;
        // Without programmer-side numbers the settings carry the job's (none at all when
        // the S/N function is off) for every programmer.
        ch.SerialShared = false;
        if (!counted) continue;
        SerialShare share{job.SNValue, job.SNGain};
        if (n > 1) (void)InterleavedShare(job.SNValue, job.SNGain, n, k, &share);
        ch.SerialShared = true;
        ch.SerialStart = share.Start;
        ch.SerialGain = share.Gain;
    }
    if (counted && n > 1 && ctx.Log != nullptr) {
        char line[256];
        const int written =
            std::snprintf(line, sizeof line, Texts().SerialShareLine, int{n}, unsigned{job.SNValue},
                          unsigned{job.SNGain}, unsigned{stride});
        if (written > 0) ctx.Log->AppendLine(line);
    }
    return true;
}

}  // namespace

void SetChannelSerial(AppContext& ctx, link::ChannelSession& ch, uint32_t serial) {
    job::JobSettings& job = ctx.Job;
    const uint32_t at = job.SNAddress;
    if (at > job::kImageSize - 4) return;
    ch.OnlineSerialSet = true;
    ch.OnlineSerial = serial;
    // The sums of the image this channel sends: its number in place of the image's bytes.
    std::array<uint8_t, 4> saved{};
    for (uint32_t i = 0; i < 4; ++i) {
        saved[i] = ctx.Image[at + i];
        ctx.Image[at + i] = static_cast<uint8_t>(serial >> (8 * i));
    }
    job::JobSettings sums = job;
    job::ComputeImageChecksums(sums, ctx.Image, job.RangeStart, job.RangeEnd);
    for (uint32_t i = 0; i < 4; ++i) ctx.Image[at + i] = saved[i];
    ch.OnlineCrc = sums.ImageCrc;
    ch.OnlineAcc = sums.ImageAcc;
}

bool OnlineSerialFits(const AppContext& ctx, std::string* refusal) {
    const job::JobSettings& job = ctx.Job;
    const link::WrittenRange written = link::ProgramWrittenRange(job);
    const uint64_t address = job.SNAddress;
    if (written.End >= written.First + 4u && address >= written.First &&
        address + 4u <= written.End) {
        return true;
    }
    if (refusal == nullptr) return false;
    char text[256];
    const uint32_t last = written.End >= written.First + 4u ? written.End - 4u : written.First;
    const int n = std::snprintf(text, sizeof text, Texts().SerialOutsideWritten,
                                unsigned{job.SNAddress}, unsigned{written.First}, unsigned{last});
    refusal->assign(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
    return false;
}

namespace {

void RunChannelCommand(AppContext& ctx, uint8_t operation, const CommandPlan& plan) {
    if (!PassesChecks(ctx, plan.Checks)) return;
    // Read once: the widgets are the slowest part of starting a command.
    const bool withOptions = ctx.Options != nullptr;
    const job::OptionState options = withOptions ? ctx.Options->ReadOptions() : job::OptionState{};
    if (withOptions && job::CollectJobSettings(ctx, options) == job::OptionResult::InvalidInteger) {
        return;
    }
    // FoundDeviceCount counts identify replies and may exceed the channels there are.
    const size_t slots = std::min<size_t>(ctx.FoundDeviceCount, link::kChannelCount);
    uint8_t parts = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        if (Starts(ctx.Channels[slot])) ++parts;
    }
    const bool online = plan.OnlineSerial && withOptions && job::OnlineSerialWanted(options);
    // A number that would not reach the chip is refused before anything is sent: a record
    // must never claim a number the part does not hold.
    if (online) {
        std::string refusal;
        if (!OnlineSerialFits(ctx, &refusal)) {
            if (ctx.Log != nullptr) ctx.Log->AppendLine(refusal);
            Refuse(ctx, refusal.c_str());
            return;
        }
    }
    // A part that could not be traced is not made.
    if (parts > 0 && ctx.Observer != nullptr && !ctx.Observer->ReadyForParts()) return;
    if (operation == kOpDownload && parts > 0 && ctx.Observer != nullptr) {
        // Programmers that count by themselves get a block of the series no other program
        // can be handed: their shares interleave from its start.
        uint32_t first = ctx.Job.SNValue;
        if (!ctx.Observer->ReserveDownloadSerials(parts, ctx.Job.SNGain, &first)) return;
        ctx.Job.SNValue = first;
    }
    if (operation == kOpDownload && !ShareProgrammerSerials(ctx, slots, parts)) return;
    if (plan.SetsAutoMode && plan.AutoMode && parts > 0 && ctx.Observer != nullptr &&
        !ctx.Observer->ReserveProgrammerSerials(parts)) {
        return;
    }
    bool serialSet = false;
    if (online) {
        // The numbers are reserved before they can reach a chip: a crash may skip them, never
        // hand one out twice. The series may have moved on in another program: its next
        // number is the one used.
        uint32_t first = ctx.Job.SNValue;
        if (parts > 0 && ctx.Observer != nullptr &&
            !ctx.Observer->ReserveOnlineSerials(ctx.Job.SNGain, parts, &first)) {
            return;
        }
        ctx.Job.SNValue = first;
        serialSet = job::InsertOnlineSerial(ctx) == job::OptionResult::Ok;
    }
    uint8_t k = 0;
    for (size_t slot = 0; slot < slots; ++slot) {
        ChannelSession& ch = ctx.Channels[slot];
        if (!Starts(ch)) continue;
        ++k;
        ch.Operation = operation;
        if (plan.SetsAutoMode) ch.AutoMode = plan.AutoMode;
        // The image holds the first programmer's number; each programmer of the run gets
        // the next one in turn in its own blocks. A verify checks what the program wrote.
        if (plan.OnlineSerial) {
            ch.OnlineSerialSet = false;
            if (serialSet)
                SetChannelSerial(ctx, ch, OnlineSerialFor(ctx.Job.SNValue, ctx.Job.SNGain, k));
        } else if (operation != kOpVerify) {
            ch.OnlineSerialSet = false;
        } else if (!ch.OnlineSerialSet && withOptions && job::OnlineSerialWanted(options) &&
                   OnlineSerialFits(ctx, nullptr)) {
            // A part programmed before this program started holds the number the operator
            // names in the S/N edit.
            SetChannelSerial(ctx, ch, ctx.Job.SNValue);
        }
        if (ctx.Observer != nullptr) ctx.Observer->OperationStarted(ch);
        AppendStartLine(ctx, plan.StartFormat, ch.Index);
        StartChannel(ctx, ch, plan.GaugeFromFlashSize ? ctx.Job.FlashSizeKB : uint16_t{1000});
        plan.First(ctx, ch);
    }
}

bool IsCpt(const AppContext& ctx) {
    return ctx.Job.FamilyCode == link::kFamilyCpt;
}
bool IsSi4010(const AppContext& ctx) {
    return ctx.Job.FamilyCode == link::kFamilySi4010;
}

void FirstDownload(AppContext& ctx, ChannelSession& ch) {
    if (IsCpt(ctx)) {
        link::SendCptDownload(ctx, ch);
    } else {
        link::NextDownloadStep(ctx, ch);
    }
}

void FirstBlankCheck(AppContext& ctx, ChannelSession& ch) {
    if (IsSi4010(ctx)) {
        link::SendSi4010BlankCheck(ctx, ch);
    } else {
        link::SendControl(ctx, ch, link::kCmdControl, link::kControlBlankCheck);
    }
}

void FirstErase(AppContext& ctx, ChannelSession& ch) {
    if (IsSi4010(ctx)) {
        link::SendSi4010BlankCheck(ctx, ch);
    } else {
        link::SendControl(ctx, ch, link::kCmdControl, link::kControlErase);
    }
}

void FirstProgram(AppContext& ctx, ChannelSession& ch) {
    if (IsCpt(ctx)) {
        link::StartCptProgram(ctx, ch);
    } else {
        link::NextProgramStep(ctx, ch);
    }
}

void FirstVerify(AppContext& ctx, ChannelSession& ch) {
    if (IsCpt(ctx)) {
        link::SendCptVerify(ctx, ch);
    } else {
        link::SendControl(ctx, ch, link::kCmdControl, link::kControlVerifyStart);
    }
}

void FirstAuto(AppContext& ctx, ChannelSession& ch) {
    if (IsCpt(ctx)) {
        link::StartCptProgram(ctx, ch);
    } else {
        link::SendControl(ctx, ch, link::kCmdControl, link::kControlBlankCheck);
    }
}

}  // namespace

void DownloadCommand(AppContext& ctx) {
    // A download is no Auto run, whatever ran before it.
    RunChannelCommand(ctx, kOpDownload,
                      {kCheckFound | kCheckChip | kCheckImage, true, false, Texts().StartDownload,
                       true, FirstDownload, false});
}

void BlankCheckCommand(AppContext& ctx) {
    RunChannelCommand(ctx, kOpBlankCheck,
                      {kCheckFound | kCheckNotCpt | kCheckChip, true, false,
                       Texts().StartBlankCheck, false, FirstBlankCheck, false});
}

void EraseCommand(AppContext& ctx) {
    RunChannelCommand(ctx, kOpErase,
                      {kCheckFound | kCheckNotCpt | kCheckChip, true, false, Texts().StartErase,
                       false, FirstErase, false});
}

void ProgramCommand(AppContext& ctx) {
    RunChannelCommand(ctx, kOpProgram,
                      {kCheckFound | kCheckChip | kCheckImage, true, false, Texts().StartProgram,
                       true, FirstProgram, true});
}

void VerifyCommand(AppContext& ctx) {
    RunChannelCommand(ctx, kOpVerify,
                      {kCheckFound | kCheckChip | kCheckImage, true, false, Texts().StartVerify,
                       false, FirstVerify, false});
}

void AutoCommand(AppContext& ctx) {
    // The CPT family has no blank check: its Auto run starts at the program step.
    const uint8_t operation = IsCpt(ctx) ? kOpProgram : kOpBlankCheck;
    RunChannelCommand(ctx, operation,
                      {kCheckFound | kCheckChip | kCheckImage, true, true, Texts().StartAuto, false,
                       FirstAuto, false});
}

link::ChannelIndex ReadChannelIndex(const AppContext& ctx) {
    for (const ChannelSession& ch : ctx.Channels) {
        if (ch.Port != nullptr) return ch.Index;
    }
    return 1;
}

void ReadChipMemoryCommand(AppContext& ctx) {
    ChannelSession& ch = ctx.Channel(ReadChannelIndex(ctx));
    if (ch.Busy) return;
    if (!ctx.Job.ChipSelected) {
        Refuse(ctx, Texts().PleaseSelectChipFirst);
        return;
    }
    if (!ch.Connected) {
        Refuse(ctx, Texts().PleaseConnectDevice);
        return;
    }
    if (!CollectOptions(ctx)) return;
    if (ctx.Observer != nullptr && !ctx.Observer->ReadyForParts()) return;
    ch.Operation = kOpRead;
    ch.AutoMode = false;
    if (ctx.Observer != nullptr) ctx.Observer->OperationStarted(ch);
    StartChannel(ctx, ch, ctx.Job.FlashSizeKB);
    if (ctx.Log != nullptr) ctx.Log->AppendLine(Texts().StartRead);
    link::SendControl(ctx, ch, link::kCmdReadBlock, ch.BlockIndex);
}

}  // namespace kelvor::ops

#include "operations/ReplyHandlers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "editions/OperationTexts.h"
#include "job/ImageJob.h"
#include "job/OptionView.h"
#include "link/GaugeModel.h"
#include "link/Requests.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/OperationObserver.h"
#include "operations/OperationTimer.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"

namespace kelvor::ops {

namespace {

using link::ChannelSession;

const editions::OperationTexts& Texts() {
    return editions::operationTexts();
}

constexpr uint8_t kResultPacketData = 42;
constexpr uint8_t kInterfaceLockAfterVerify = 0x10;

// How many data bytes the decoded reply really carries from offset 8: the smaller of its
// payload length and what lies between the header and the checksum.
size_t ReplyDataLength(const ChannelSession& ch) {
    const size_t length = ch.PacketLength;
    if (length < link::kHeaderSize + 2) return 0;
    const size_t payload =
        static_cast<size_t>(ch.PacketBuffer[6]) | (static_cast<size_t>(ch.PacketBuffer[7]) << 8);
    const size_t between = length - link::kHeaderSize - 2;
    return payload < between ? payload : between;
}

bool IsStatusReply(const ChannelSession& ch) {
    return ch.PacketLength >= link::kHeaderSize && ch.PacketBuffer[6] == 1 &&
           ch.PacketBuffer[7] == 0;
}

void SetProgress(ChannelSession& ch, int32_t value) {
    if (ch.Gauge != nullptr) ch.Gauge->SetProgress(value);
}

void FillGauge(ChannelSession& ch) {
    if (ch.Gauge != nullptr) ch.Gauge->SetProgress(ch.Gauge->Maximum());
}

// A status reply where data was asked for. A failing status is reported as it is; a success
// status must not end the operation with the success line, so it gets a line that says no
// data came; data shorter than the block is a length error.
void FailWithoutData(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    if (!IsStatusReply(ch)) {
        FailChannel(ctx, ch, kResultPacketData);
        return;
    }
    // The line first: the part's record ends with the line that says how it ended.
    char line[160];
    const int written = std::snprintf(line, sizeof line, Texts().NoDataReply,
                                      static_cast<int>(ch.Index), static_cast<int>(status));
    if (written > 0) {
        const size_t n = static_cast<size_t>(written) < sizeof line ? static_cast<size_t>(written)
                                                                    : sizeof line - 1;
        if (ctx.Log != nullptr) {
            ctx.Log->AppendMarkedLine(std::string_view(line, n), seam::LineKind::Error);
        }
        if (ctx.Observer != nullptr) ctx.Observer->ChannelLine(ch, std::string_view(line, n));
    }
    FinishChannel(ctx, ch, 1);
}

// The failure report of the Si4010 burn steps: burn codes have bit 7 set.
void FailSi4010(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if ((status & 0x80u) != 0) {
        ReportBurnError(ctx, ch, status);
    } else {
        ReportResult(ctx, ch, status);
    }
    FinishChannel(ctx, ch, 1);
}

// BlockIndex + 4, telling whether the transfer goes on (computed wide so that a limit near
// 65,535 cannot wrap the index back below it).
bool AdvanceBlock(ChannelSession& ch) {
    const uint32_t next = uint32_t{ch.BlockIndex} + 4u;
    ch.BlockIndex = static_cast<uint16_t>(next);
    SetProgress(ch, static_cast<int32_t>(ch.BlockIndex) + 1);
    return next < ch.BlockLimit;
}

bool LockAfterVerifyWanted(const AppContext& ctx) {
    if (ctx.Options != nullptr) return ctx.Options->LockAfterVerify();
    return (ctx.Job.InterfaceFlags & kInterfaceLockAfterVerify) != 0;
}

void StartProgramming(AppContext& ctx, ChannelSession& ch) {
    LogChannelLine(ctx, ch, Texts().StartChipProgramming);
    ch.Operation = kOpProgram;
    StartChannel(ctx, ch, ctx.Job.FlashSizeKB);
    link::NextProgramStep(ctx, ch);
}

void StartAutoErase(AppContext& ctx, ChannelSession& ch) {
    ch.Operation = kOpErase;
    ch.TimeoutTicks = 1000;
    StartChannel(ctx, ch, 500);
    link::SendControl(ctx, ch, link::kCmdControl, link::kControlErase);
}

constexpr size_t kMaxCompareRows = std::max(link::kImageBlockBytes, link::kCptReadBytes) / 16;

// Compares rows of reply data with the image from image index base. Rows from firstRow on
// are compared while their number is below rowEnd; each differing byte is shown, Abort ends
// the row and no row after one with a difference is compared. Returns true on a difference.
// The data is a private copy: the box runs a nested event loop in which the channel's
// buffers may change.
bool CompareRows(AppContext& ctx, const ChannelSession& ch, const uint8_t* data, size_t rows,
                 uint64_t base, int64_t firstRow, int64_t rowEnd, uint32_t* firstDifference) {
    // The rows to compare, inside the image, as one comparison: a matching block needs no
    // look row by row.
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(rows), rowEnd - firstRow);
    if (wanted > 0 && static_cast<size_t>(wanted) <= kMaxCompareRows &&
        base + 16 * static_cast<uint64_t>(wanted) <= job::kImageSize) {
        const size_t bytes = 16 * static_cast<size_t>(wanted);
        std::array<uint8_t, 16 * kMaxCompareRows> expected;
        link::ChannelImageBytes(ctx, ch, base, expected.data(), bytes);
        if (std::memcmp(expected.data(), data, bytes) == 0) return false;
    }
    bool differs = false;
    for (size_t r = 0; r < rows && !differs; ++r) {
        if (firstRow + static_cast<int64_t>(r) >= rowEnd) break;
        // A row that matches whole, inside the image, needs no byte-by-byte look.
        const uint64_t rowStart = base + 16 * r;
        if (rowStart + 16 <= job::kImageSize) {
            std::array<uint8_t, 16> expected;
            link::ChannelImageBytes(ctx, ch, rowStart, expected.data(), expected.size());
            if (std::memcmp(expected.data(), data + 16 * r, expected.size()) == 0) continue;
        }
        for (size_t c = 0; c < 16; ++c) {
            const uint64_t address = base + 16 * r + c;
            if (address >= job::kImageSize) return differs;
            // What this channel programmed: its own on-line serial number included.
            const uint8_t expected =
                link::ChannelImageByte(ctx, ch, static_cast<uint32_t>(address));
            const uint8_t actual = data[16 * r + c];
            if (expected == actual) continue;
            if (!differs) *firstDifference = static_cast<uint32_t>(address);
            differs = true;
            // The box names the programmer it is about: several may be verifying at once.
            std::string text;
            int written = 0;
            if (!ch.PortName.empty()) {
                text.resize(std::strlen(Texts().VerifyDifferenceWhere) + ch.PortName.size() + 16);
                written = std::snprintf(text.data(), text.size(), Texts().VerifyDifferenceWhere,
                                        static_cast<int>(ch.Index), ch.PortName.c_str());
                text.resize(written > 0 ? std::min(static_cast<size_t>(written), text.size() - 1)
                                        : 0);
            }
            char difference[128];
            written = std::snprintf(difference, sizeof difference, Texts().VerifyDifference,
                                    static_cast<unsigned>(address), static_cast<unsigned>(expected),
                                    static_cast<unsigned>(actual));
            if (written > 0) {
                text.append(difference,
                            std::min(static_cast<size_t>(written), sizeof difference - 1));
            }
            if (ctx.Boxes == nullptr ||
                ctx.Boxes->VerifyDifference(text) == seam::VerifyAnswer::Abort) {
                break;
            }
        }
    }
    return differs;
}

// A verify that found the image and the chip apart: the gauge shows where they first differ.
void FailVerify(AppContext& ctx, ChannelSession& ch, uint32_t firstDifference) {
    FailChannel(ctx, ch, kResultVerifyMismatch);
    char note[64];
    const int n = std::snprintf(note, sizeof note, Texts().OutcomeVerifyError, firstDifference);
    if (n > 0)
        ShowOutcome(ch, std::string_view(note, std::min(static_cast<size_t>(n), sizeof note - 1)));
}

uint64_t FlashBase(const AppContext& ctx) {
    return uint64_t{ctx.Job.FlashStart & ~0xFu};
}

// Copies count reply bytes into the image from index first, within the image.
void StoreInImage(AppContext& ctx, const uint8_t* data, uint64_t first, size_t count) {
    if (first >= job::kImageSize) return;
    const uint64_t room = job::kImageSize - first;
    const size_t n = count < room ? count : static_cast<size_t>(room);
    std::memcpy(ctx.Image.data() + first, data, n);
}

// The end of a good verify: the lock byte when it is wanted, else the channel is done.
void VerifySucceeded(AppContext& ctx, ChannelSession& ch, bool lockLineWithPrefix) {
    LogChannelLine(ctx, ch, Texts().VerifySuccess);
    if (LockAfterVerifyWanted(ctx)) {
        ch.Operation = kOpWriteLock;
        ch.TimeoutTicks = link::kStepTimeoutTicks;
        StartChannel(ctx, ch, 100);
        if (lockLineWithPrefix) {
            LogChannelLine(ctx, ch, Texts().WriteSecurityLock);
        } else {
            LogStepLine(ctx, ch, Texts().WriteSecurityLock);
        }
        link::SendControl(ctx, ch, link::kCmdControl, link::kControlWriteLock);
    } else {
        FinishChannel(ctx, ch, 0);
    }
}

// The programmer compared the chip itself and says so in byte 8 of its reply: 6 when the
// chip matches. Any other value is the failure's code, except 0, whose line would report a
// success on a failed verify: that is the verify error it stands for.
void VerifyByProgrammer(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    if (ReplyDataLength(ch) < 1) {
        FailChannel(ctx, ch, kResultPacketData);
        return;
    }
    const uint8_t answer = ch.PacketBuffer[link::kHeaderSize];
    if (answer != kResultSuccessAlt) {
        FailChannel(ctx, ch, answer == kResultSuccess ? kResultVerifyMismatch : answer);
        return;
    }
    VerifySucceeded(ctx, ch, true);
}

}  // namespace

void DownloadReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    if (!ch.TransferStarted) {
        ch.BlockIndex = 0;
        ch.TransferStarted = true;
        link::NextDownloadStep(ctx, ch);
    } else {
        const uint32_t next = uint32_t{ch.BlockIndex} + 4u;
        ch.BlockIndex = static_cast<uint16_t>(next);
        if (next < ch.BlockLimit) {
            link::NextDownloadStep(ctx, ch);
        } else {
            LogChannelLine(ctx, ch, Texts().DownloadSuccess);
            FinishChannel(ctx, ch, 0);
        }
    }
    SetProgress(ch, static_cast<int32_t>(ch.BlockIndex) + 1);
}

void CptDownloadReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    if (!ch.TransferStarted) {
        ch.TransferStarted = true;
        link::SendCptDownload(ctx, ch);
    } else {
        LogChannelLine(ctx, ch, Texts().DownloadSuccess);
        FinishChannel(ctx, ch, 0);
    }
    FillGauge(ch);
}

void EraseReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    LogChannelLine(ctx, ch, Texts().ChipErased);
    if (ch.AutoMode) {
        StartProgramming(ctx, ch);
    } else {
        FinishChannel(ctx, ch, 0);
    }
}

void BlankCheckReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (IsSuccess(status)) {
        LogStepLine(ctx, ch, Texts().ChipBlank);
        if (ch.AutoMode) {
            StartProgramming(ctx, ch);
        } else {
            FinishChannel(ctx, ch, 0);
        }
        return;
    }
    if (status == kResultNotBlank) {
        LogStepLine(ctx, ch, Texts().ChipNotBlank);
        if (ch.AutoMode) {
            LogStepLine(ctx, ch, Texts().DoChipErase);
            StartAutoErase(ctx, ch);
        } else {
            FinishChannel(ctx, ch, status);
        }
        return;
    }
    if ((status == kResultReadProtected || status == kResultCommandError) && ch.AutoMode) {
        LogStepLine(ctx, ch, Texts().ChipLockedErasing);
        StartAutoErase(ctx, ch);
        return;
    }
    FailChannel(ctx, ch, status);
}

void Si4010BlankCheckReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (IsSuccess(status)) {
        LogStepLine(ctx, ch, Texts().ChipBlank);
        FinishChannel(ctx, ch, 0);
        return;
    }
    FailSi4010(ctx, ch, status);
}

void ProgramReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    if (AdvanceBlock(ch)) {
        link::NextProgramStep(ctx, ch);
        return;
    }
    LogChannelLine(ctx, ch, Texts().ProgrammingSuccess);
    if (ch.AutoMode) {
        LogChannelLine(ctx, ch, Texts().StartDataVerify);
        ch.Operation = kOpVerify;
        ch.TimeoutTicks = link::kStepTimeoutTicks;
        StartChannel(ctx, ch, ctx.Job.FlashSizeKB);
        link::SendControl(ctx, ch, link::kCmdReadBlock, ch.BlockIndex);
    } else {
        FinishChannel(ctx, ch, 0);
    }
}

void Si4010ProgramReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailSi4010(ctx, ch, status);
        return;
    }
    ch.BlockIndex = static_cast<uint16_t>(ch.BlockIndex + 1u);
    SetProgress(ch, 6);
    if (ch.BlockIndex < ctx.Job.ReservedPages) {
        link::NextProgramStep(ctx, ch);
        return;
    }
    LogChannelLine(ctx, ch, Texts().ProgrammingSuccess);
    FinishChannel(ctx, ch, 0);
}

void CptProgramReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    FillGauge(ch);
    LogChannelLine(ctx, ch, Texts().ProgrammingSuccess);
    if (ch.AutoMode) {
        LogChannelLine(ctx, ch, Texts().StartDataVerify);
        ch.Operation = kOpVerify;
        ch.TimeoutTicks = link::kStepTimeoutTicks;
        StartChannel(ctx, ch, ctx.Job.FlashSizeKB);
        link::SendCptVerify(ctx, ch);
    } else {
        FinishChannel(ctx, ch, 0);
    }
}

void VerifyReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    // Where the programmer judges the chip, its verdict is a status reply to the first verify
    // request. Data is never read as a verdict: it is compared here. Once blocks have been
    // compared, a verdict would pass the blocks not yet read, so it is no answer then.
    const bool byProgrammer = Texts().VerifyByProgrammerStatus;
    if (byProgrammer && IsStatusReply(ch) && ch.BlockIndex == 0) {
        VerifyByProgrammer(ctx, ch, status);
        return;
    }
    if (ReplyDataLength(ch) < link::kImageBlockBytes) {
        FailWithoutData(ctx, ch, status);
        return;
    }
    std::array<uint8_t, link::kImageBlockBytes> data;
    std::memcpy(data.data(), ch.PacketBuffer.data() + link::kHeaderSize, data.size());
    const uint16_t block = ch.BlockIndex;
    const int64_t rowEnd = int64_t{ch.BlockLimit} * 64 - int64_t{ctx.Job.ReservedPages} * 16;
    uint32_t difference = 0;
    const bool differs = CompareRows(ctx, ch, data.data(), data.size() / 16,
                                     FlashBase(ctx) + uint64_t{block} * 1024u, int64_t{block} * 64,
                                     rowEnd, &difference);
    if (differs) {
        FailVerify(ctx, ch, difference);
        return;
    }
    if (AdvanceBlock(ch)) {
        link::SendControl(ctx, ch, link::kCmdReadBlock, ch.BlockIndex);
        return;
    }
    VerifySucceeded(ctx, ch, byProgrammer);
}

void CptVerifyReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (ReplyDataLength(ch) < link::kCptReadBytes) {
        FailWithoutData(ctx, ch, status);
        return;
    }
    std::array<uint8_t, link::kCptReadBytes> data;
    std::memcpy(data.data(), ch.PacketBuffer.data() + link::kHeaderSize, data.size());
    uint32_t difference = 0;
    const bool differs =
        CompareRows(ctx, ch, data.data(), data.size() / 16, link::CptStartIndex(ctx.Job), 0,
                    int64_t{data.size() / 16}, &difference);
    if (differs) {
        FailVerify(ctx, ch, difference);
        return;
    }
    LogChannelLine(ctx, ch, Texts().VerifySuccess);
    FinishChannel(ctx, ch, 0);
}

void ReadReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (status != kResultSuccess || ReplyDataLength(ch) < link::kImageBlockBytes) {
        FailWithoutData(ctx, ch, status);
        return;
    }
    StoreInImage(ctx, ch.PacketBuffer.data() + link::kHeaderSize,
                 FlashBase(ctx) + uint64_t{ch.BlockIndex} * 1024u, link::kImageBlockBytes);
    if (AdvanceBlock(ch)) {
        link::SendControl(ctx, ch, link::kCmdReadBlock, ch.BlockIndex);
        return;
    }
    LogStepLine(ctx, ch, Texts().ReadSuccess);
    FinishChannel(ctx, ch, 0);

    job::JobSettings& job = ctx.Job;
    job.FileEnd = job.FlashEnd;
    job.FileStart = job.FlashStart;
    job.RangeStart = job.FlashStart;
    job.RangeEnd = job.FlashEnd;
    job.ImageLoaded = true;
    job::ReportImage(ctx, job.RangeStart, job.RangeEnd);
    job::FillHexViewer(ctx, job.RangeStart, job.RangeEnd);
}

void CptReadReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (status != kResultSuccess || ReplyDataLength(ch) < link::kCptReadBytes) {
        FailWithoutData(ctx, ch, status);
        return;
    }
    LogChannelLine(ctx, ch, Texts().CptReadSuccess);
    StoreInImage(ctx, ch.PacketBuffer.data() + link::kHeaderSize, link::CptStartIndex(ctx.Job),
                 link::kCptReadBytes);
    FinishChannel(ctx, ch, 0);
    job::ReportCptImage(ctx);
}

void LockReply(AppContext& ctx, ChannelSession& ch, uint8_t status) {
    if (!IsSuccess(status)) {
        FailChannel(ctx, ch, status);
        return;
    }
    LogStepLine(ctx, ch, Texts().LockSuccess);
    FinishChannel(ctx, ch, 0);
}

}  // namespace kelvor::ops

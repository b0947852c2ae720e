/*
 * Drives time for the channels: each tick advances gauges, counts time-outs down and ends what has
 * waited too long. Busy channels take one path, which closes the operation as failed; idle ones
 * take another, which writes a line and, for a searched channel, tells the search. TickHasWork
 * applies the same conditions without changing anything, so the two must be kept in step. The
 * programmed-part counter and its panel are also kept here.
 */
#include "operations/OperationTimer.h"

#include <cstdio>

#include "editions/OperationTexts.h"
#include "link/GaugeModel.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/OperationObserver.h"
#include "operations/ReplyHandlers.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

namespace {

// Operations whose gauge creeps with the ticks; the others advance by their replies.
bool CreepsWithTicks(uint8_t operation) {
    // The last test takes in every operation code from kOpWriteLock upwards, so a new code above
    // it creeps too.
    return operation == kOpErase || operation == kOpBlankCheck || operation == kOpVerify ||
           operation >= kOpWriteLock;
}

void WriteLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view line) {
    LogLine(ctx, ch, line, seam::LineKind::Error);
}

void AppendTimeoutLine(AppContext& ctx, const link::ChannelSession& ch) {
    if (ctx.Log == nullptr) return;
    const auto& t = editions::operationTexts();
    // The wording depends on ch.Busy and ch.Operation, so this must run before the channel is
    // finished.
    if (!ch.Busy) {
        WriteLine(ctx, ch, t.TimeoutChannel1Idle);
        return;
    }
    // Among several programmers, channel 1's line names its channel too.
    if (ch.Index == 1 && !SeveralConnected(ctx)) {
        WriteLine(ctx, ch, t.TimeoutChannel1);
        return;
    }
    char line[96];
    const char* format = ch.Operation == kOpDownload ? t.TimeoutDownload : t.TimeoutOther;
    const int written = std::snprintf(line, sizeof line, format, static_cast<int>(ch.Index));
    if (written <= 0) return;
    // written is the untruncated length; a text needing 120 characters is cut to the 95 that fit
    // before the terminator.
    const size_t n =
        static_cast<size_t>(written) < sizeof line ? static_cast<size_t>(written) : sizeof line - 1;
    WriteLine(ctx, ch, std::string_view(line, n));
}

// Idle, only channel 1 and the channel a search waits on count down: the wait for the
// identify answer. (A good identification disarms it, so no time-out line follows a found
// programmer.)
bool CountsDownIdle(const AppContext& ctx, const link::ChannelSession& ch) {
    return ch.Index == 1 || ctx.Search.Channel == ch.Index;
}

}  // namespace

bool TickHasWork(const AppContext& ctx) {
    for (const link::ChannelSession& ch : ctx.Channels) {
        // A busy channel counts as work even with its countdown at 0, because the next tick ends
        // it.
        if (ch.Busy) return true;
        if (ch.TimeoutTicks > 0 && CountsDownIdle(ctx, ch)) return true;
    }
    return false;
}

void OperationTimerTick(AppContext& ctx) {
    for (link::ChannelSession& ch : ctx.Channels) {
        if (ch.Busy) {
            if (CreepsWithTicks(ch.Operation) && ch.Gauge != nullptr) {
                ch.Gauge->SetProgress(ch.Gauge->Progress() + 1);
            }
            // The guard keeps a countdown already at 0 from being decremented. A busy channel with
            // 1 or 0 left ends on this tick; one with 1000 ends on the 1000th, after 10 s at 10 ms
            // a tick.
            if (ch.TimeoutTicks > 0) --ch.TimeoutTicks;
            if (ch.TimeoutTicks == 0) {
                AppendTimeoutLine(ctx, ch);
                // Code 1 marks a failure seen by the computer rather than reported by the
                // programmer.
                FinishChannel(ctx, ch, 1);
                ShowOutcome(ch, editions::operationTexts().OutcomeTimeout);
            }
            continue;
        }
        // An idle countdown at 0 is disarmed, not expired, so it is skipped; otherwise the
        // time-out line would come again on every tick.
        if (!CountsDownIdle(ctx, ch) || ch.TimeoutTicks == 0) continue;
        // Read before the line is written, so the choice below rests on the search as it stood at
        // this tick.
        const bool searched = ctx.Search.Channel == ch.Index;
        --ch.TimeoutTicks;
        if (ch.TimeoutTicks == 0) {
            AppendTimeoutLine(ctx, ch);
            if (searched) link::SearchChannelLost(ctx, ch);
        }
    }
}

void CountProgrammedChip(AppContext& ctx, const link::ChannelSession&) {
    SetProgrammedCount(ctx, ctx.ProgrammedCount + 1);
}

void SetProgrammedCount(AppContext& ctx, uint32_t count) {
    // The count is stored before the shell check, so it stays right when there is no window to
    // show it.
    ctx.ProgrammedCount = count;
    if (ctx.Shell == nullptr) return;
    char text[48];
    const int written = std::snprintf(text, sizeof text, editions::operationTexts().CounterPanel,
                                      static_cast<int>(ctx.ProgrammedCount));
    if (written <= 0) return;
    // As above, the length is capped at what the buffer holds, here 47 characters.
    const size_t n =
        static_cast<size_t>(written) < sizeof text ? static_cast<size_t>(written) : sizeof text - 1;
    ctx.Shell->SetCounterPanel(std::string_view(text, n));
}

}  // namespace kelvor::ops

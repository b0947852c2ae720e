#include "operations/ReplyDispatch.h"

#include "editions/OperationTexts.h"
#include "link/LinkFrame.h"
#include "link/Requests.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/ReplyHandlers.h"

namespace kelvor::ops {

namespace {

using Handler = void (*)(AppContext&, link::ChannelSession&, uint8_t);

// The handler of an operation for the three family classes that route differently.
struct Route {
    uint8_t Operation;
    Handler Cpt;
    Handler Si4010;
    Handler Other;
};

constexpr Route kRoutes[] = {
    {kOpDownload, CptDownloadReply, DownloadReply, DownloadReply},
    {kOpErase, EraseReply, EraseReply, EraseReply},
    {kOpBlankCheck, BlankCheckReply, Si4010BlankCheckReply, BlankCheckReply},
    {kOpProgram, CptProgramReply, Si4010ProgramReply, ProgramReply},
    {kOpVerify, CptVerifyReply, VerifyReply, VerifyReply},
    {kOpRead, CptReadReply, ReadReply, ReadReply},
    {kOpWriteLock, LockReply, LockReply, LockReply},
};

// True while the channel waits for the answer to a request it sent.
bool AwaitsReply(const link::ChannelSession& channel) {
    return channel.Busy && channel.OutstandingCommand != 0;
}

// A reply that nothing waits for: a late answer after a time-out, a duplicate, or noise on
// an idle line. It must drive nothing, so it only gets its line. An idle channel awaits no
// answer, so the receive event's countdown is disarmed again: a stray reply must not end in a
// time-out line on a channel that runs nothing.
void IgnoreReply(AppContext& ctx, link::ChannelSession& channel) {
    if (!channel.Busy) channel.TimeoutTicks = 0;
    LogChannelLine(ctx, channel, editions::operationTexts().ReplyIgnored);
}

}  // namespace

void DispatchReply(AppContext& ctx, link::ChannelSession& channel) {
    uint16_t length = 0;
    const uint8_t decoded =
        link::DecodeLinkFrame(channel.RxBuffer.data(), &channel.RxCount,
                              channel.PacketBuffer.data(), channel.PacketBuffer.size(), &length);
    channel.PacketLength = length;
    if (!AwaitsReply(channel)) {
        IgnoreReply(ctx, channel);
        return;
    }
    if (decoded != link::kResultOk) {
        FailChannel(ctx, channel, decoded);
        return;
    }
    // The programmer answers with the command byte of the request it answers.
    if (channel.PacketBuffer[0] != channel.OutstandingCommand) {
        IgnoreReply(ctx, channel);
        return;
    }
    // Answered: a second reply to the same request (also one arriving while a handler's box
    // is open) is not taken for the answer to anything.
    channel.OutstandingCommand = 0;
    const uint8_t status = link::CheckReplyPacket(channel.PacketBuffer.data(), length);

    for (const Route& route : kRoutes) {
        if (route.Operation != channel.Operation) continue;
        const uint8_t family = ctx.Job.FamilyCode;
        const Handler handler = family == link::kFamilyCpt      ? route.Cpt
                                : family == link::kFamilySi4010 ? route.Si4010
                                                                : route.Other;
        handler(ctx, channel, status);
        return;
    }
    channel.Busy = false;
}

}  // namespace kelvor::ops

#include "operations/ReplyDispatch.h"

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

}  // namespace

void DispatchReply(AppContext& ctx, link::ChannelSession& channel) {
    uint16_t length = 0;
    const uint8_t decoded =
        link::DecodeLinkFrame(channel.RxBuffer.data(), &channel.RxCount,
                              channel.PacketBuffer.data(), channel.PacketBuffer.size(), &length);
    channel.PacketLength = length;
    if (decoded != link::kResultOk) {
        FailChannel(ctx, channel, decoded);
        return;
    }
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

#include "operations/ChannelEvents.h"

#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/ReplyDispatch.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

void ReplySink::FrameReceived(link::ChannelSession& channel) {
    if (!channel.Connected) {
        link::HandleIdentityReply(ctx_, channel);
    } else {
        DispatchReply(ctx_, channel);
    }
}

}  // namespace kelvor::ops

// The channel events on the whole application state: each binds what the link needs of it.
namespace kelvor::ops {

namespace {

link::ChannelSession* SessionOf(AppContext& ctx, link::ChannelIndex channel) {
    if (channel < 1 || channel > link::kChannelCount) return nullptr;
    return &ctx.Channel(channel);
}

}  // namespace

void ReceiveData(AppContext& ctx, link::ChannelSession& channel, const uint8_t* bytes,
                 size_t count) {
    ReplySink sink(ctx);
    link::ReceiveData(sink, channel, bytes, count);
}

void ReceiveData(AppContext& ctx, link::ChannelIndex channel, const uint8_t* bytes, size_t count) {
    if (link::ChannelSession* session = SessionOf(ctx, channel)) {
        ReceiveData(ctx, *session, bytes, count);
    }
}

void RequestHangup(AppContext& ctx, link::ChannelSession& channel) {
    if (ctx.Ports != nullptr) {
        link::RequestHangup(*ctx.Ports, channel);
    } else {
        if (channel.Port != nullptr) channel.Port->Close();
        channel.Connected = false;
        channel.PortName.clear();
    }
    // A port that vanished while a search waited on it gives its channel to the next port.
    link::SearchChannelLost(ctx, channel);
}

void RequestHangup(AppContext& ctx, link::ChannelIndex channel) {
    if (link::ChannelSession* session = SessionOf(ctx, channel)) RequestHangup(ctx, *session);
}

void ListProgrammerPorts(AppContext& ctx, link::PortEnumerator& ports) {
    if (ctx.Ports != nullptr) link::ListProgrammerPorts(*ctx.Ports, ports);
}

void ComboBoxCOMChange(AppContext& ctx, int selectedIndex) {
    if (ctx.Ports != nullptr)
        link::ComboBoxCOMChange(*ctx.Ports, selectedIndex, ctx.SelectedPortName);
}

void BitBtnFreshClick(AppContext& ctx, link::PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    link::CloseAllChannels(ctx);
    link::BitBtnFreshClick(*ctx.Ports, nullptr, ports, ctx.SelectedPortName);
}

void RefreshProgrammerPorts(AppContext& ctx, link::PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    link::RefreshProgrammerPorts(*ctx.Ports, ctx.Channels.data(), ctx.Channels.size(), ports,
                                 ctx.SelectedPortName);
}

void BitBtnFreshClick(AppContext& ctx, link::ChannelIndex channel, link::PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    link::BitBtnFreshClick(*ctx.Ports, SessionOf(ctx, channel), ports, ctx.SelectedPortName);
}

}  // namespace kelvor::ops

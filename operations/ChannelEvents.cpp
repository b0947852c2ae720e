#include "operations/ChannelEvents.h"

#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/ReplyDispatch.h"
#include "operations/WindowInterfaces.h"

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
namespace kelvor::link {

namespace {

ChannelSession* SessionOf(ops::AppContext& ctx, ChannelIndex channel) {
    if (channel < 1 || channel > kChannelCount) return nullptr;
    return &ctx.Channel(channel);
}

}  // namespace

void ReceiveData(ops::AppContext& ctx, ChannelSession& channel, const uint8_t* bytes,
                 size_t count) {
    ops::ReplySink sink(ctx);
    ReceiveData(sink, channel, bytes, count);
}

void ReceiveData(ops::AppContext& ctx, ChannelIndex channel, const uint8_t* bytes, size_t count) {
    if (ChannelSession* session = SessionOf(ctx, channel)) {
        ReceiveData(ctx, *session, bytes, count);
    }
}

void RequestHangup(ops::AppContext& ctx, ChannelSession& channel) {
    if (ctx.Ports != nullptr) {
        RequestHangup(*ctx.Ports, channel);
    } else {
        if (channel.Port != nullptr) channel.Port->Close();
        channel.Connected = false;
        channel.PortName.clear();
    }
    // A port that vanished while a search waited on it gives its channel to the next port.
    SearchChannelLost(ctx, channel);
}

void RequestHangup(ops::AppContext& ctx, ChannelIndex channel) {
    if (ChannelSession* session = SessionOf(ctx, channel)) RequestHangup(ctx, *session);
}

void ListProgrammerPorts(ops::AppContext& ctx, PortEnumerator& ports) {
    if (ctx.Ports != nullptr) ListProgrammerPorts(*ctx.Ports, ports);
}

void ComboBoxCOMChange(ops::AppContext& ctx, int selectedIndex) {
    if (ctx.Ports != nullptr) ComboBoxCOMChange(*ctx.Ports, selectedIndex, ctx.SelectedPortName);
}

void BitBtnFreshClick(ops::AppContext& ctx, PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    CloseAllChannels(ctx);
    BitBtnFreshClick(*ctx.Ports, nullptr, ports, ctx.SelectedPortName);
}

void RefreshProgrammerPorts(ops::AppContext& ctx, PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    RefreshProgrammerPorts(*ctx.Ports, ctx.Channels.data(), ctx.Channels.size(), ports,
                           ctx.SelectedPortName);
}

void BitBtnFreshClick(ops::AppContext& ctx, ChannelIndex channel, PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    BitBtnFreshClick(*ctx.Ports, SessionOf(ctx, channel), ports, ctx.SelectedPortName);
}

}  // namespace kelvor::link

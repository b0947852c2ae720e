#include "link/ChannelLink.h"

#include <cstring>

#include "editions/LinkTexts.h"
#include "link/Identify.h"
#include "link/LinkFrame.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/ReplyDispatch.h"
#include "operations/WindowInterfaces.h"

namespace kelvor::link {

namespace {

ChannelSession* SessionOf(ops::AppContext& ctx, ChannelIndex channel) {
    if (channel < 1 || channel > kChannelCount) return nullptr;
    return &ctx.Channel(channel);
}

// Appends a chunk behind the bytes held; when it does not fit, the oldest bytes go.
void AppendReceived(ChannelSession& channel, const uint8_t* bytes, size_t count) {
    auto& rx = channel.RxBuffer;
    if (count >= rx.size()) {
        std::memcpy(rx.data(), bytes + (count - rx.size()), rx.size());
        channel.RxCount = static_cast<uint16_t>(rx.size());
        return;
    }
    size_t held = channel.RxCount;
    if (held > rx.size()) held = rx.size();  // never trust a count beyond the buffer
    if (held + count > rx.size()) {
        const size_t drop = held + count - rx.size();
        std::memmove(rx.data(), rx.data() + drop, held - drop);
        held -= drop;
    }
    std::memcpy(rx.data() + held, bytes, count);
    channel.RxCount = static_cast<uint16_t>(held + count);
}

}  // namespace

void ReceiveData(ops::AppContext& ctx, ChannelSession& channel, const uint8_t* bytes,
                 size_t count) {
    channel.TimeoutTicks = kReceiveTimeoutTicks;
    if (bytes != nullptr && count > 0) AppendReceived(channel, bytes, count);
    if (!HasCompleteFrame(channel.RxBuffer.data(), channel.RxCount)) return;
    if (!channel.Connected) {
        HandleIdentityReply(ctx, channel);
    } else {
        ops::DispatchReply(ctx, channel);
    }
    channel.RxCount = 0;
}

void ReceiveData(ops::AppContext& ctx, ChannelIndex channel, const uint8_t* bytes, size_t count) {
    if (ChannelSession* session = SessionOf(ctx, channel)) {
        ReceiveData(ctx, *session, bytes, count);
    }
}

uint16_t SendPacket(ChannelSession& channel, uint16_t n) {
    if (n == 0 || n > channel.PacketBuffer.size()) return 0;
    channel.OutstandingCommand = channel.PacketBuffer[0];
    const uint16_t length = EncodeLinkFrame(channel.PacketBuffer.data(), n, channel.TxFrame.data());
    if (channel.Port != nullptr) (void)channel.Port->Write(channel.TxFrame.data(), length);
    return length;
}

void RequestHangup(ops::AppContext& ctx, ChannelSession& channel) {
    if (channel.Port != nullptr) channel.Port->Close();
    channel.Connected = false;
    if (ctx.Ports == nullptr) return;
    if (ctx.Ports->EntryCount() > 0) ctx.Ports->RemoveFirstEntry();
    if (ctx.Ports->EntryCount() == 0) ctx.Ports->SetText(editions::linkTexts().PortListAfterHangup);
}

void RequestHangup(ops::AppContext& ctx, ChannelIndex channel) {
    if (ChannelSession* session = SessionOf(ctx, channel)) RequestHangup(ctx, *session);
}

void ListProgrammerPorts(ops::AppContext& ctx, PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    for (const std::string& name : ports.Candidates()) {
        if (ports.CanOpenExclusively(name)) ctx.Ports->AddEntry(name);
    }
    const size_t entries = ctx.Ports->EntryCount();
    if (entries > 0) {
        ctx.Ports->SetText(ctx.Ports->Entry(entries - 1));
    } else {
        ctx.Ports->SetText(editions::linkTexts().PortListEmpty);
    }
}

void ComboBoxCOMChange(ops::AppContext& ctx, int selectedIndex) {
    if (ctx.Ports == nullptr || selectedIndex < 0) return;
    const auto index = static_cast<size_t>(selectedIndex);
    if (index >= ctx.Ports->EntryCount()) return;
    ctx.SelectedPortName = ctx.Ports->Entry(index);
}

void BitBtnFreshClick(ops::AppContext& ctx, ChannelIndex channel, PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    ctx.Ports->ClearEntries();
    if (ChannelSession* session = SessionOf(ctx, channel)) {
        if (session->Port != nullptr && session->Port->IsOpen()) session->Port->Close();
        session->Connected = false;
        session->Busy = false;
    }
    ListProgrammerPorts(ctx, ports);
    ctx.SelectedPortName = ctx.Ports->Text();
}

}  // namespace kelvor::link

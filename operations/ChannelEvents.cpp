/*
 * Connects the link layer's channel events and port actions to the application state. Received
 * bytes pass through a ReplySink, which hands a frame to the identification while its channel is
 * not yet connected and to DispatchReply afterwards. Hang-ups and port list actions go on to link
 * functions with the parts of AppContext they need. Overloads that take a channel index look up
 * the session through SessionOf first. Without ctx.Ports the port list actions do nothing, while a
 * hang-up still closes the port and resets the session itself.
 */
#include "operations/ChannelEvents.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editions/OperationTexts.h"
#include "link/GaugeModel.h"
#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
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

// Channels count from 1, so 0 is refused like an index above kChannelCount. On nullptr the
// ReceiveData and RequestHangup overloads do nothing.
link::ChannelSession* SessionOf(AppContext& ctx, link::ChannelIndex channel) {
    if (channel < 1 || channel > link::kChannelCount) return nullptr;
    return &ctx.Channel(channel);
}

// A programmer went away: the operator hears of it at once, not from a time-out later. A
// running operation ends now as failed; the other channels go on.
void ReportUnplugged(AppContext& ctx, link::ChannelSession& ch, const std::string& port,
                     bool busy) {
    const auto& t = editions::operationTexts();
    std::string line(std::strlen(t.ChannelUnplugged) + port.size() + 16, '\0');
    const int n = std::snprintf(line.data(), line.size(), t.ChannelUnplugged,
                                static_cast<int>(ch.Index), port.c_str());
    // snprintf returns the length the full text needs, not what it stored, so the value is capped
    // at the buffer size less the terminator. An error (negative) leaves an empty line.
    line.resize(n > 0 ? std::min(static_cast<size_t>(n), line.size() - 1) : 0);
    LogLine(ctx, ch, line, seam::LineKind::Error);
    if (busy) {
        // A busy channel is finished through FinishChannel; an idle one has no operation to end,
        // so just its progress is put back to 0.
        FinishChannel(ctx, ch, 1);
    } else if (ch.Gauge != nullptr) {
        ch.Gauge->SetProgress(0);
    }
    // Set after FinishChannel, so that this note replaces one that may have been set there.
    if (ch.Gauge != nullptr) ch.Gauge->SetNote(t.OutcomeUnplugged);
    link::ShowConnectedProgrammers(ctx);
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
    // These three are copied before the hang-up because it changes the session: the branch without
    // ctx.Ports clears Connected and PortName, and the report below still needs the old values.
    const std::string port = channel.PortName;
    const bool programmer = channel.Connected;
    const bool busy = channel.Busy;
    if (ctx.Ports != nullptr) {
        link::RequestHangup(*ctx.Ports, channel);
    } else {
        if (channel.Port != nullptr) channel.Port->Close();
        channel.Connected = false;
        channel.PortName.clear();
    }
    // A port that vanished while a search waited on it gives its channel to the next port.
    link::SearchChannelLost(ctx, channel);
    // A port that was neither connected as a programmer nor busy is dropped without a message.
    // Reporting last lets ShowConnectedProgrammers work on the state after the hang-up.
    if (programmer || busy) ReportUnplugged(ctx, channel, port, busy);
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
    // Channels are closed before the ports are refreshed. No single channel belongs to this click,
    // hence the nullptr for the session.
    link::CloseAllChannels(ctx);
    link::BitBtnFreshClick(*ctx.Ports, nullptr, ports, ctx.SelectedPortName);
}

// Unlike BitBtnFreshClick, this closes no channel here; it hands the whole channel array to the
// link function along with the ports.
void RefreshProgrammerPorts(AppContext& ctx, link::PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    link::RefreshProgrammerPorts(*ctx.Ports, ctx.Channels.data(), ctx.Channels.size(), ports,
                                 ctx.SelectedPortName);
}

// Refreshes on behalf of one channel, without the CloseAllChannels of the overload above. An index
// out of range arrives as nullptr, the same value that overload passes.
void BitBtnFreshClick(AppContext& ctx, link::ChannelIndex channel, link::PortEnumerator& ports) {
    if (ctx.Ports == nullptr) return;
    link::BitBtnFreshClick(*ctx.Ports, SessionOf(ctx, channel), ports, ctx.SelectedPortName);
}

}  // namespace kelvor::ops

#include "link/Identify.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editions/LinkTexts.h"
#include "link/LinkContext.h"
#include "link/LinkFrame.h"
#include "link/SerialPort.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::link {

namespace {

constexpr uint8_t kIdentifyPacket[3] = {0xA3, 0xA5, 0x35};
constexpr uint32_t kWaitAfterClose = 5;
constexpr uint32_t kWaitAfterOpen = 10;

void Log(LinkContext& ctx, const char* line) {
    if (ctx.Log != nullptr) ctx.Log->AppendLine(line);
}

}  // namespace

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool IdentityShowsV4(const char* identity) {
    const char* v = std::strchr(identity, 'V');
    return v != nullptr && static_cast<unsigned char>(v[1]) >= static_cast<unsigned char>('4');
}

namespace {

// The steps of identifying one port, so that several ports can take them side by side.
// Closing: the channel forgets what it was connected to.
void ClosePortForIdentify(ChannelSession& session) {
    SerialPort* port = session.Port;
    if (port != nullptr && port->IsOpen()) port->Close();
    session.Connected = false;
    session.Busy = false;
    session.PortName.clear();
    session.Identity.clear();
    session.TimeoutTicks = kIdentifyTimeoutTicks;
}

// Opening: false, with the component's message in an error box, when the port did not open.
bool OpenPortForIdentify(LinkContext& ctx, ChannelSession& session, const std::string& name) {
    SerialPort* port = session.Port;
    if (port == nullptr) return true;
    std::string error;
    if (!port->Open(name, &error)) {
        const editions::LinkTexts& texts = editions::linkTexts();
        std::string text(name.size() + error.size() + 128, '\0');
        const int n = error.empty() ? std::snprintf(text.data(), text.size(),
                                                    texts.OpenFailedNoReason, name.c_str())
                                    : std::snprintf(text.data(), text.size(), texts.OpenFailed,
                                                    name.c_str(), error.c_str());
        text.resize(n > 0 ? std::min(static_cast<size_t>(n), text.size() - 1) : 0);
        // Nothing was sent, so no answer is awaited: no time-out line may follow.
        session.TimeoutTicks = 0;
        if (ctx.Boxes != nullptr) ctx.Boxes->Error(text);
        return false;
    }
    // A hang-up takes this entry off the list, whichever entry is selected by then.
    session.PortName = name;
    return true;
}

// Sending the request, once the port has settled; false when the port is not open.
bool SendIdentifyOnOpenPort(LinkContext& ctx, ChannelSession& session) {
    SerialPort* port = session.Port;
    if (port != nullptr && port->IsOpen()) {
        if (ctx.Shell != nullptr) ctx.Shell->SetTimerEnabled(true);
        session.TimeoutTicks = kIdentifyTimeoutTicks;
        SendIdentifyRequest(session);
        return true;
    }
    Log(ctx, editions::linkTexts().NoDeviceLine);
    return false;
}

// Opens the named port on the channel and sends the identify request; false when nothing
// was sent (no port bound, or it did not open).
bool OpenAndIdentify(LinkContext& ctx, ChannelSession& session, const std::string& name,
                     WaitFunction wait) {
    if (session.Port != nullptr && session.Port->IsOpen()) session.Port->Close();
    wait(kWaitAfterClose);
    ClosePortForIdentify(session);
    if (!OpenPortForIdentify(ctx, session, name)) return false;
    wait(kWaitAfterOpen);
    return SendIdentifyOnOpenPort(ctx, session);
}

// The next channel for the search: the first one not connected, if a port is bound to it.
ChannelSession* NextFreeChannel(LinkContext& ctx) {
    for (ChannelSession& ch : ctx.Channels) {
        if (ch.Connected) continue;
        return ch.Port != nullptr ? &ch : nullptr;
    }
    return nullptr;
}

// Every bound channel holds a programmer: the ports still to try are named, so that the
// operator knows which programmers are left out.
void ReportPortsLeft(LinkContext& ctx) {
    const DeviceSearch& search = ctx.Search;
    std::string names;
    for (size_t i = search.Next; i < search.Names.size(); ++i) {
        if (!names.empty()) names += ", ";
        names += search.Names[i];
    }
    int bound = 0;
    for (const ChannelSession& ch : ctx.Channels) bound += ch.Port != nullptr ? 1 : 0;
    const char* format = editions::linkTexts().PortsLeftLine;
    std::string line(std::strlen(format) + names.size() + 16, '\0');
    const int n = std::snprintf(line.data(), line.size(), format, bound, names.c_str());
    line.resize(n > 0 ? std::min(static_cast<size_t>(n), line.size() - 1) : 0);
    Log(ctx, line.c_str());
}

// Tries the search's next ports until one has been sent the identify request.
void SearchNext(LinkContext& ctx) {
    DeviceSearch& search = ctx.Search;
    search.Channel = 0;
    while (search.Next < search.Names.size()) {
        ChannelSession* session = NextFreeChannel(ctx);
        if (session == nullptr) {
            ReportPortsLeft(ctx);
            break;
        }
        const std::string name = search.Names[search.Next++];
        if (OpenAndIdentify(ctx, *session, name, search.Wait)) {
            search.Channel = session->Index;
            return;
        }
    }
    search.Names.clear();
    search.Next = 0;
}

// The identity panel: one programmer's identity, or how many there are and the first one's.
void ShowProgrammerPanel(LinkContext& ctx, int count, const std::string& identity) {
    if (ctx.Shell == nullptr) return;
    if (count <= 1) {
        ctx.Shell->SetInfoPanelCaption(count == 1 ? identity
                                                  : editions::linkTexts().InfoPanelUnknown);
        return;
    }
    char panel[kIdentityTextSize + 64];
    const int n = std::snprintf(panel, sizeof panel, editions::linkTexts().InfoPanelSeveral, count,
                                identity.c_str());
    if (n > 0) ctx.Shell->SetInfoPanelCaption(panel);
}

}  // namespace

void ShowConnectedProgrammers(LinkContext& ctx) {
    int count = 0;
    const ChannelSession* first = nullptr;
    for (const ChannelSession& ch : ctx.Channels) {
        if (!ch.Connected) continue;
        if (first == nullptr) first = &ch;
        ++count;
    }
    ShowProgrammerPanel(ctx, count, first != nullptr ? first->Identity : std::string());
}

void CloseAllChannels(LinkContext& ctx) {
    ctx.Search.Channel = 0;
    ctx.Search.Names.clear();
    ctx.Search.Next = 0;
    for (ChannelSession& ch : ctx.Channels) {
        if (ch.Port != nullptr && ch.Port->IsOpen()) ch.Port->Close();
        ch.Connected = false;
        ch.Busy = false;
        ch.TimeoutTicks = 0;
        ch.PortName.clear();
        ch.Identity.clear();
    }
}

void FindDevices(LinkContext& ctx, WaitFunction wait) {
    if (ctx.Ports == nullptr || ctx.Ports->EntryCount() == 0) return;
    ctx.FoundDeviceCount = 0;
    Log(ctx, editions::linkTexts().FindDeviceLine);
    CloseAllChannels(ctx);
    DeviceSearch& search = ctx.Search;
    for (size_t i = 0; i < ctx.Ports->EntryCount(); ++i) {
        search.Names.push_back(ctx.Ports->Entry(i));
    }
    search.Wait = wait;
    SearchNext(ctx);
}

void SearchChannelLost(LinkContext& ctx, ChannelSession& channel) {
    DeviceSearch& search = ctx.Search;
    if (search.Channel == 0 || search.Channel != channel.Index) return;
    if (search.Next >= search.Names.size()) {
        search.Channel = 0;
        search.Names.clear();
        search.Next = 0;
        return;
    }
    if (channel.Port != nullptr && channel.Port->IsOpen()) channel.Port->Close();
    channel.PortName.clear();
    channel.TimeoutTicks = 0;
    SearchNext(ctx);
}

void BitBtnFindDevClick(LinkContext& ctx, ChannelIndex channel, WaitFunction wait) {
    if (ctx.Ports == nullptr || ctx.Ports->EntryCount() == 0) return;
    if (channel < 1 || channel > kChannelCount) return;
    ctx.FoundDeviceCount = 0;
    Log(ctx, editions::linkTexts().FindDeviceLine);
    ChannelSession& session = ctx.Channel(channel);
    // This channel leaves any search in progress.
    if (ctx.Search.Channel == channel) ctx.Search.Channel = 0;
    (void)OpenAndIdentify(ctx, session, ctx.SelectedPortName, wait);
}

void FindDevicesOn(LinkContext& ctx, const ChannelIndex* channels, const std::string* names,
                   size_t count, WaitFunction wait) {
    if (count == 0) return;
    ctx.FoundDeviceCount = 0;
    Log(ctx, editions::linkTexts().FindDeviceLine);
    std::vector<std::pair<ChannelSession*, const std::string*>> sessions;
    bool closed = false;
    for (size_t i = 0; i < count; ++i) {
        if (channels[i] < 1 || channels[i] > kChannelCount) continue;
        ChannelSession& session = ctx.Channel(channels[i]);
        if (ctx.Search.Channel == channels[i]) ctx.Search.Channel = 0;
        closed = closed || (session.Port != nullptr && session.Port->IsOpen());
        ClosePortForIdentify(session);
        sessions.emplace_back(&session, &names[i]);
    }
    // The waits are for devices: after a port was closed, and after one that needs to
    // settle was opened.
    if (closed) wait(kWaitAfterClose);
    std::vector<ChannelSession*> opened;
    bool settle = false;
    for (const auto& [session, name] : sessions) {
        if (!OpenPortForIdentify(ctx, *session, *name)) continue;
        opened.push_back(session);
        settle = settle || session->Port == nullptr || session->Port->NeedsSettling();
    }
    if (opened.empty()) return;
    if (settle) wait(kWaitAfterOpen);
    for (ChannelSession* session : opened) (void)SendIdentifyOnOpenPort(ctx, *session);
}

void SendIdentifyRequest(ChannelSession& channel) {
    const uint16_t length =
        EncodeLinkFrame(kIdentifyPacket, sizeof kIdentifyPacket, channel.TxFrame.data());
    if (channel.Port != nullptr) (void)channel.Port->Write(channel.TxFrame.data(), length);
}

void HandleIdentityReply(LinkContext& ctx, ChannelSession& channel) {
    if (DecodeLinkFrame(channel.RxBuffer.data(), &channel.RxCount, channel.PacketBuffer.data(),
                        channel.PacketBuffer.size(), &channel.PacketLength) != kResultOk) {
        return;
    }
    char identity[kIdentityTextSize] = {};
    std::memcpy(identity, kExpectedIdentity, sizeof kExpectedIdentity - 1);
    if (MatchIdentity(channel.PacketBuffer.data(), channel.PacketLength, identity,
                      kIdentityTextOffset) != kResultOk) {
        return;
    }

    // The counter is one byte; it stops at its top rather than wrap to "none found".
    if (ctx.FoundDeviceCount < 0xFF) ++ctx.FoundDeviceCount;
    channel.Connected = true;
    // The programmer is identified and idle: no answer is awaited any more.
    channel.TimeoutTicks = 0;
    channel.Identity = identity;
    const editions::LinkTexts& texts = editions::linkTexts();
    ShowProgrammerPanel(
        ctx, ctx.FoundDeviceCount,
        ctx.FoundDeviceCount <= 1 ? std::string(identity) : ctx.Channel(1).Identity);
    ctx.ProgrammerV4 = IdentityShowsV4(identity);

    char line[kIdentityTextSize + 64];
    std::snprintf(line, sizeof line, texts.FoundDeviceLine, static_cast<int>(channel.Index),
                  identity);
    Log(ctx, line);
    if (ctx.Search.Channel == channel.Index) SearchNext(ctx);
}

}  // namespace kelvor::link

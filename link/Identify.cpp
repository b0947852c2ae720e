#include "link/Identify.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "editions/LinkTexts.h"
#include "link/LinkFrame.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/WindowInterfaces.h"

namespace kelvor::link {

namespace {

constexpr uint8_t kIdentifyPacket[3] = {0xA3, 0xA5, 0x35};
constexpr uint32_t kWaitAfterClose = 5;
constexpr uint32_t kWaitAfterOpen = 10;

void Log(ops::AppContext& ctx, const char* line) {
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

void BitBtnFindDevClick(ops::AppContext& ctx, ChannelIndex channel, WaitFunction wait) {
    if (ctx.Ports == nullptr || ctx.Ports->EntryCount() == 0) return;
    if (channel < 1 || channel > kChannelCount) return;
    ChannelSession& session = ctx.Channel(channel);
    const editions::LinkTexts& texts = editions::linkTexts();

    ctx.FoundDeviceCount = 0;
    Log(ctx, texts.FindDeviceLine);

    SerialPort* port = session.Port;
    if (port != nullptr && port->IsOpen()) port->Close();
    wait(kWaitAfterClose);

    session.Connected = false;
    session.Busy = false;
    session.PortName.clear();
    session.TimeoutTicks = kIdentifyTimeoutTicks;

    if (port != nullptr) {
        std::string error;
        if (!port->Open(ctx.SelectedPortName, &error)) {
            const std::string& name = ctx.SelectedPortName;
            std::string text(name.size() + error.size() + 128, '\0');
            const int n = error.empty() ? std::snprintf(text.data(), text.size(),
                                                        texts.OpenFailedNoReason, name.c_str())
                                        : std::snprintf(text.data(), text.size(), texts.OpenFailed,
                                                        name.c_str(), error.c_str());
            text.resize(n > 0 ? std::min(static_cast<size_t>(n), text.size() - 1) : 0);
            // Nothing was sent, so no answer is awaited: no time-out line may follow.
            session.TimeoutTicks = 0;
            if (ctx.Boxes != nullptr) ctx.Boxes->Error(text);
            return;
        }
        // A hang-up takes this entry off the list, whichever entry is selected by then.
        session.PortName = ctx.SelectedPortName;
    }
    wait(kWaitAfterOpen);

    if (port != nullptr && port->IsOpen()) {
        if (ctx.Shell != nullptr) ctx.Shell->SetTimerEnabled(true);
        session.TimeoutTicks = kIdentifyTimeoutTicks;
        SendIdentifyRequest(session);
    } else {
        Log(ctx, texts.NoDeviceLine);
    }
}

void SendIdentifyRequest(ChannelSession& channel) {
    const uint16_t length =
        EncodeLinkFrame(kIdentifyPacket, sizeof kIdentifyPacket, channel.TxFrame.data());
    if (channel.Port != nullptr) (void)channel.Port->Write(channel.TxFrame.data(), length);
}

void HandleIdentityReply(ops::AppContext& ctx, ChannelSession& channel) {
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
    if (ctx.Shell != nullptr) ctx.Shell->SetInfoPanelCaption(identity);
    ctx.ProgrammerV4 = IdentityShowsV4(identity);

    char line[kIdentityTextSize + 64];
    std::snprintf(line, sizeof line, editions::linkTexts().FoundDeviceLine, identity);
    Log(ctx, line);
}

}  // namespace kelvor::link

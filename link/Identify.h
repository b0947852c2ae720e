#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/ChannelSession.h"

namespace kelvor::ops {
struct AppContext;
}

namespace kelvor::link {

inline constexpr char kExpectedIdentity[] = "Kelvor840GPX";
inline constexpr uint16_t kIdentityTextOffset = 27;
inline constexpr uint16_t kIdentifyTimeoutTicks = 300;  // 3 s for the identify answer
inline constexpr uint16_t kIdentifyFrameLength = 10;

// Short blocking waits of Find Device; tests pass a recorder instead of sleeping.
using WaitFunction = void (*)(uint32_t milliseconds);
void SleepMilliseconds(uint32_t milliseconds);

// A Find Device run over the port list. The ports are tried one at a time, each on the next
// channel not connected, so that the connected channels are always 1..FoundDeviceCount: a
// port that does not answer gives its channel to the next port.
struct DeviceSearch {
    std::vector<std::string> Names;  // the list's entries when the run began
    size_t Next = 0;                 // the next of Names to try
    ChannelIndex Channel = 0;        // the channel awaiting an identify answer; 0: none
    WaitFunction Wait = SleepMilliseconds;
};

// "Find Device": closes every channel, then identifies the programmers of the port list, up
// to one per bound channel, in list order. Only the port's own steps block (a few ms each);
// the answers come in through the receive path.
void FindDevices(ops::AppContext& ctx, WaitFunction wait = SleepMilliseconds);

// Closes every channel's port and clears its Connected, Busy, countdown and port name; ends
// a search in progress.
void CloseAllChannels(ops::AppContext& ctx);

// The identify answer awaited by the search on this channel will not come (its countdown ran
// out, or its port hung up): the channel goes to the next port of the list. The last port
// tried stays open, as a single Find Device leaves it.
void SearchChannelLost(ops::AppContext& ctx, ChannelSession& channel);

// "Find Device" on one given channel: opens the selected port and sends the identify
// request; resets FoundDeviceCount; the other channels keep their state.
// A port that cannot be opened shows the component's message in an error box, nothing else.
void BitBtnFindDevClick(ops::AppContext& ctx, ChannelIndex channel,
                        WaitFunction wait = SleepMilliseconds);

// Writes the fixed identify frame into TxFrame and on the channel's port.
void SendIdentifyRequest(ChannelSession& channel);

// A whole frame arrived on a channel that is not connected: decodes it and, when it is the
// identity of the expected model, marks the channel connected and reports it; a search
// then goes on with the next port.
void HandleIdentityReply(ops::AppContext& ctx, ChannelSession& channel);

// Whether an identity text names a programmer of version 4 or later: the character after
// the first capital V is '4' or above.
[[nodiscard]] bool IdentityShowsV4(const char* identity);

}  // namespace kelvor::link

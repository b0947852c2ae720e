#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/ChannelSession.h"
#include "link/DeviceSearch.h"

namespace kelvor::link {

struct LinkContext;

inline constexpr char kExpectedIdentity[] = "Kelvor840GPX";
inline constexpr uint16_t kIdentityTextOffset = 27;
inline constexpr uint16_t kIdentifyTimeoutTicks = 300;  // 3 s for the identify answer
inline constexpr uint16_t kIdentifyFrameLength = 10;

// "Find Device": closes every channel, then identifies the programmers of the port list, up
// to one per bound channel, in list order. Only the port's own steps block (a few ms each);
// the answers come in through the receive path.
void FindDevices(LinkContext& ctx, WaitFunction wait = SleepMilliseconds);

// Closes every channel's port and clears its Connected, Busy, countdown and port name; ends
// a search in progress.
void CloseAllChannels(LinkContext& ctx);

// The identify answer awaited by the search on this channel will not come (its countdown ran
// out, or its port hung up): the channel goes to the next port of the list. The last port
// tried stays open, as a single Find Device leaves it.
void SearchChannelLost(LinkContext& ctx, ChannelSession& channel);

// "Find Device" on one given channel: opens the selected port and sends the identify
// request; resets FoundDeviceCount; the other channels keep their state.
// A port that cannot be opened shows the component's message in an error box, nothing else.
void BitBtnFindDevClick(LinkContext& ctx, ChannelIndex channel,
                        WaitFunction wait = SleepMilliseconds);

// "Find Device" on several given channels at once, channels[i] on the port names[i]: each is
// closed, opened and sent the identify request as BitBtnFindDevClick does, but the waits
// after closing and after opening are taken once for all of them, and only where a device
// needs them (a port was open before; an opened port needs to settle). A channel outside
// 1..4 is left out.
void FindDevicesOn(LinkContext& ctx, const ChannelIndex* channels, const std::string* names,
                   size_t count, WaitFunction wait = SleepMilliseconds);

// Writes the fixed identify frame into TxFrame and on the channel's port.
void SendIdentifyRequest(ChannelSession& channel);

// A whole frame arrived on a channel that is not connected: decodes it and, when it is the
// identity of the expected model, marks the channel connected and reports it; a search
// then goes on with the next port.
void HandleIdentityReply(LinkContext& ctx, ChannelSession& channel);

// The identity panel after a programmer left: how many channels are still connected and
// the first one's identity ("Device = ??????" when none is).
void ShowConnectedProgrammers(LinkContext& ctx);

// Whether an identity text names a programmer of version 4 or later: the character after
// the first capital V is '4' or above.
[[nodiscard]] bool IdentityShowsV4(const char* identity);

}  // namespace kelvor::link

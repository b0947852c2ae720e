#pragma once

#include <cstdint>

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

// "Find Device" on one channel: opens the selected port and sends the identify request.
// A port that cannot be opened shows the component's message in an error box, nothing else.
void BitBtnFindDevClick(ops::AppContext& ctx, ChannelIndex channel,
                        WaitFunction wait = SleepMilliseconds);

// Writes the fixed identify frame into TxFrame and on the channel's port.
void SendIdentifyRequest(ChannelSession& channel);

// A whole frame arrived on a channel that is not connected: decodes it and, when it is the
// identity of the expected model, marks the channel connected and reports it.
void HandleIdentityReply(ops::AppContext& ctx, ChannelSession& channel);

// Whether an identity text names a programmer of version 4 or later: the character after
// the first capital V is '4' or above.
[[nodiscard]] bool IdentityShowsV4(const char* identity);

}  // namespace kelvor::link

#pragma once

#include "link/ChannelSession.h"

namespace kelvor::ops {

struct AppContext;

// Decodes and checks the first frame of a connected channel's RxBuffer and routes the
// reply by the channel's Operation to its handler. Only the answer to the request the channel
// awaits is routed: the channel is Busy and the reply carries the request's command byte
// (OutstandingCommand). Any other reply is dropped with one line.
void DispatchReply(AppContext& ctx, link::ChannelSession& channel);

}  // namespace kelvor::ops

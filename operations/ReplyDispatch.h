#pragma once

#include "link/ChannelSession.h"

namespace kelvor::ops {

struct AppContext;

// Decodes and checks the first frame of a connected channel's RxBuffer and routes the
// reply by the channel's Operation to its handler.
void DispatchReply(AppContext& ctx, link::ChannelSession& channel);

}  // namespace kelvor::ops

#pragma once

#include "link/ChannelLink.h"

namespace kelvor::ops {

struct AppContext;

// The application's side of a channel's receive path: a whole frame on a channel that is not
// connected is an identify answer, any other is the reply to the channel's operation.
class ReplySink final : public link::FrameSink {
  public:
    explicit ReplySink(AppContext& ctx) : ctx_(ctx) {}
    void FrameReceived(link::ChannelSession& channel) override;

  private:
    AppContext& ctx_;
};

}  // namespace kelvor::ops

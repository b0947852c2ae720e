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

// The link's channel events on the whole application state, by channel record or by number
// (a number outside 1..4 is ignored): they bind the application's frame sink and port list.
void ReceiveData(AppContext& ctx, link::ChannelSession& channel, const uint8_t* bytes,
                 size_t count);
void ReceiveData(AppContext& ctx, link::ChannelIndex channel, const uint8_t* bytes, size_t count);
void RequestHangup(AppContext& ctx, link::ChannelSession& channel);
void RequestHangup(AppContext& ctx, link::ChannelIndex channel);
void ListProgrammerPorts(AppContext& ctx, link::PortEnumerator& ports);
void ComboBoxCOMChange(AppContext& ctx, int selectedIndex);
void BitBtnFreshClick(AppContext& ctx, link::ChannelIndex channel, link::PortEnumerator& ports);
// "Fresh List" of the window: closes every channel first (and ends a search in progress).
void BitBtnFreshClick(AppContext& ctx, link::PortEnumerator& ports);
void RefreshProgrammerPorts(AppContext& ctx, link::PortEnumerator& ports);

}  // namespace kelvor::ops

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

// Every receive event re-arms the channel's countdown with this many timer ticks (10 s).
inline constexpr uint16_t kReceiveTimeoutTicks = 1000;

// Where the programmer's ports come from: the platform lists the candidates and probes each.
class PortEnumerator {
  public:
    virtual ~PortEnumerator() = default;
    // Names of the ports that may belong to a programmer, in the order the system gives them.
    [[nodiscard]] virtual std::vector<std::string> Candidates() = 0;
    // Whether the port can be opened exclusively right now (it is closed again at once).
    [[nodiscard]] virtual bool CanOpenExclusively(const std::string& name) = 0;
};

// Receive event of a channel: re-arms the countdown, collects the bytes and, once a whole
// frame is there, hands it to identification (not connected) or to the reply dispatcher.
// The collected bytes are dropped afterwards, whatever followed the first frame.
// When the bytes do not fit in RxBuffer, the oldest ones are discarded: a frame in progress
// is never longer than the buffer, so the newest bytes are the ones worth keeping.
void ReceiveData(ops::AppContext& ctx, ChannelSession& channel, const uint8_t* bytes, size_t count);
// The same by channel number; a number outside 1..4 is ignored.
void ReceiveData(ops::AppContext& ctx, ChannelIndex channel, const uint8_t* bytes, size_t count);

// Send step: frames the first n bytes of PacketBuffer into TxFrame and writes the frame on
// the channel's port (nothing is written for an unbound channel). Returns the frame length,
// 0 when n is 0 or larger than PacketBuffer.
uint16_t SendPacket(ChannelSession& channel, uint16_t n);

// Hang-up event: closes the port, clears Connected and deletes the first port list entry.
void RequestHangup(ops::AppContext& ctx, ChannelSession& channel);
void RequestHangup(ops::AppContext& ctx, ChannelIndex channel);

// Fills the port list with the programmer's ports that can be opened now; the list's text
// becomes its last entry, or the empty-list prompt.
void ListProgrammerPorts(ops::AppContext& ctx, PortEnumerator& ports);

// The operator picked entry selectedIndex (negative: none) of the port list.
void ComboBoxCOMChange(ops::AppContext& ctx, int selectedIndex);

// "Fresh List": closes the channel's port, clears its Connected and Busy, lists the ports
// again and takes the list's text as the selected port. Sends nothing.
void BitBtnFreshClick(ops::AppContext& ctx, ChannelIndex channel, PortEnumerator& ports);

}  // namespace kelvor::link

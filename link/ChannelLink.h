#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/ChannelSession.h"

namespace kelvor::seam {
class PortList;
}  // namespace kelvor::seam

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

// Where a channel's whole frames go once they have arrived: the operations layer decodes and
// answers them (identification while the channel is not connected, else its reply).
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // RxBuffer holds a whole frame at its front; whatever is left there afterwards is dropped.
    virtual void FrameReceived(ChannelSession& channel) = 0;
};

// Receive event of a channel: re-arms the countdown, collects the bytes and, once a whole
// frame is there, hands it to the sink. The collected bytes are dropped afterwards, whatever
// followed the first frame. Only the bytes of this event are scanned for the frame's end.
// When the bytes do not fit in RxBuffer, the oldest ones are discarded: a frame in progress
// is never longer than the buffer, so the newest bytes are the ones worth keeping.
void ReceiveData(FrameSink& sink, ChannelSession& channel, const uint8_t* bytes, size_t count);

// Send step: frames the first n bytes of PacketBuffer into TxFrame and writes the frame on
// the channel's port (nothing is written for an unbound channel). Returns the frame length,
// 0 when n is 0 or larger than PacketBuffer.
uint16_t SendPacket(ChannelSession& channel, uint16_t n);

// Hang-up event: closes the channel's port, clears Connected and takes the channel's own
// port off the list; an emptied list shows the hang-up prompt. Other channels are untouched.
void RequestHangup(seam::PortList& list, ChannelSession& channel);

// Fills the port list with the programmer's ports that can be opened now; the list's text
// becomes its last entry, or the empty-list prompt.
void ListProgrammerPorts(seam::PortList& list, PortEnumerator& ports);

// The operator picked entry selectedIndex (negative: none) of the port list: it becomes the
// selected port name. Anything else leaves the name as it is.
void ComboBoxCOMChange(const seam::PortList& list, int selectedIndex, std::string& selected);

// "Fresh List": closes the channel's port (channel may be null), clears its Connected and
// Busy and forgets its port's name, lists the ports again and takes the list's text as the selected
// port. Sends nothing.
void BitBtnFreshClick(seam::PortList& list, ChannelSession* channel, PortEnumerator& ports,
                      std::string& selected);

// The live list, when ports came or went: lists the ports again and touches no channel. A
// port a channel holds open stays listed (a probe could not open it now); the selected port
// stays selected while it is listed, else the list's text and the selection become the
// list's last entry, or the empty-list prompt.
void RefreshProgrammerPorts(seam::PortList& list, const ChannelSession* channels, size_t count,
                            PortEnumerator& ports, std::string& selected);

}  // namespace kelvor::link

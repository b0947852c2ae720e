#pragma once

#include <cstdint>
#include <string_view>

#include "link/ChannelSession.h"

namespace kelvor::ops {

// Told of every channel operation as it starts, writes its lines and ends, so that what a
// production line keeps (the per-part log, the serialization state) is written at the right
// moment. The window and the command line plug one in; none is needed to program.
class OperationObserver {
  public:
    virtual ~OperationObserver() = default;

    // A command has started its operation (ch.Operation) on ch.
    virtual void OperationStarted(const link::ChannelSession& ch) = 0;
    // A line written for ch's operation: steps, results, time-outs.
    virtual void ChannelLine(const link::ChannelSession& ch, std::string_view line) = 0;
    // ch's part is counted as programmed. Called before the line that reports it, so that
    // whatever must survive a crash is on disk before the operator sees the success.
    virtual void PartCounted(const link::ChannelSession& ch) = 0;
    // ch's operation has ended: code 0 for success, else the programmer's code, or 1 for a
    // failure seen by the computer (a time-out, a reply without data).
    virtual void OperationEnded(const link::ChannelSession& ch, uint8_t code) = 0;

    // The on-line serial number value is about to be written into the image for count
    // parts with the given gain. Returns false when the numbers cannot be reserved (the
    // command then stops; the observer has said why).
    [[nodiscard]] virtual bool ReserveOnlineSerials(uint32_t value, uint16_t gain,
                                                    uint32_t count) = 0;
    // An Auto run is about to start on count programmers that write their own serial
    // numbers into the parts. Returns false when the numbers cannot be put behind the job
    // first (the command then stops; the observer has said why).
    [[nodiscard]] virtual bool ReserveProgrammerSerials(uint32_t count) = 0;
};

}  // namespace kelvor::ops

#pragma once

#include <cstdint>
#include <string_view>

#include "link/ChannelSession.h"

namespace kelvor::ops {

// Ends of an operation that no programmer reported (beyond the range of its status byte).
inline constexpr int kEndInterrupted = 256;  // stopped: a signal, the window closed

// Told of every channel operation as it starts, writes its lines and ends, so that what a
// production line keeps (the per-part record, the serialization state) is written at the right
// moment. The window and the command line plug one in; none is needed to program.
class OperationObserver {
  public:
    virtual ~OperationObserver() = default;

    // Whether parts may start now. False (the observer has said why) when what they would
    // leave cannot be kept, e.g. a production log that cannot be written: a part that cannot
    // be traced is not made.
    [[nodiscard]] virtual bool ReadyForParts() = 0;
    // A command has started its operation (ch.Operation) on ch.
    virtual void OperationStarted(const link::ChannelSession& ch) = 0;
    // A line written for ch's operation: steps, results, time-outs.
    virtual void ChannelLine(const link::ChannelSession& ch, std::string_view line) = 0;
    // ch's operation has ended, after its last line: code 0 for success, else the
    // programmer's code, 1 for a failure seen by the computer (a time-out, a reply without
    // data), or kEndInterrupted. counts: the part counts as programmed. False when the
    // part's record could not be kept: the part then does not count, and no part starts
    // until the cause is mended.
    [[nodiscard]] virtual bool OperationEnded(const link::ChannelSession& ch, int code,
                                              bool counts) = 0;

    // count parts are about to get on-line serial numbers spaced by gain. *first holds the
    // number the options name; the observer may move it to the first number it reserved.
    // False when the numbers cannot be reserved (the command then stops; the observer has
    // said why).
    [[nodiscard]] virtual bool ReserveOnlineSerials(uint16_t gain, uint32_t count,
                                                    uint32_t* first) = 0;
    // A download is about to tell programmers programmers to count serial numbers spaced
    // by gain by themselves. *first holds the number the options name; the observer may move
    // it to the start of the block it reserved for them. False when they may not count (the
    // command then stops; the observer has said why).
    [[nodiscard]] virtual bool ReserveDownloadSerials(uint8_t programmers, uint16_t gain,
                                                      uint32_t* first) = 0;
    // An Auto run is about to start on count programmers that write their own serial
    // numbers into the parts. Returns false when the numbers cannot be put behind the job
    // first (the command then stops; the observer has said why).
    [[nodiscard]] virtual bool ReserveProgrammerSerials(uint32_t count) = 0;
};

}  // namespace kelvor::ops

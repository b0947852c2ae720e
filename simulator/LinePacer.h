#pragma once

// Timing of a serial line at a given baud rate with 11 bits per byte (start, 8 data, 2
// stop bits). Pure arithmetic on nanosecond times; the caller reads the clock.

#include <cstddef>
#include <cstdint>

namespace kelvor::sim {

// Outgoing bytes are handed to the terminal one by one as the far end would have them: a
// byte no earlier than its stop bit has crossed the wire. The wire takes the output when it
// is first offered (the first Allowance or NextSendTime after the line fell idle) and sends
// it back to back. The caller asks again at once, at the time of its last write, while it
// still holds bytes; the first question at a later time after a write begins new output.
class LinePacer {
  public:
    static constexpr uint32_t kBitsPerByte = 11;

    explicit LinePacer(uint32_t baud) : baud_(baud) {}

    [[nodiscard]] bool Paced() const { return baud_ != 0; }
    // Wire time of count bytes.
    [[nodiscard]] uint64_t WireTimeNs(uint64_t count) const;

    // Received bytes: count bytes that the terminal delivered at now have all crossed the
    // wire at the returned time (they queue behind bytes still on the wire).
    [[nodiscard]] uint64_t Arrival(uint64_t nowNs, size_t count);

    // Bytes to send: how many of the output have crossed the wire by now.
    [[nodiscard]] size_t Allowance(uint64_t nowNs);
    // Records count bytes written at now.
    void Sent(uint64_t nowNs, size_t count);
    // The time at which the next byte of the output has crossed the wire.
    [[nodiscard]] uint64_t NextSendTime(uint64_t nowNs);

  private:
    // Output is offered at now: a burst goes on, or a new one starts on the idle wire.
    void Offer(uint64_t nowNs);

    uint32_t baud_;
    uint64_t inFree_ = 0;    // when the incoming wire is idle again
    uint64_t outFree_ = 0;   // when the last byte written has crossed the outgoing wire
    uint64_t lineAt_ = 0;    // when the next byte of the burst starts on the wire
    uint64_t lastSent_ = 0;  // time of the last write
    bool burst_ = false;     // output is on the wire
    bool justSent_ = false;  // a write happened and no question followed yet
};

}  // namespace kelvor::sim

#pragma once

// Timing of a serial line at a given baud rate with 11 bits per byte (start, 8 data, 2
// stop bits). Pure arithmetic on nanosecond times; the caller reads the clock.

#include <cstddef>
#include <cstdint>

namespace kelvor::sim {

class LinePacer {
  public:
    static constexpr uint32_t kBitsPerByte = 11;
    // How far ahead of the wire bytes may be handed to the terminal, as a UART's FIFO would.
    static constexpr uint64_t kWriteAheadNs = 1000000;

    explicit LinePacer(uint32_t baud) : baud_(baud) {}

    [[nodiscard]] bool Paced() const { return baud_ != 0; }
    // Wire time of count bytes.
    [[nodiscard]] uint64_t WireTimeNs(uint64_t count) const;

    // Received bytes: count bytes that the terminal delivered at now have all crossed the
    // wire at the returned time (they queue behind bytes still on the wire).
    [[nodiscard]] uint64_t Arrival(uint64_t nowNs, size_t count);

    // Bytes to send: how many may be written at now.
    [[nodiscard]] size_t Allowance(uint64_t nowNs) const;
    // Records count bytes written at now.
    void Sent(uint64_t nowNs, size_t count);
    // The time at which at least one more byte may be written.
    [[nodiscard]] uint64_t NextSendTime(uint64_t nowNs) const;

  private:
    uint32_t baud_;
    uint64_t inFree_ = 0;   // when the incoming wire is idle again
    uint64_t outFree_ = 0;  // when the outgoing wire is idle again
};

}  // namespace kelvor::sim

#pragma once

// The programmer's end of the line: collects received bytes into frames, hands each
// decoded request to the firmware, frames the replies and applies the faults of the line
// (wrong checksum, broken framing, no reply, hang-up). Pure: bytes in, bytes out.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "simulator/Firmware.h"
#include "simulator/RequestLog.h"

namespace kelvor::sim {

struct LineFaults {
    std::vector<uint32_t> BadChecksumAt;
    std::vector<uint32_t> BadFrameAt;
    std::vector<uint32_t> NoReplyAt;
    int64_t HangUpAfter = -1;  // answer this many requests, hang up at the next; -1 never
};

[[nodiscard]] LineFaults MakeLineFaults(const SimOptions& options);

class LinkEndpoint {
  public:
    static constexpr size_t kRxCapacity = 16384;
    static constexpr size_t kOutputCapacity = 65536;

    // log and diagnostics may be null.
    LinkEndpoint(Firmware& firmware, LineFaults faults, RequestLog* log, std::FILE* diagnostics);

    // Takes received bytes and answers every complete frame among them.
    void Receive(const uint8_t* bytes, size_t count);

    // Framed replies waiting to be written.
    [[nodiscard]] const uint8_t* Output() const { return output_ + outBegin_; }
    [[nodiscard]] size_t OutputSize() const { return outEnd_ - outBegin_; }
    void ConsumeOutput(size_t count);

    // The line is to be dropped now (the hang-up fault).
    [[nodiscard]] bool HangUp() const { return hangUp_; }

    // Outcome of the last handled frame (for tests).
    [[nodiscard]] const Outcome& LastOutcome() const { return last_; }
    [[nodiscard]] uint32_t FramesHandled() const { return framesHandled_; }

  private:
    void ProcessFrames();
    void HandlePacket(uint16_t length);
    void HandleBrokenFrame(const char* reason);
    void SendReply(const Outcome& outcome);
    void Report(const Outcome& outcome);
    void Append(const uint8_t* bytes, size_t count);
    [[nodiscard]] static bool Listed(const std::vector<uint32_t>& list, uint32_t number);

    Firmware& firmware_;
    LineFaults faults_;
    RequestLog* log_;
    std::FILE* diagnostics_;
    bool hangUp_ = false;
    Outcome last_;
    uint32_t framesHandled_ = 0;

    uint8_t rx_[kRxCapacity];
    uint16_t rxCount_ = 0;
    uint8_t packet_[kMaxRequestPacket + 64];
    uint8_t reply_[Firmware::kReplyCapacity];
    uint8_t frame_[2 * Firmware::kReplyCapacity + 16];
    uint8_t output_[kOutputCapacity];
    size_t outBegin_ = 0;
    size_t outEnd_ = 0;
};

}  // namespace kelvor::sim

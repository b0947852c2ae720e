#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/ChannelSession.h"
#include "seam/InfoLog.h"

namespace kelvor::ops {

struct AppContext;

// Result codes produced or read on the PC side.
inline constexpr uint8_t kResultSuccess = 0;
inline constexpr uint8_t kResultSuccessAlt = 6;
inline constexpr uint8_t kResultNotBlank = 21;
inline constexpr uint8_t kResultReadProtected = 19;
inline constexpr uint8_t kResultCommandError = 69;
inline constexpr uint8_t kResultVerifyMismatch = 49;

[[nodiscard]] constexpr bool IsSuccess(uint8_t code) {
    return code == kResultSuccess || code == kResultSuccessAlt;
}

// Formats the result line of a code for a channel into out (capacity bytes, always
// terminated); returns the line's length.
size_t FormatResultLine(link::ChannelIndex channel, uint8_t code, char* out, size_t capacity);
// Formats the burn error line of a code; the same for every channel.
size_t FormatBurnErrorLine(uint8_t code, char* out, size_t capacity);
// The number shown in a burn error line: the code above 200, else its low seven bits.
[[nodiscard]] constexpr uint8_t BurnErrorShownNumber(uint8_t code) {
    return code > 200 ? code : static_cast<uint8_t>(code & 0x7Fu);
}

// Whether more than one programmer is connected: their lines then interleave, and each must
// name its channel.
[[nodiscard]] bool SeveralConnected(const AppContext& ctx);
// A line of ch's operation as it is: to the log and to the observer.
void LogLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view line,
             seam::LineKind kind = seam::LineKind::Step);
// "> Channel N: " followed by the text.
void LogChannelLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view text);
// A step line: "> " and the text on channel 1 while it is the only programmer, else the
// channel line. Lines that tell a step succeeded are marked so.
void LogStepLine(AppContext& ctx, const link::ChannelSession& ch, std::string_view text);
// The result line of the code; success codes beep first.
void ReportResult(AppContext& ctx, const link::ChannelSession& ch, uint8_t code);
// The burn error line of an Si4010 burn code.
void ReportBurnError(AppContext& ctx, const link::ChannelSession& ch, uint8_t code);

// Arms the channel for an operation step: idle transfer state, 1000 ticks, busy, gauge 5 on
// blue with the new maximum, and the chip setting page in front.
void StartChannel(AppContext& ctx, link::ChannelSession& ch, uint16_t maximum);
// Ends the channel's operation: idle, no countdown, full gauge, red when failed is non-zero,
// with "OK" or "Failed" as its outcome (a caller that knows more shows it after).
void FinishChannel(AppContext& ctx, link::ChannelSession& ch, uint8_t failed);
// The short outcome the channel's gauge shows once its operation has ended.
void ShowOutcome(link::ChannelSession& ch, std::string_view note);
// FinishChannel with failed set, then the result line of the code.
void FailChannel(AppContext& ctx, link::ChannelSession& ch, uint8_t code);
// Ends every running operation without waiting for its reply (a signal, the window closed):
// each gets a line naming the cause and its record, and counts for nothing.
void InterruptChannels(AppContext& ctx, std::string_view cause);

}  // namespace kelvor::ops

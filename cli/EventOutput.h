#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QElapsedTimer>

#include "link/ChannelSession.h"

namespace kelvor::cli {

// Where a run's events go. As text: the information log's lines on standard output, messages
// on standard error. With --json: one JSON object per event on standard output, every one with
// "ms", the time since the program started. A live progress bar per channel is drawn on
// standard error when that is a terminal, in either form.
class EventOutput {
  public:
    EventOutput(bool json, bool progressBar);

    // channel 0: a line that belongs to no channel.
    void Line(link::ChannelIndex channel, std::string_view text);
    void Found(link::ChannelIndex channel, std::string_view port, std::string_view identity);
    void Progress(link::ChannelIndex channel, int32_t value, int32_t maximum);
    // code: the result code the line reports, none when the line reports no code (a time-out,
    // a chip that is not blank). elapsedUs (microseconds), bytes: since the command started the
    // channel. serial: the serial number the part received, when one was written.
    void Result(link::ChannelIndex channel, std::optional<int> code, bool ok, std::string_view text,
                int64_t elapsedUs, uint64_t bytesSent, uint64_t bytesReceived,
                std::optional<uint32_t> serial = std::nullopt);
    // A box the window would show (information, warning, error, question).
    void Message(std::string_view kind, std::string_view text);
    void Done(bool ok, uint32_t programmed, int exitStatus);
    // The line database's state at the end, carried in done: connected, records waiting.
    struct DatabaseState {
        bool Connected = false;
        uint64_t Waiting = 0;
    };
    std::optional<DatabaseState> Database;
    // A refusal of the run itself, always on standard error (and as a message event).
    void Problem(std::string_view text);
    // Takes the progress bar off the terminal (before the program ends).
    void EndProgress();

  private:
    void Print(const std::string& text);
    void DrawBar(bool force);
    void EraseBar();

    bool json_;
    bool bar_;
    bool barShown_ = false;
    QElapsedTimer clock_;
    int64_t lastDrawMs_ = -1000;
    struct Gauge {
        bool Used = false;
        int32_t Value = 0;
        int32_t Maximum = 0;
    };
    std::array<Gauge, link::kChannelCount + 1> gauges_{};
};

}  // namespace kelvor::cli

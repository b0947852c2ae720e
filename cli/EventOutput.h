#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QElapsedTimer>
#include <QJsonObject>

#include "link/ChannelSession.h"

namespace kelvor::cli {

// How much a run tells: -q only results and problems, -v also every request and reply.
enum class Verbosity { Quiet, Normal, Verbose };

// The version of the JSON events, carried in every one as "schema".
inline constexpr int kEventSchema = 1;

// Where a run's events go. As text: the information log's lines on standard output, messages
// on standard error. With --json: one JSON object per event on standard output, every one with
// "schema" and "ms", the time since the program started. A live progress bar per channel is
// drawn on standard error when that is a terminal that takes escape codes, in either form.
class EventOutput {
  public:
    EventOutput(bool json, bool progressBar, Verbosity verbosity = Verbosity::Normal);

    // The information log's lines are left out (list shows its table only).
    bool LogLines = true;
    // A line of a table the command prints, whatever the verbosity; none with --json.
    void TableLine(std::string_view text);
    // -v: the bytes of a request written (toDevice) or of a reply read on a channel, as a
    // line on standard error.
    void Traffic(link::ChannelIndex channel, bool toDevice, const uint8_t* bytes, size_t count);
    [[nodiscard]] Verbosity Level() const { return verbosity_; }

    // channel 0: a line that belongs to no channel.
    void Line(link::ChannelIndex channel, std::string_view text);
    // serial: the USB serial number of the port, empty when it has none.
    void Found(link::ChannelIndex channel, std::string_view port, std::string_view identity,
               std::string_view serial = {});
    // step: the name of the step the gauge shows. A step's value never goes down: a gauge
    // that starts again, or takes another maximum, begins a new step.
    void Progress(link::ChannelIndex channel, int32_t value, int32_t maximum,
                  std::string_view step = {}, uint64_t bytes = 0);
    // code: the result code the line reports, none when the line reports no code (a time-out,
    // a chip that is not blank). elapsedUs (microseconds), bytes: since the command started the
    // channel. serial: the serial number the part received, when one was written.
    void Result(link::ChannelIndex channel, std::optional<int> code, bool ok, std::string_view text,
                int64_t elapsedUs, uint64_t bytesSent, uint64_t bytesReceived,
                std::optional<uint32_t> serial = std::nullopt);
    // chips: one entry of the catalog.
    void Chip(std::string_view caption, std::string_view family, uint32_t flashKB);
    // A box the window would show (information, warning, error, question).
    void Message(std::string_view kind, std::string_view text);
    void Done(bool ok, uint32_t programmed, int exitStatus);
    // The line database's state at the end, carried in done: connected, records waiting, the
    // station helper's process (0: the run reached the database itself).
    struct DatabaseState {
        bool Connected = false;
        uint64_t Waiting = 0;
        int64_t Helper = 0;
    };
    std::optional<DatabaseState> Database;
    // A refusal of the run itself, always on standard error (and as a message event).
    void Problem(std::string_view text);
    // Takes the progress bar off the terminal (before the program ends).
    void EndProgress();

  private:
    void Print(const std::string& text);
    void Emit(QJsonObject object);
    void DrawBar(bool force);
    void EraseBar();

    bool json_;
    bool bar_;
    Verbosity verbosity_;
    bool barShown_ = false;
    QElapsedTimer clock_;
    int64_t lastDrawMs_ = -1000;
    struct Gauge {
        bool Used = false;
        int32_t Value = 0;
        int32_t Maximum = 0;
        int32_t Step = 0;  // counts the steps of the channel
        std::string StepName;
        uint64_t Bytes = 0;
        int64_t StartMs = 0;  // the first progress of the channel
    };
    std::array<Gauge, link::kChannelCount + 1> gauges_{};
};

}  // namespace kelvor::cli

#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QObject>

#include "cli/CliArguments.h"
#include "cli/DbCommand.h"
#include "cli/EventOutput.h"
#include "cli/TerminalViews.h"
#include "job/JobRecord.h"
#include "link/ChannelSession.h"
#include "link/GaugeModel.h"
#include "link/SerialPort.h"

class QTimer;

namespace kelvor::ops {
struct AppContext;
}
namespace kelvor::platform {
class QtSerialPort;
}
namespace kelvor::production {
class LineStation;
class ProductionRecorder;
}  // namespace kelvor::production

namespace kelvor::cli {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitChannelFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitNoProgrammer = 3;
inline constexpr int kExitInterrupted = 130;

// One run of the command line: checks the chip, the file and the options (Prepare, before any
// port is opened), then on the event loop finds the programmers, runs the command on every
// channel at once and reports each channel's result. The window's own logic does all of it;
// this only drives it the way an operator drives the window. The checks before any port is
// opened are in RunPreparation.cpp, the event loop over the channels in ChannelLoop.cpp, the
// results and the exit status in RunResults.cpp.
class RunController : public QObject {
    Q_OBJECT
  public:
    RunController(const CliArguments& arguments, EventOutput& out);
    ~RunController() override;

    // kExitOk when the run may start; otherwise the exit status, the problem shown.
    [[nodiscard]] int Prepare();
    // save-job, after Prepare: writes the job the options describe; the exit status.
    [[nodiscard]] int SaveJob();
    // Opens the ports and sends the identify requests; the rest follows from the events.
    void Start();
    // SIGINT, SIGTERM or SIGHUP: ends what runs (each started part with its record), closes
    // the ports, ends with 130.
    void Interrupt(int signalNumber);

    std::function<void(int exitStatus)> OnFinished;

  private:
    enum class Phase { Prepared, Identifying, Running, Finished };
    struct Channel {
        std::string PortName;
        platform::QtSerialPort* Serial = nullptr;
        std::unique_ptr<link::SerialPort> Port;  // counts what passes, then the serial port
        link::GaugeModel Gauge;
        bool Opened = false;  // its port opened for Find Device
        bool HungUp = false;
        bool Started = false;
        bool Done = false;
        bool Ok = false;
        QElapsedTimer Clock;
        uint64_t Sent = 0;
        uint64_t Received = 0;
        std::optional<uint32_t> SerialWritten;  // into this channel's part
        bool Unrecorded = false;                // its record could not be written
    };

    [[nodiscard]] int Refuse(const std::string& text);
    [[nodiscard]] int OpenJobFile();
    [[nodiscard]] int ChooseChipAndFile();
    [[nodiscard]] bool ResolvePorts();
    [[nodiscard]] int PrepareRecords();
    [[nodiscard]] int UseJobSeries();
    [[nodiscard]] int CheckJobTarget(job::SerialState* serial);
    void SetVerifySerial();
    void Receive(link::ChannelIndex channel, const uint8_t* bytes, size_t count);
    void Hangup(link::ChannelIndex channel);
    void Tick();
    void Step();
    void EndIdentification();
    // A line of the channel's own that says why it did not run.
    void ChannelLine(link::ChannelIndex channel, const std::string& line);
    void StartCommand();
    void ChannelFinished(link::ChannelIndex channel);
    void Conclude();
    void Finish(int exitStatus);
    void CloseAll();
    [[nodiscard]] std::optional<int> ResultCodeOf(link::ChannelIndex channel) const;

    CliArguments args_;
    EventOutput& out_;
    // Made first: the station is reached while the rest is built.
    LineSetup lineSetup_;
    std::unique_ptr<production::LineStation> line_;
    std::unique_ptr<ops::AppContext> ctx_;
    std::unique_ptr<TerminalViews> views_;
    std::unique_ptr<production::ProductionRecorder> recorder_;
    job::JobRecord jobFile_;  // --job as read
    std::array<Channel, link::kChannelCount> channels_{};
    size_t bound_ = 0;
    QTimer* timer1_ = nullptr;
    Phase phase_ = Phase::Prepared;
    QElapsedTimer identifyClock_;
    int chipIndex_ = -1;
    uint32_t programmed_ = 0;
    std::optional<uint32_t> verifySerial_;  // --serial
    size_t unanswered_ = 0;                 // ports named with --port that gave no programmer
};

}  // namespace kelvor::cli

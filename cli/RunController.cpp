#include "cli/RunController.h"

#include <csignal>

#include <QTimer>

#include "cli/DbCommand.h"
#include "cli/RunSupport.h"
#include "editions/CliTexts.h"
#include "job/ChipSetup.h"
#include "linedb/StationSettings.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/Startup.h"
#include "platform/QtSerialPort.h"
#include "production/LineStation.h"
#include "production/ProductionLog.h"
#include "production/ProductionRecorder.h"

namespace kelvor::cli {

using link::ChannelIndex;

namespace {

QString LogFolderOf(const CliArguments& args) {
    return args.LogDir ? QString::fromStdString(*args.LogDir) : production::DefaultLogFolder();
}

std::unique_ptr<production::LineStation> EarlyLineStation(const CliArguments& args,
                                                          const LineSetup& setup) {
    if (args.Command == CliCommand::List || args.Command == CliCommand::SaveJob) return nullptr;
    return MakeLineStation(setup, LogFolderOf(args));
}

}  // namespace

RunController::RunController(const CliArguments& arguments, EventOutput& out)
    : args_(arguments),
      out_(out),
      lineSetup_(ResolveLineSetup(arguments.Db)),
      line_(EarlyLineStation(arguments, lineSetup_)),
      ctx_(std::make_unique<ops::AppContext>()) {
    views_ = std::make_unique<TerminalViews>(out_);
    // list answers with its table alone.
    if (args_.Command == CliCommand::List) out_.LogLines = false;
    views_->ContinueOnDifference = args_.ContinueOnDifference;
    ctx_->Log = views_.get();
    ctx_->Boxes = views_.get();
    ctx_->Ports = views_.get();
    ctx_->Shell = views_.get();
    ctx_->Chip = views_.get();
    ctx_->Options = views_.get();
    ctx_->ImageUi = views_.get();

    timer1_ = new QTimer(this);
    timer1_->setInterval(ops::kTimerIntervalMs);
    timer1_->setTimerType(Qt::PreciseTimer);
    connect(timer1_, &QTimer::timeout, this, &RunController::Tick);
    views_->OnTimerEnabled = [this](bool enabled) {
        if (enabled && !timer1_->isActive()) timer1_->start();
        if (!enabled) timer1_->stop();
    };
    views_->OnChipSelect = [this] {
        if (chipIndex_ >= 0) job::ChipEntryClick(*ctx_, static_cast<size_t>(chipIndex_));
    };

    // The production log, and with --job the job's serialization state.
    recorder_ = std::make_unique<production::ProductionRecorder>(*ctx_, LogFolderOf(args_));
    recorder_->Recorded = [this](const production::ProductionRecord& r, bool kept) {
        if (r.Channel < 1 || r.Channel > static_cast<int>(link::kChannelCount)) return;
        Channel& ch = channels_[static_cast<size_t>(r.Channel - 1)];
        if (r.SerialWritten) ch.SerialWritten = r.Serial;
        ch.Unrecorded = !kept;
    };
    recorder_->Problem = [this](const std::string& line) { views_->Error(line); };
    recorder_->Note = [this](const std::string& line) { views_->AppendLine(line); };
    // The station the line knows this computer by, in every record.
    recorder_->SetStation(args_.Db.Station
                              ? *args_.Db.Station
                              : linedb::StationName(lineSetup_.Settings).toStdString());
    ctx_->Observer = recorder_.get();
}

RunController::~RunController() {
    CloseAll();
}

void RunController::Start() {
    if (phase_ != Phase::Prepared) return;
    ops::ChannelBinding bindings[link::kChannelCount];
    for (size_t i = 0; i < bound_; ++i) {
        Channel& ch = channels_[i];
        const auto index = static_cast<ChannelIndex>(i + 1);
        ch.Serial = new platform::QtSerialPort(this);
        ch.Serial->OnReceive = [this, index](const uint8_t* bytes, size_t count) {
            Receive(index, bytes, count);
        };
        ch.Serial->OnHangup = [this, index] { Hangup(index); };
        ch.Port = std::make_unique<CountingPort>(*ch.Serial, ch.Sent,
                                                 [this, index](const uint8_t* bytes, size_t count) {
                                                     views_->ChannelActive(index);
                                                     out_.Traffic(index, true, bytes, count);
                                                 });
        ch.Gauge.OnChanged = [this, index, &ch] {
            views_->ChannelActive(index);
            out_.Progress(index, ch.Gauge.Progress(), ch.Gauge.Maximum(),
                          StepName(views_->LastLine(index)), ch.Sent + ch.Received);
        };
        bindings[i] = {index, ch.Port.get(), &ch.Gauge};
    }
    phase_ = Phase::Identifying;
    identifyClock_.start();
    // The window's start-up binds the channels; its own search is given no port, so that
    // Find Device then asks every channel's port at once.
    FixedPorts none({});
    views_->SetChannel(0);
    ops::RunStartup(*ctx_, bindings, bound_, none);
    std::array<ChannelIndex, link::kChannelCount> indexes{};
    std::array<std::string, link::kChannelCount> names{};
    for (size_t i = 0; i < bound_; ++i) {
        indexes[i] = static_cast<ChannelIndex>(i + 1);
        names[i] = channels_[i].PortName;
    }
    link::FindDevicesOn(*ctx_, indexes.data(), names.data(), bound_);
    for (size_t i = 0; i < bound_; ++i) channels_[i].Opened = channels_[i].Serial->IsOpen();
    views_->FlushPending(1);
    // The identify window is kept even when no event comes (a port that never opened, or
    // one that says nothing).
    QTimer::singleShot(static_cast<int>(kIdentifyWaitMs), this, [this] { Step(); });
    Step();
}

void RunController::Interrupt(int signalNumber) {
    if (phase_ == Phase::Finished) return;
    // Every started part ends with its record, then whatever request runs is abandoned: no
    // reply is awaited any more.
    const char* cause = signalNumber == SIGHUP    ? "SIGHUP"
                        : signalNumber == SIGTERM ? "SIGTERM"
                                                  : "SIGINT";
    views_->SetChannel(0);
    ops::InterruptChannels(*ctx_, cause);
    for (auto& session : ctx_->Channels) {
        session.Busy = false;
        session.TimeoutTicks = 0;
    }
    CloseAll();
    views_->FlushPending(0);
    out_.Line(0, editions::cliTexts().Interrupted);
    Finish(kExitInterrupted);
}

void RunController::CloseAll() {
    if (timer1_ != nullptr) timer1_->stop();
    for (Channel& ch : channels_) {
        if (ch.Serial != nullptr && ch.Serial->IsOpen()) ch.Serial->Close();
    }
}

void RunController::Finish(int exitStatus) {
    if (phase_ == Phase::Finished) return;
    phase_ = Phase::Finished;
    CloseAll();
    views_->FlushPending(0);
    if (line_) FinishLineStation(*line_, out_);
    bool ok = exitStatus == kExitOk;
    out_.Done(ok, programmed_, exitStatus);
    if (OnFinished) OnFinished(exitStatus);
}

}  // namespace kelvor::cli

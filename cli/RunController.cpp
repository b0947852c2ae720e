#include "cli/RunController.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "editions/CliTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "operations/ChannelStatus.h"
#include "operations/Commands.h"
#include "operations/JobApply.h"
#include "operations/OperationTimer.h"
#include "operations/Startup.h"
#include "platform/PortDiscovery.h"
#include "platform/QtSerialPort.h"
#include "platform/RuntimeDir.h"
#include "production/JobFile.h"
#include "production/ProductionLog.h"
#include "production/ProductionRecorder.h"

namespace kelvor::cli {

namespace {

using link::ChannelIndex;

// The channel's serial port as the logic sees it: every write is counted and tells the views
// which channel the logic is working on.
class CountingPort : public link::SerialPort {
  public:
    CountingPort(platform::QtSerialPort& serial, uint64_t& sent, std::function<void()> active)
        : serial_(serial), sent_(sent), active_(std::move(active)) {}
    bool Open(const std::string& name, std::string* error) override {
        return serial_.Open(name, error);
    }
    [[nodiscard]] bool IsOpen() const override { return serial_.IsOpen(); }
    void Close() override { serial_.Close(); }
    bool Write(const uint8_t* bytes, size_t count) override {
        active_();
        const bool written = serial_.Write(bytes, count);
        if (written) sent_ += count;
        return written;
    }

  private:
    platform::QtSerialPort& serial_;
    uint64_t& sent_;
    std::function<void()> active_;
};

// The start-up lists exactly the port of channel 1, so that its Find Device opens that one.
class FixedPorts : public link::PortEnumerator {
  public:
    explicit FixedPorts(std::string name) : name_(std::move(name)) {}
    [[nodiscard]] std::vector<std::string> Candidates() override { return {name_}; }
    [[nodiscard]] bool CanOpenExclusively(const std::string&) override { return true; }

  private:
    std::string name_;
};

std::string Printf(const char* format, const std::string& a, const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string PrintfChannel(const char* format, int channel, const std::string& a = {},
                          const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, channel, a.c_str(), b.c_str());
    return text;
}

// A job's object file that changed since the job was saved is used only when the command
// line says so.
class CommandLineAnswer : public ops::ChangedFileQuestion {
  public:
    explicit CommandLineAnswer(bool accept) : accept_(accept) {}
    bool UseChangedFile(const std::string&) override {
        asked_ = true;
        return accept_;
    }
    [[nodiscard]] bool Asked() const { return asked_; }

  private:
    bool accept_;
    bool asked_ = false;
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<job::ObjectFileStamp> StampOf(const std::string& path) {
    job::ObjectFileStamp stamp;
    if (path.empty() || !production::StampObjectFile(Q(path), &stamp)) return std::nullopt;
    return stamp;
}

// The identify answer may take up to the logic's own wait for it.
constexpr int64_t kIdentifyWaitMs = int64_t{link::kIdentifyTimeoutTicks} * ops::kTimerIntervalMs;

bool NeedsFile(CliCommand c) {
    return c == CliCommand::Auto || c == CliCommand::Download || c == CliCommand::Program ||
           c == CliCommand::Verify;
}

// Whether the window offers the command for the chip's family (its button is shown and
// enabled).
bool Offered(CliCommand c, const job::FamilySetup& s) {
    switch (c) {
        case CliCommand::Blank:
            return s.SpdBtnBlankChkVisible && s.SpdBtnBlankChkEnabled;
        case CliCommand::Erase:
            return s.SpdBtnEraseVisible;
        case CliCommand::Verify:
            return s.SpdBtnVerifyVisible && s.SpdBtnVerifyEnabled;
        case CliCommand::Auto:
            return s.AutoSpdBtnVisible && s.AutoSpdBtnEnabled;
        default:
            return true;
    }
}

}  // namespace

RunController::RunController(const CliArguments& arguments, EventOutput& out)
    : args_(arguments), out_(out), ctx_(std::make_unique<ops::AppContext>()) {
    views_ = std::make_unique<TerminalViews>(out_);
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
    recorder_ = std::make_unique<production::ProductionRecorder>(
        *ctx_, args_.LogDir ? Q(*args_.LogDir) : production::DefaultLogFolder());
    recorder_->Recorded = [this](const production::ProductionRecord& r, bool kept) {
        if (r.Channel < 1 || r.Channel > static_cast<int>(link::kChannelCount)) return;
        Channel& ch = channels_[static_cast<size_t>(r.Channel - 1)];
        if (r.SerialWritten) ch.SerialWritten = r.Serial;
        ch.Unrecorded = !kept;
    };
    recorder_->Problem = [this](const std::string& line) { views_->Error(line); };
    recorder_->Note = [this](const std::string& line) { views_->AppendLine(line); };
    if (args_.Station) recorder_->SetStation(*args_.Station);
    ctx_->Observer = recorder_.get();
}

RunController::~RunController() {
    CloseAll();
}

int RunController::Refuse(const std::string& text) {
    // The log lines written so far are shown before the refusal.
    views_->FlushPending(0);
    out_.Problem(text);
    return kExitBadInput;
}

int RunController::OpenJobFile() {
    production::JobFileProblem problem;
    if (!production::ReadJobFile(Q(*args_.JobPath), &jobFile_, &problem)) {
        return Refuse(production::DescribeProblem(*args_.JobPath, problem));
    }
    return kExitOk;
}

int RunController::ChooseChipAndFile() {
    const auto& t = editions::cliTexts();
    const JobRequest& job = args_.Job;
    const bool fromJob = args_.JobPath.has_value();
    const std::string caption = job.Chip ? *job.Chip : fromJob ? jobFile_.Chip : std::string();
    if (job.Chip || fromJob) {
        chipIndex_ = FindChipCaption(caption);
        if (chipIndex_ < 0) return Refuse(Printf(t.UnknownChip, caption));
    }
    if (fromJob && !job.File) {
        // The job's own object file: the job opens as in the window, the check for a file
        // changed since the save included.
        job::JobRecord record = jobFile_;
        record.Chip = job::ChipEntries()[static_cast<size_t>(chipIndex_)].Caption;
        CommandLineAnswer answer(args_.AcceptChangedFile);
        views_->BeginCapture();
        const ops::JobApplyResult result =
            ops::ApplyJob(*ctx_, record, StampOf(record.Object.Path), answer);
        const std::string name = job::FileNameOf(record.Object.Path);
        switch (result) {
            case ops::JobApplyResult::Applied:
                break;
            case ops::JobApplyResult::Declined:
                return Refuse(Printf(t.JobChangedRefused, *args_.JobPath, name));
            case ops::JobApplyResult::LoadFailed:
                return Refuse(Printf(t.FileRefused, record.Object.Path, views_->CapturedProblem()));
            case ops::JobApplyResult::UnknownChip:
            case ops::JobApplyResult::NoOptionView:
                return Refuse(Printf(t.UnknownChip, record.Chip));
        }
        if (answer.Asked()) views_->AppendLine(Printf(t.JobChangedAccepted, name));
    } else {
        // The chip button and the chip window, as the operator picks the entry.
        if (chipIndex_ >= 0) job::DevButtonClick(*ctx_);
        if (job.File) {
            // Absolute, so that a job saved from it finds the file from anywhere.
            views_->OpenPath = QFileInfo(Q(*job.File)).absoluteFilePath().toStdString();
            views_->BeginCapture();
            const bool read = job::OpenObjectFile(*ctx_);
            if (!read) return Refuse(Printf(t.FileRefused, *job.File, views_->CapturedProblem()));
        }
        if (fromJob) {
            // Another object file for the job: the job's options, set after the load as
            // opening a job sets them.
            (void)views_->ShowOptions(jobFile_.Options);
            job::CheckBoxSNClick(*ctx_);
            job::CheckBoxCtrlClick(*ctx_);
            job::ChkBoxAutoClick(*ctx_);
        }
    }
    if (fromJob && jobFile_.Options.CheckBoxSN) {
        // The edit goes on from the job's next number, never from the one first typed.
        views_->SetSerialText(
            job::SerialEditText(jobFile_.Serial.NextSerial, views_->Options.ChkBoxSNDP));
    }
    return kExitOk;
}

int RunController::Prepare() {
    const auto& t = editions::cliTexts();
    const JobRequest& job = args_.Job;
    const CliCommand command = args_.Command;
    const bool fromJob = args_.JobPath.has_value();

    job::InitJobSetup(*ctx_);
    // A bad job file is refused before anything else is looked at.
    if (fromJob) {
        const int read = OpenJobFile();
        if (read != kExitOk) return read;
    }
    if (command != CliCommand::List) {
        if (!job.Chip && !fromJob) return Refuse(Printf(t.ChipNeeded, args_.CommandName));
        const bool needsFile = NeedsFile(command) || command == CliCommand::SaveJob;
        if (needsFile && !job.File && !fromJob) {
            return Refuse(Printf(t.FileNeeded, args_.CommandName));
        }
        if (command == CliCommand::Read && !args_.Output) return Refuse(t.OutputNeeded);
    }
    const int chosen = ChooseChipAndFile();
    if (chosen != kExitOk) return chosen;
    if (chipIndex_ >= 0 && !Offered(command, views_->LastSetup)) {
        return Refuse(Printf(t.CommandNotOffered, args_.CommandName, ctx_->Job.ChipName));
    }
    std::string error;
    if (!ApplyJobOptions(job, views_->LastSetup, &views_->Options, &error)) return Refuse(error);
    // The clicks that go with the ticks the options set.
    job::CheckBoxSNClick(*ctx_);
    job::CheckBoxCtrlClick(*ctx_);
    job::ChkBoxAutoClick(*ctx_);
    views_->BeginCapture();
    if (job::CollectJobSettings(*ctx_) == job::OptionResult::InvalidInteger) {
        return Refuse(views_->CapturedProblem());
    }
    if (args_.Output) {
        const QFileInfo output(QString::fromStdString(*args_.Output));
        const QFileInfo folder(output.absolutePath());
        if (output.isDir() || !folder.isDir() || !folder.isWritable()) {
            const std::string reason =
                Printf(t.ReasonNoFolder, output.absolutePath().toStdString());
            return Refuse(Printf(t.OutputFailed, *args_.Output, reason));
        }
        views_->SavePath = *args_.Output;
    }
    if (fromJob && command != CliCommand::SaveJob) {
        const int series = UseJobSeries();
        if (series != kExitOk) return series;
    }
    if (command != CliCommand::SaveJob && command != CliCommand::List) {
        const int records = PrepareRecords();
        if (records != kExitOk) return records;
    }
    views_->FlushPending(0);
    if (command == CliCommand::SaveJob) return kExitOk;
    return ResolvePorts() ? kExitOk : kExitNoProgrammer;
}

int RunController::SaveJob() {
    const auto& t = editions::cliTexts();
    job::SerialState serial = args_.JobPath ? jobFile_.Serial : job::SerialState{};
    uint32_t typed = 0;
    if (views_->Options.CheckBoxSN && job::ParseInteger32(views_->Options.SNEdit, &typed)) {
        serial.NextSerial = typed;
    }
    const int target = CheckJobTarget(&serial);
    if (target != kExitOk) return target;
    const job::JobRecord record = ops::CaptureJob(*ctx_, StampOf(ctx_->Job.ImagePath), serial);
    production::JobFileProblem problem;
    if (!production::WriteJobFile(Q(args_.SaveJobPath), record, &problem)) {
        return Refuse(production::DescribeProblem(args_.SaveJobPath, problem));
    }
    views_->AppendLine(Printf(t.JobSaved, args_.SaveJobPath));
    views_->FlushPending(0);
    return kExitOk;
}

bool RunController::ResolvePorts() {
    std::vector<std::string> names;
    if (!args_.Ports.empty()) {
        for (const std::string& port : args_.Ports) {
            // A bare name is a simulated programmer's link, else a device under /dev.
            if (port.find('/') != std::string::npos) {
                names.push_back(port);
                continue;
            }
            const std::string link = platform::RuntimeDir(false) + "/" + port;
            names.push_back(QFileInfo::exists(QString::fromStdString(link)) ? link
                                                                            : "/dev/" + port);
        }
    } else {
        // Every programmer port the window's list would show, in its order.
        platform::PortDiscovery discovery;
        ops::ListProgrammerPorts(*ctx_, discovery);
        for (size_t i = 0; i < views_->EntryCount() && names.size() < link::kChannelCount; ++i) {
            names.push_back(views_->Entry(i));
        }
        views_->ClearEntries();
    }
    bound_ = names.size();
    for (size_t i = 0; i < bound_; ++i) channels_[i].PortName = names[i];
    if (bound_ == 0) {
        out_.Problem(editions::cliTexts().NoProgrammer);
        return false;
    }
    return true;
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
                                                 [this, index] { views_->ChannelActive(index); });
        ch.Gauge.OnChanged = [this, index, &ch] {
            views_->ChannelActive(index);
            out_.Progress(index, ch.Gauge.Progress(), ch.Gauge.Maximum());
        };
        bindings[i] = {index, ch.Port.get(), &ch.Gauge};
    }
    phase_ = Phase::Identifying;
    identifyClock_.start();
    // The window's start-up on channel 1, then Find Device on each further channel.
    FixedPorts first(channels_[0].PortName);
    views_->SetChannel(0);
    ops::RunStartup(*ctx_, bindings, bound_, first);
    for (size_t i = 1; i < bound_; ++i) {
        ctx_->SelectedPortName = channels_[i].PortName;
        link::BitBtnFindDevClick(*ctx_, static_cast<ChannelIndex>(i + 1));
    }
    views_->FlushPending(1);
    Step();
}

void RunController::Receive(ChannelIndex channel, const uint8_t* bytes, size_t count) {
    if (phase_ == Phase::Finished) return;
    channels_[channel - 1].Received += count;
    views_->SetChannel(channel);
    ops::ReceiveData(*ctx_, channel, bytes, count);
    views_->SetChannel(0);
    Step();
}

void RunController::Hangup(ChannelIndex channel) {
    if (phase_ == Phase::Finished) return;
    views_->SetChannel(channel);
    ops::RequestHangup(*ctx_, channel);
    views_->SetChannel(0);
    Step();
}

void RunController::Tick() {
    if (phase_ == Phase::Finished) return;
    views_->SetChannel(0);
    ops::OperationTimerTick(*ctx_);
    views_->FlushPending(1);
    Step();
}

void RunController::Step() {
    if (phase_ == Phase::Identifying) {
        bool all = true;
        for (size_t i = 0; i < bound_; ++i) all = all && ctx_->Channels[i].Connected;
        if (all || identifyClock_.elapsed() >= kIdentifyWaitMs) EndIdentification();
        return;
    }
    if (phase_ != Phase::Running) return;
    bool running = false;
    for (size_t i = 0; i < bound_; ++i) {
        Channel& ch = channels_[i];
        if (!ch.Started || ch.Done) continue;
        if (ctx_->Channels[i].Busy) {
            running = true;
        } else {
            ChannelFinished(static_cast<ChannelIndex>(i + 1));
        }
    }
    if (running) return;

    bool ok = true;
    for (size_t i = 0; i < bound_; ++i) ok = ok && channels_[i].Ok;
    if (ok && args_.Command == CliCommand::Read) {
        // The Save command, with the output file as the operator's answer.
        views_->BeginCapture();
        if (!job::SaveImageAsBinary(*ctx_)) {
            views_->FlushPending(0);
            out_.Problem(Printf(editions::cliTexts().OutputFailed, *args_.Output,
                                views_->CapturedProblem()));
            ok = false;
        } else {
            views_->AppendLine(Printf(editions::cliTexts().OutputWritten, *args_.Output));
            views_->FlushPending(0);
        }
    }
    Finish(ok ? kExitOk : kExitChannelFailed);
}

void RunController::EndIdentification() {
    const auto& t = editions::cliTexts();
    views_->FlushPending(1);
    size_t found = 0;
    ChannelIndex highest = 0;
    for (size_t i = 0; i < bound_; ++i) {
        const auto index = static_cast<ChannelIndex>(i + 1);
        Channel& ch = channels_[i];
        if (ctx_->Channels[i].Connected) {
            ++found;
            highest = index;
            // The identity this channel's programmer answered, not the panel's caption.
            const std::string& identity = ctx_->Channels[i].Identity;
            out_.Found(index, ch.PortName, identity);
            if (args_.Command == CliCommand::List) {
                char line[512];
                std::snprintf(line, sizeof line, t.ListLine, ch.PortName.c_str(),
                              static_cast<int>(index), identity.c_str());
                out_.Line(index, line);
            }
        } else if (!args_.Ports.empty() && args_.Command != CliCommand::List) {
            // A programmer asked for by name that did not answer fails its channel.
            const std::string line = PrintfChannel(t.PortSilent, index, ch.PortName);
            views_->SetChannel(index);
            views_->AppendLine(line);
            views_->SetChannel(0);
            ch.Started = true;
            ch.Done = true;
            out_.Result(index, std::nullopt, false, line, 0, 0, 0);
        }
    }
    if (found == 0) {
        out_.Problem(t.NoProgrammer);
        Finish(kExitNoProgrammer);
        return;
    }
    if (args_.Command == CliCommand::List) {
        Finish(kExitOk);
        return;
    }
    // The commands run on the slots up to the number found; a channel that stayed silent
    // in between must not hide the ones after it.
    ctx_->FoundDeviceCount = highest;
    StartCommand();
}

void RunController::StartCommand() {
    phase_ = Phase::Running;
    views_->BeginCapture();
    for (size_t i = 0; i < bound_; ++i) {
        channels_[i].Clock.start();
        channels_[i].Sent = 0;
        channels_[i].Received = 0;
        channels_[i].SerialWritten.reset();
    }
    SetVerifySerial();
    views_->SetChannel(0);
    switch (args_.Command) {
        case CliCommand::Auto:
            ops::AutoCommand(*ctx_);
            break;
        case CliCommand::Download:
            ops::DownloadCommand(*ctx_);
            break;
        case CliCommand::Blank:
            ops::BlankCheckCommand(*ctx_);
            break;
        case CliCommand::Erase:
            ops::EraseCommand(*ctx_);
            break;
        case CliCommand::Program:
            ops::ProgramCommand(*ctx_);
            break;
        case CliCommand::Verify:
            ops::VerifyCommand(*ctx_);
            break;
        case CliCommand::Read:
            ops::ReadChipMemoryCommand(*ctx_);
            break;
        case CliCommand::List:
        case CliCommand::SaveJob:
            break;
    }
    views_->FlushPending(1);
    const auto& t = editions::cliTexts();
    bool any = false;
    for (size_t i = 0; i < bound_; ++i) {
        Channel& ch = channels_[i];
        if (ch.Done) continue;
        const auto index = static_cast<ChannelIndex>(i + 1);
        if (ctx_->Channels[i].Busy) {
            ch.Started = true;
            any = true;
        } else if (ctx_->Channels[i].Connected && args_.Command != CliCommand::Read) {
            const std::string line = PrintfChannel(t.NotRun, index);
            views_->SetChannel(index);
            views_->AppendLine(line);
            views_->SetChannel(0);
            ch.Started = ch.Done = true;
            out_.Result(index, std::nullopt, false, line, 0, 0, 0);
        }
    }
    if (!any) {
        const std::string refusal = views_->CapturedProblem();
        if (!refusal.empty()) out_.Problem(Printf(t.Refused, refusal));
        Finish(kExitChannelFailed);
        return;
    }
    Step();
}

std::optional<int> RunController::ResultCodeOf(ChannelIndex channel) const {
    // The code whose result line (or burn error line) the channel ended with.
    const std::string& last = views_->LastLine(channel);
    char line[256];
    for (int code = 0; code < 256; ++code) {
        const size_t n =
            ops::FormatResultLine(channel, static_cast<uint8_t>(code), line, sizeof line);
        if (last == std::string_view(line, n)) return code;
    }
    for (int code = 128; code < 256; ++code) {
        const size_t n = ops::FormatBurnErrorLine(static_cast<uint8_t>(code), line, sizeof line);
        if (last == std::string_view(line, n)) return code;
    }
    return std::nullopt;
}

void RunController::ChannelFinished(ChannelIndex channel) {
    Channel& ch = channels_[channel - 1];
    ch.Done = true;
    // A part whose record was not written is no good part: a line must trace every part.
    ch.Ok = ch.Gauge.Colour() != ops::GaugeColour::Red && !ch.Unrecorded;
    if (ch.Ok && (args_.Command == CliCommand::Auto || args_.Command == CliCommand::Program)) {
        ++programmed_;
    }
    const std::optional<int> code = ch.Ok ? std::optional<int>(0) : ResultCodeOf(channel);
    out_.Result(channel, code, ch.Ok, views_->LastLine(channel), ch.Clock.nsecsElapsed() / 1000,
                ch.Sent, ch.Received, ch.SerialWritten);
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
    bool ok = exitStatus == kExitOk;
    out_.Done(ok, programmed_, exitStatus);
    if (OnFinished) OnFinished(exitStatus);
}

}  // namespace kelvor::cli

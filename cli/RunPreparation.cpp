#include "cli/RunController.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "cli/DbCommand.h"
#include "cli/RunSupport.h"
#include "cli/Suggest.h"
#include "editions/CliTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "operations/JobApply.h"
#include "operations/Startup.h"
#include "platform/PortDiscovery.h"
#include "platform/RuntimeDir.h"
#include "production/JobFile.h"
#include "production/LineStation.h"
#include "production/ProductionRecorder.h"
#include "production/SerialSource.h"

namespace kelvor::cli {

using link::ChannelIndex;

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
        if (chipIndex_ < 0) {
            std::vector<std::string> captions;
            for (const auto& entry : job::ChipEntries()) captions.emplace_back(entry.Caption);
            return Refuse(
                WithSuggestion(Printf(t.UnknownChip, caption), Nearest(caption, captions)));
        }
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
            if (!read) {
                // What the chip takes, so that the fix is plain.
                std::string reason = views_->CapturedProblem();
                const std::string kinds = FileKinds(views_->OpenFilter);
                if (!kinds.empty()) {
                    char text[1024];
                    std::snprintf(text, sizeof text, t.WrongFileKind, reason.c_str(),
                                  ctx_->Job.ChipName.c_str(), kinds.c_str());
                    reason = text;
                }
                return Refuse(Printf(t.FileRefused, *job.File, reason));
            }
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
    // The line database's server is reached while the file is read and the programmers are
    // found.
    if (command != CliCommand::List && command != CliCommand::SaveJob) {
        std::string problem;
        if (!KeepLineSetup(lineSetup_, &problem)) return Refuse(problem);
        recorder_->Line = line_.get();
        if (line_) StartLineStation(*line_, out_);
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
    // A verify changes nothing on the chip unless --lock asks for the lock byte.
    if (command == CliCommand::Verify && !args_.Lock) views_->Options.EnSecuChkBox = false;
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
        // Tried for real before any port opens: a read-only mount, an immutable folder or
        // file, or a quota show here, also for root, for whom the permission bits say yes.
        QTemporaryFile trial(folder.absoluteFilePath() + QStringLiteral("/.kelvor840gpx-XXXXXX"));
        if (!trial.open()) {
            const std::string reason =
                Printf(t.ReasonNoFolder, output.absolutePath().toStdString());
            return Refuse(Printf(t.OutputFailed, *args_.Output, reason));
        }
        if (output.exists()) {
            if (!args_.Force) return Refuse(Printf(t.OutputExists, *args_.Output));
            QFile existing(output.absoluteFilePath());
            if (!existing.open(QIODevice::Append)) {
                return Refuse(
                    Printf(t.OutputFailed, *args_.Output, existing.errorString().toStdString()));
            }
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
    // Under the job's lock, with the series of its own CheckJobTarget gave it.
    std::string reason;
    if (!production::SaveJobWithSeries(Q(args_.SaveJobPath), record, false, &reason)) {
        return Refuse(reason);
    }
    views_->AppendLine(Printf(t.JobSaved, args_.SaveJobPath));
    views_->FlushPending(0);
    return kExitOk;
}

bool RunController::ResolvePorts() {
    const auto& t = editions::cliTexts();
    std::vector<std::string> names;
    if (!args_.Ports.empty()) {
        bool refused = false;
        for (const std::string& port : args_.Ports) {
            std::string path;
            std::string why;
            if (!platform::PortDiscovery::ResolveNamedPort(port, &path, &why)) {
                // Every refused name is told, not only the first.
                out_.Problem(Printf(t.PortRefused, port, why));
                refused = true;
                continue;
            }
            names.push_back(path);
        }
        if (refused) return false;
    } else {
        // Every programmer port the window's list would show, in its order.
        platform::PortDiscovery discovery;
        ops::ListProgrammerPorts(*ctx_, discovery);
        for (size_t i = 0; i < views_->EntryCount() && names.size() < link::kChannelCount; ++i) {
            names.push_back(views_->Entry(i));
        }
        if (views_->EntryCount() > link::kChannelCount) {
            std::string used;
            for (const std::string& name : names) used += (used.empty() ? "" : ", ") + name;
            char line[1024];
            std::snprintf(line, sizeof line, t.FourOfMore, static_cast<int>(views_->EntryCount()),
                          used.c_str());
            out_.Message("warning", line);
        }
        views_->ClearEntries();
    }
    bound_ = names.size();
    for (size_t i = 0; i < bound_; ++i) channels_[i].PortName = names[i];
    if (bound_ == 0) {
        out_.Problem(t.NoProgrammer);
        return false;
    }
    return true;
}

}  // namespace kelvor::cli

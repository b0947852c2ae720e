#include "production/ProductionRecorder.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include "editions/Edition.h"
#include "editions/JobFileTexts.h"
#include "editions/LineDbTexts.h"
#include "job/ImageJob.h"
#include "job/JobOptions.h"
#include "operations/AppContext.h"
#include "operations/ReplyHandlers.h"
#include "production/JobFile.h"
#include "production/LineStation.h"

namespace kelvor::production {

QString SeriesOf(const QString& jobPath) {
    // Every station of the line opens its own copy of the job: the series is the job's name.
    return QFileInfo(jobPath).completeBaseName();
}

const char* CommandName(uint8_t operation, bool autoMode) {
    if (autoMode) return "auto";
    switch (operation) {
        case ops::kOpDownload:
            return "download";
        case ops::kOpErase:
            return "erase";
        case ops::kOpBlankCheck:
            return "blank";
        case ops::kOpProgram:
            return "program";
        case ops::kOpVerify:
            return "verify";
        case ops::kOpRead:
            return "read";
        case ops::kOpWriteLock:
            return "lock";
        default:
            return "other";
    }
}

ProductionRecorder::ProductionRecorder(ops::AppContext& ctx, QString logFolder)
    : ctx_(ctx), log_(std::move(logFolder)) {}

void ProductionRecorder::UseJob(const QString& jobPath, const job::JobRecord& job) {
    jobPath_ = jobPath;
    job_ = job;
}

uint32_t ProductionRecorder::CountedToday() const {
    return log_.CountedOn(QDate::currentDate(), jobPath_.toStdString());
}

void ProductionRecorder::OperationStarted(const link::ChannelSession& ch) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return;
    Running& run = running_[ch.Index - 1];
    run.Active = true;
    run.Clock.start();
    ProductionRecord& r = run.Record;
    r = ProductionRecord{};
    r.Edition = editions::CurrentEdition() == editions::Edition::Chinese ? "zh" : "en";
    r.Channel = ch.Index;
    if (Programmer) {
        const ProgrammerInfo info = Programmer(ch.Index);
        r.Port = info.Port;
        r.Identity = info.Identity;
    }
    const job::JobSettings& job = ctx_.Job;
    r.Chip = job.ChipName;
    r.Command = CommandName(ch.Operation, ch.AutoMode);
    if (job.ImageLoaded) r.ObjectFile = job::FileNameOf(job.ImagePath);
    r.Crc = job.ImageCrc;
    r.Acc = job.ImageAcc;
    if (onlineSerialPending_) {
        r.SerialWritten = true;
        r.Serial = ch.OnlineSerialSet ? ch.OnlineSerial : onlineSerial_;  // each its own number
    }
    r.JobFile = jobPath_.toStdString();
    // Only a download and an Auto run concern the programmer's own numbers: the options are
    // read for those alone.
    const bool download = ch.Operation == ops::kOpDownload && !ch.AutoMode;
    if (jobPath_.isEmpty() || !(download || ch.AutoMode) || !ProgrammerSideSerial()) return;
    Counting& counter = counting_[ch.Index - 1];
    // The programmer counts its serial numbers from the value this download sends it (its
    // own share when several programmers interleave one series).
    if (download) {
        job_.Serial.NextSerial = job.SNValue;
        counter.Next = ch.SerialShared ? ch.SerialStart : job.SNValue;
        counter.Gain = ch.SerialShared ? ch.SerialGain : job.SNGain;
        return;
    }
    // The programmer writes its next number into this part; the job has already moved past
    // it (ReserveProgrammerSerials).
    r.SerialWritten = true;
    r.Serial = counter.Gain != 0 ? counter.Next : reservedSerial_;
    reservedSerial_ += job.SNGain;
}

void ProductionRecorder::ChannelLine(const link::ChannelSession& ch, std::string_view line) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return;
    Running& run = running_[ch.Index - 1];
    if (run.Active) run.Record.ResultLine.assign(line);
}

void ProductionRecorder::PartCounted(const link::ChannelSession& ch) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return;
    Running& run = running_[ch.Index - 1];
    if (run.Active) run.Record.Counted = true;
    if (jobPath_.isEmpty()) return;
    ++job_.Serial.PartsProgrammed;
    Counting& counter = counting_[ch.Index - 1];
    counter.Next += counter.Gain;
    (void)SaveSerial();
}

void ProductionRecorder::OperationEnded(const link::ChannelSession& ch, uint8_t code) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return;
    Running& run = running_[ch.Index - 1];
    if (!run.Active) return;
    run.Active = false;
    ProductionRecord& r = run.Record;
    r.ResultCode = code;
    r.DurationMs = run.Clock.elapsed();
    r.Time = LocalNow();
    std::string reason;
    if (!log_.Append(r, &reason)) {
        Report(QString::fromUtf8(editions::jobFileTexts().LogWriteFailed)
                   .arg(log_.FileFor(r.Time.date()), QString::fromStdString(reason))
                   .toStdString());
    }
    if (Line != nullptr) Line->RecordWritten();
    if (Recorded) Recorded(r);
    bool anyActive = false;
    for (const Running& other : running_) anyActive = anyActive || other.Active;
    if (!anyActive) onlineSerialPending_ = false;
}

bool ProductionRecorder::ReserveOnlineSerials(uint32_t value, uint16_t gain, uint32_t count) {
    if (Line != nullptr && Line->Enabled() && !jobPath_.isEmpty()) {
        // The line's numbers: the image and each programmer's number follow the first one
        // the database handed this station.
        std::string reason;
        if (!Line->Reserve(SeriesOf(jobPath_), count, gain, value, jobPath_, &value, &reason)) {
            Report(reason);
            return false;
        }
        ctx_.Job.SNValue = value;
    }
    onlineSerialPending_ = true;
    onlineSerial_ = value;
    if (jobPath_.isEmpty()) return true;
    const uint32_t next = value + count * gain;
    const job::SerialState before = job_.Serial;
    job_.Serial.NextSerial = next;
    if (!SaveSerial()) {
        // Not kept on disk: the number must not be used.
        job_.Serial = before;
        onlineSerialPending_ = false;
        return false;
    }
    if (NextSerialChanged) NextSerialChanged(next);
    return true;
}

bool ProductionRecorder::ReserveProgrammerSerials(uint32_t count) {
    if (jobPath_.isEmpty() || !ProgrammerSideSerial()) return true;
    if (Line != nullptr && Line->Enabled()) {
        // Each programmer counts by itself: stations cannot share such a series.
        Report(editions::lineDbTexts().ProgrammerSideRefused);
        return false;
    }
    // The job moves past every part of the run before the first request, so a crash at
    // any point may skip a number but never reissue it.
    const job::SerialState before = job_.Serial;
    reservedSerial_ = job_.Serial.NextSerial;
    job_.Serial.NextSerial += count * ctx_.Job.SNGain;
    if (!SaveSerial()) {
        job_.Serial = before;
        return false;
    }
    if (NextSerialChanged) NextSerialChanged(job_.Serial.NextSerial);
    return true;
}

bool ProductionRecorder::ProgrammerSideSerial() const {
    return ctx_.Job.SNEnabled != 0 && ctx_.Options != nullptr &&
           !ctx_.Options->ReadOptions().ChkBoxPCSN;
}

bool ProductionRecorder::SaveSerial() {
    // The edit in the job shows the next number, so reopening the job goes on from there.
    if (job_.Options.CheckBoxSN) {
        job_.Options.SNEdit = job::SerialEditText(job_.Serial.NextSerial, job_.Options.ChkBoxSNDP);
    }
    JobFileProblem problem;
    if (WriteJobFile(jobPath_, job_, &problem)) return true;
    Report(DescribeProblem(jobPath_.toStdString(), problem));
    return false;
}

void ProductionRecorder::Report(const std::string& line) {
    if (Problem) Problem(line);
}

}  // namespace kelvor::production

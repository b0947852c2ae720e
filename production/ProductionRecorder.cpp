#include "production/ProductionRecorder.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QSysInfo>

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

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The login name of the one running the program.
std::string LoginName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

}  // namespace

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
    : ctx_(ctx),
      log_(std::move(logFolder)),
      station_(QSysInfo::machineHostName().toStdString()),
      operator_(LoginName()) {}

ProductionRecorder::~ProductionRecorder() = default;

void ProductionRecorder::UseJob(const QString& jobPath, const job::JobRecord& job, uint32_t floor) {
    jobPath_ = jobPath;
    job_ = job;
    seriesShown_.clear();
    source_.reset();
    if (!jobPath_.isEmpty()) source_ = std::make_unique<JobFileSerialSource>(jobPath_, floor);
}

void ProductionRecorder::UseSerialSource(std::unique_ptr<SerialSource> source) {
    source_ = std::move(source);
}

bool ProductionRecorder::CheckLog(std::string* reason) const {
    if (!logEnabled_) return true;
    const QDate today = LocalNow().date();
    std::string why;
    if (log_.Ready(today, &why)) return true;
    *reason = QString::fromUtf8(editions::jobFileTexts().LogNotReady)
                  .arg(log_.FileFor(today), Q(why))
                  .toStdString();
    return false;
}

uint32_t ProductionRecorder::CountedToday() const {
    return log_.CountedOn(LocalNow().date(), jobPath_.toStdString());
}

bool ProductionRecorder::ReadyForParts() {
    std::string reason;
    if (!CheckLog(&reason)) {
        Report(reason);
        return false;
    }
    return true;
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
    // The channel's own programmer, as its identify found it.
    r.Port = ch.PortName;
    r.Identity = ch.Identity;
    r.Station = station_;
    r.Operator = operator_;
    const job::JobSettings& job = ctx_.Job;
    r.Chip = job.ChipName;
    r.Command = CommandName(ch.Operation, ch.AutoMode);
    if (job.ImageLoaded) r.ObjectFile = job::FileNameOf(job.ImagePath);
    r.Crc = job.ImageCrc;
    r.Acc = job.ImageAcc;
    r.JobFile = jobPath_.toStdString();
    r.SeriesId = source_ ? source_->State().SeriesId : job_.Serial.SeriesId;
    if (r.SeriesId.empty()) r.SeriesId = job_.Serial.SeriesId;
    // With the line database the series is the one its numbers come from.
    if (FromLine()) r.SeriesId = SeriesOf(jobPath_).toStdString();
    // A number is recorded only with the part it goes into.
    if (ch.Operation == ops::kOpProgram && !ch.AutoMode && ch.OnlineSerialSet) {
        r.SerialWritten = true;
        r.Serial = ch.OnlineSerial;
    }
    // Only a download and an Auto run concern the programmer's own numbers: the options are
    // read for those alone.
    const bool download = ch.Operation == ops::kOpDownload && !ch.AutoMode;
    if (jobPath_.isEmpty() || !(download || ch.AutoMode) || !ProgrammerSideSerial()) return;
    Counting& counter = counting_[ch.Index - 1];
    // The programmer counts its serial numbers from the value this download sends it (its
    // own share when several programmers interleave one series).
    if (download) {
        counter.Next = ch.SerialShared ? ch.SerialStart : job.SNValue;
        counter.Gain = ch.SerialShared ? ch.SerialGain : job.SNGain;
        return;
    }
    // The programmer writes its next number into this part; the job has already moved past
    // it (ReserveProgrammerSerials). Its count since its download is kept in the job, for a
    // program that did not send the download itself.
    if (counter.Gain == 0 && source_) {
        const auto& kept = source_->State().Counting;
        const auto it = kept.find(CountingKey(ch));
        if (it != kept.end()) counter = {it->second.Next, it->second.Gain};
    }
    r.SerialWritten = true;
    r.Serial = counter.Gain != 0 ? counter.Next : reservedSerial_;
    reservedSerial_ += job.SNGain;
}

void ProductionRecorder::ChannelLine(const link::ChannelSession& ch, std::string_view line) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return;
    Running& run = running_[ch.Index - 1];
    if (run.Active) run.Record.ResultLine.assign(line);
}

bool ProductionRecorder::OperationEnded(const link::ChannelSession& ch, int code, bool counts) {
    if (ch.Index < 1 || ch.Index > link::kChannelCount) return true;
    Running& run = running_[ch.Index - 1];
    if (!run.Active) return true;
    run.Active = false;
    ProductionRecord& r = run.Record;
    r.ResultCode = code;
    r.Counted = counts;
    r.DurationMs = run.Clock.elapsed();
    r.Time = LocalNow();
    bool kept = true;
    std::string reason;
    if (logEnabled_ && !log_.Append(r, &reason)) {
        kept = false;
        r.Counted = false;
        Report(QString::fromUtf8(editions::jobFileTexts().PartNotRecorded)
                   .arg(QString::number(ch.Index), log_.FileFor(r.Time.date()), Q(reason))
                   .toStdString());
    }
    Counting& counter = counting_[ch.Index - 1];
    // Only a download and an Auto run concern the programmer's own count: the options are
    // read for those alone.
    const bool ownCount =
        source_ && (ch.AutoMode || r.Command == "download") && ProgrammerSideSerial();
    if (kept && counts) {
        counter.Next += counter.Gain;
        ++job_.Serial.PartsProgrammed;
        if (source_ && !source_->CountParts(1, &reason)) Report(reason);
        if (ownCount && ch.AutoMode && !source_->AdvanceCounting(CountingKey(ch), &reason)) {
            Report(reason);
        }
    }
    // From a good download on, the programmer counts from the share it was sent.
    if (ownCount && code == 0 && r.Command == "download" &&
        !source_->SetCounting(CountingKey(ch), {counter.Next, counter.Gain}, &reason)) {
        Report(reason);
    }
    if (kept && Line != nullptr) Line->RecordWritten();
    if (Recorded) Recorded(r, kept);
    return kept;
}

bool ProductionRecorder::Reserve(uint32_t count, uint16_t gain, Reservation* out) {
    std::string reason;
    if (!source_->Reserve(count, gain, out, &reason)) {
        // Not kept: the numbers must not be used.
        Report(reason);
        return false;
    }
    SerialMoved(*out);
    return true;
}

void ProductionRecorder::SerialMoved(const Reservation& r) {
    const std::string seriesId = job_.Serial.SeriesId;
    job_.Serial = source_->State();
    if (job_.Options.CheckBoxSN) {
        job_.Options.SNEdit = job::SerialEditText(job_.Serial.NextSerial, job_.Options.ChkBoxSNDP);
    }
    if (Note && seriesShown_ != r.SeriesId) {
        seriesShown_ = r.SeriesId;
        Note(QString::fromUtf8(editions::jobFileTexts().SeriesLine)
                 .arg(jobPath_, Q(r.SeriesId), QString::number(r.Next))
                 .toStdString());
    }
    if (NextSerialChanged) NextSerialChanged(r.Next);
}

std::string ProductionRecorder::CountingKey(const link::ChannelSession& ch) const {
    return station_ + " " + ch.PortName;
}

bool ProductionRecorder::FromLine() const {
    return Line != nullptr && Line->Enabled() && !jobPath_.isEmpty();
}

bool ProductionRecorder::ReserveOnlineSerials(uint16_t gain, uint32_t count, uint32_t* first) {
    if (FromLine()) {
        // The line's numbers: the image and each programmer's number follow the first one
        // the database handed this station. A series new to the database starts at the
        // number the options name.
        std::string reason;
        uint32_t value = *first;
        if (!Line->Reserve(SeriesOf(jobPath_), count, gain, *first, jobPath_, &value, &reason)) {
            Report(reason);
            return false;
        }
        *first = value;
        if (NextSerialChanged) NextSerialChanged(value + count * gain);
        return true;
    }
    if (!source_) return true;
    Reservation r;
    if (!Reserve(count, gain, &r)) return false;
    *first = r.First;
    return true;
}

bool ProductionRecorder::ReserveDownloadSerials(uint8_t programmers, uint16_t gain,
                                                uint32_t* first) {
    if (!source_ || !ProgrammerSideSerial()) return true;
    const int32_t limit = ctx_.Job.QuantityLimit;
    if (FromLine()) {
        // The line's numbers: a block for the programmers, as many as they may make.
        if (ctx_.Job.QuantityControl == 0 || limit <= 0) {
            Report(editions::lineDbTexts().DownloadNeedsQuantity);
            return false;
        }
        std::string reason;
        uint32_t value = *first;
        if (!Line->ReserveForProgrammers(SeriesOf(jobPath_),
                                         static_cast<uint32_t>(limit) * programmers, gain, *first,
                                         jobPath_, &value, &reason)) {
            Report(reason);
            return false;
        }
        *first = value;
        return true;
    }
    if (ctx_.Job.QuantityControl != 0 && limit > 0) {
        // Bounded: each programmer stops after limit parts, so the block is all they use.
        Reservation r;
        if (!Reserve(static_cast<uint32_t>(limit) * programmers, gain, &r)) return false;
        *first = r.First;
        return true;
    }
    // Unbounded: one station alone may count the series.
    uint32_t next = 0;
    std::string holder;
    std::string reason;
    if (!source_->Claim(station_, &next, &holder, &reason)) {
        Report(holder.empty() ? reason
                              : QString::fromUtf8(editions::jobFileTexts().SeriesCountedBy)
                                    .arg(jobPath_, Q(holder))
                                    .toStdString());
        return false;
    }
    job_.Serial = source_->State();
    *first = next;
    return true;
}

bool ProductionRecorder::ReserveProgrammerSerials(uint32_t count) {
    if (!source_ || !ProgrammerSideSerial()) return true;
    if (FromLine()) {
        // The numbers the programmers write come from the block their Download took.
        std::string reason;
        uint32_t first = 0;
        if (!Line->TakeProgrammerParts(SeriesOf(jobPath_), ctx_.Job.SNGain, count, &first,
                                       &reason)) {
            Report(reason);
            return false;
        }
        reservedSerial_ = first;
        return true;
    }
    // The job moves past every part of the run before the first request, so a crash at
    // any point may skip a number but never reissue it.
    Reservation r;
    if (!Reserve(count, ctx_.Job.SNGain, &r)) return false;
    reservedSerial_ = r.First;
    return true;
}

bool ProductionRecorder::ProgrammerSideSerial() const {
    return ctx_.Job.SNEnabled != 0 && ctx_.Options != nullptr &&
           !ctx_.Options->ReadOptions().ChkBoxPCSN;
}

void ProductionRecorder::Report(const std::string& line) {
    if (Problem) Problem(line);
}

}  // namespace kelvor::production

#include "production/SerialSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include "editions/JobFileTexts.h"
#include "job/JobOptions.h"
#include "production/JobFile.h"
#include "production/SyncedSave.h"

namespace kelvor::production {

QString JobLockPath(const QString& jobPath) {
    return jobPath + QStringLiteral(".lock");
}

JobFileLock::JobFileLock(const QString& jobPath) : path_(JobLockPath(jobPath)) {}

JobFileLock::~JobFileLock() {
    // Closing the descriptor lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

bool JobFileLock::Take(int waitMs, std::string* reason) {
    if (fd_ >= 0) return true;
    std::string why;
    const int fd = OpenRegular(path_, O_RDWR | O_CREAT, &why);
    if (fd < 0) {
        *reason = path_.toStdString() + ": " + why;
        return false;
    }
    const QDeadlineTimer deadline(waitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *reason = path_.toStdString() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (deadline.hasExpired()) {
            *reason = path_.toStdString() + ": " + editions::jobFileTexts().JobLockBusy;
            ::close(fd);
            return false;
        }
        QThread::msleep(2);
    }
    fd_ = fd;
    return true;
}

bool SaveJobWithSeries(const QString& path, job::JobRecord job, bool sameJob, std::string* reason) {
    JobFileLock lock(path);
    if (!lock.Take(JobFileSerialSource::kLockWaitMs, reason)) return false;
    JobFile onDisk;
    JobFileProblem problem;
    if (sameJob && ReadJobFile(path, &onDisk, &problem) &&
        (job.Serial.SeriesId.empty() || job.Serial.SeriesId == onDisk.Serial.SeriesId)) {
        job.Serial.SeriesId = onDisk.Serial.SeriesId;
        job.Serial.PartsProgrammed = onDisk.Serial.PartsProgrammed;
        job.Serial.NextSerial = std::max(job.Serial.NextSerial, onDisk.Serial.NextSerial);
        if (job.Options.CheckBoxSN) {
            job.Options.SNEdit = job::SerialEditText(job.Serial.NextSerial, job.Options.ChkBoxSNDP);
        }
    } else if (!sameJob) {
        job.Serial.SeriesId = NewSeriesId();
        job.Serial.PartsProgrammed = 0;
    }
    if (job.Serial.SeriesId.empty()) job.Serial.SeriesId = NewSeriesId();
    if (!WriteJobFile(path, job, &problem)) {
        *reason = DescribeProblem(path.toStdString(), problem);
        return false;
    }
    return true;
}

JobFileSerialSource::JobFileSerialSource(QString jobPath, uint32_t floor)
    : path_(std::move(jobPath)), floor_(floor) {}

template <typename Change>
bool JobFileSerialSource::Update(Change change, std::string* reason) {
    JobFileLock lock(path_);
    if (!lock.Take(kLockWaitMs, reason)) return false;
    JobFile job;
    JobFileProblem problem;
    if (!ReadJobFile(path_, &job, &problem)) {
        *reason = DescribeProblem(path_.toStdString(), problem);
        return false;
    }
    if (job.Serial.SeriesId.empty()) job.Serial.SeriesId = NewSeriesId();
    if (!change(job.Serial, reason)) return false;
    // The edit in the job shows the next number, so reopening the job goes on from there.
    if (job.Options.CheckBoxSN) {
        job.Options.SNEdit = job::SerialEditText(job.Serial.NextSerial, job.Options.ChkBoxSNDP);
    }
    if (!WriteJobFile(path_, job, &problem)) {
        *reason = DescribeProblem(path_.toStdString(), problem);
        return false;
    }
    state_ = job.Serial;
    return true;
}

bool JobFileSerialSource::Reserve(uint32_t count, uint16_t gain, Reservation* out,
                                  std::string* reason) {
    return Update(
        [&](job::SerialState& s, std::string* why) {
            const uint64_t first = std::max(s.NextSerial, floor_);
            const uint64_t next = first + uint64_t{count} * gain;
            if (next > 0xFFFFFFFFu) {
                *why = path_.toStdString() + ": " + editions::jobFileTexts().SeriesExhausted;
                return false;
            }
            s.NextSerial = static_cast<uint32_t>(next);
            floor_ = 0;
            out->First = static_cast<uint32_t>(first);
            out->Next = s.NextSerial;
            out->SeriesId = s.SeriesId;
            return true;
        },
        reason);
}

bool JobFileSerialSource::CountParts(uint32_t parts, std::string* reason) {
    return Update(
        [&](job::SerialState& s, std::string*) {
            s.PartsProgrammed += parts;
            return true;
        },
        reason);
}

bool JobFileSerialSource::Claim(const std::string& station, uint32_t* next, std::string* heldBy,
                                std::string* reason) {
    heldBy->clear();
    return Update(
        [&](job::SerialState& s, std::string* why) {
            if (!s.CountedBy.empty() && s.CountedBy != station) {
                *heldBy = s.CountedBy;
                *why = path_.toStdString();
                return false;
            }
            s.CountedBy = station;
            s.NextSerial = std::max(s.NextSerial, floor_);
            floor_ = 0;
            *next = s.NextSerial;
            return true;
        },
        reason);
}

bool JobFileSerialSource::SetCounting(const std::string& key, const job::ProgrammerCount& count,
                                      std::string* reason) {
    return Update(
        [&](job::SerialState& s, std::string*) {
            s.Counting[key] = count;
            return true;
        },
        reason);
}

bool JobFileSerialSource::AdvanceCounting(const std::string& key, std::string* reason) {
    return Update(
        [&](job::SerialState& s, std::string*) {
            const auto it = s.Counting.find(key);
            if (it != s.Counting.end()) it->second.Next += it->second.Gain;
            return true;
        },
        reason);
}

}  // namespace kelvor::production

#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "job/JobRecord.h"

namespace kelvor::production {

// Numbers handed out by one reservation: First, First + gain, ... and the series they
// belong to.
struct Reservation {
    uint32_t First = 0;
    uint32_t Next = 0;  // the series' next number once these are taken
    std::string SeriesId;
};

// Where a job's serial numbers come from. A reservation is one atomic step on the series,
// whoever else draws from it at the same time (another process, another station): no number
// is handed out twice, and a number is taken before it can reach a chip.
class SerialSource {
  public:
    virtual ~SerialSource() = default;
    // Takes count numbers spaced by gain. False (reason says why) when none were taken.
    [[nodiscard]] virtual bool Reserve(uint32_t count, uint16_t gain, Reservation* out,
                                       std::string* reason) = 0;
    // Adds parts to the series' count of parts programmed.
    [[nodiscard]] virtual bool CountParts(uint32_t parts, std::string* reason) = 0;
    // The series is to be counted by station's programmers themselves, without a bound.
    // False when another station counts it already (*heldBy names it) or the step failed
    // (reason). *next: where its programmers start.
    [[nodiscard]] virtual bool Claim(const std::string& station, uint32_t* next,
                                     std::string* heldBy, std::string* reason) = 0;
    // A programmer (by key) now counts by itself from count.Next; with advance, it made one
    // more part (its count moves on by its gain).
    [[nodiscard]] virtual bool SetCounting(const std::string& key,
                                           const job::ProgrammerCount& count,
                                           std::string* reason) = 0;
    [[nodiscard]] virtual bool AdvanceCounting(const std::string& key, std::string* reason) = 0;
    // The series as the last step left it (or as first read).
    [[nodiscard]] virtual const job::SerialState& State() const = 0;
};

// An exclusive lock on a job: flock on a lock file beside it, which the kernel lets go of
// when its holder ends, killed or not, so a crashed run never stops the line. The job file
// itself is replaced on every save and cannot carry the lock.
class JobFileLock {
  public:
    explicit JobFileLock(const QString& jobPath);
    ~JobFileLock();
    JobFileLock(const JobFileLock&) = delete;
    JobFileLock& operator=(const JobFileLock&) = delete;
    // Waits at most waitMs for the lock; false (reason says why) when it was not taken.
    [[nodiscard]] bool Take(int waitMs, std::string* reason);

  private:
    QString path_;
    int fd_ = -1;
};

// The lock file of a job.
[[nodiscard]] QString JobLockPath(const QString& jobPath);

// Writes a job under its lock. Saved again under its own name (sameJob) it keeps its series as
// the file has it now (other programs may have moved it on): the next number never goes
// back. Saved under another name it starts a series of its own.
[[nodiscard]] bool SaveJobWithSeries(const QString& path, job::JobRecord job, bool sameJob,
                                     std::string* reason);

// The series kept in a job file. Each step takes the job's lock, reads the job again,
// changes its serialization alone, writes it synced, and lets the lock go: what another
// process did in between is kept.
class JobFileSerialSource : public SerialSource {
  public:
    // floor: the operator's start for this run; the series goes on from it when it lies
    // beyond the job's next number (0: none).
    explicit JobFileSerialSource(QString jobPath, uint32_t floor = 0);

    bool Reserve(uint32_t count, uint16_t gain, Reservation* out, std::string* reason) override;
    bool CountParts(uint32_t parts, std::string* reason) override;
    bool Claim(const std::string& station, uint32_t* next, std::string* heldBy,
               std::string* reason) override;
    bool SetCounting(const std::string& key, const job::ProgrammerCount& count,
                     std::string* reason) override;
    bool AdvanceCounting(const std::string& key, std::string* reason) override;
    [[nodiscard]] const job::SerialState& State() const override { return state_; }

    // A longest wait for another holder of the lock; it holds it only to read, advance and
    // sync the series.
    static constexpr int kLockWaitMs = 10000;

  private:
    template <typename Change>
    bool Update(Change change, std::string* reason);

    QString path_;
    uint32_t floor_ = 0;
    job::SerialState state_;
};

}  // namespace kelvor::production

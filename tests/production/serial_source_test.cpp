// The series kept in a job file: each reservation reads the job again under its lock, so what
// another program took is never taken twice; a lock left by a killed program stops nothing;
// every step reaches the disk.

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "job/JobOptions.h"
#include "production/JobFile.h"
#include "production/SerialSource.h"
#include "production/SyncedSave.h"

namespace kelvor::production {
namespace {

struct SeriesFixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("line.kjob"));

    explicit SeriesFixture(uint32_t next = 1000) {
        JobFile job;
        job.Chip = "C8051F340-GQ";
        job.Object.Path = dir.filePath(QStringLiteral("image.hex")).toStdString();
        job.Options.CheckBoxSN = true;
        job.Options.SNEdit = "0x00000001";
        job.Serial.NextSerial = next;
        JobFileProblem problem;
        EXPECT_TRUE(WriteJobFile(path, job, &problem)) << problem.Detail;
    }
    [[nodiscard]] JobFile Read() const {
        JobFile job;
        JobFileProblem problem;
        EXPECT_TRUE(ReadJobFile(path, &job, &problem)) << problem.Detail;
        return job;
    }
};

TEST(JobFileSeries, EachSourceGoesOnFromWhatTheOtherTook) {
    SeriesFixture f;
    // Two programs with the same job open: each read it when it started.
    JobFileSerialSource a(f.path);
    JobFileSerialSource b(f.path);
    struct Step {
        JobFileSerialSource* source;
        uint32_t count;
        uint16_t gain;
        uint32_t first;
    };
    const Step steps[] = {{&a, 2, 1, 1000}, {&b, 4, 1, 1002}, {&a, 1, 5, 1006}, {&b, 3, 2, 1011}};
    std::string seriesId;
    for (const Step& s : steps) {
        Reservation r;
        std::string reason;
        ASSERT_TRUE(s.source->Reserve(s.count, s.gain, &r, &reason)) << reason;
        EXPECT_EQ(r.First, s.first);
        EXPECT_EQ(r.Next, s.first + s.count * s.gain);
        EXPECT_EQ(f.Read().Serial.NextSerial, r.Next);
        // The edit saved in the job shows the next number too.
        uint32_t shown = 0;
        EXPECT_TRUE(job::ParseInteger32(f.Read().Options.SNEdit, &shown));
        EXPECT_EQ(shown, r.Next);
        // A series gets its identity at its first use and keeps it.
        if (seriesId.empty()) seriesId = r.SeriesId;
        EXPECT_EQ(r.SeriesId, seriesId);
        EXPECT_TRUE(IsSeriesId(r.SeriesId)) << r.SeriesId;
    }
    std::string reason;
    ASSERT_TRUE(a.CountParts(3, &reason));
    ASSERT_TRUE(b.CountParts(2, &reason));
    EXPECT_EQ(f.Read().Serial.PartsProgrammed, 5u);
    EXPECT_EQ(f.Read().Serial.SeriesId, seriesId);
}

TEST(JobFileSeries, AStartGivenForTheRunMovesTheSeriesOnOnce) {
    SeriesFixture f(1000);
    JobFileSerialSource source(f.path, 5000);
    Reservation r;
    std::string reason;
    ASSERT_TRUE(source.Reserve(2, 1, &r, &reason));
    EXPECT_EQ(r.First, 5000u);
    ASSERT_TRUE(source.Reserve(2, 1, &r, &reason));
    EXPECT_EQ(r.First, 5002u);
    // A start behind the series is no reason to hand a number out again.
    JobFileSerialSource behind(f.path, 10);
    ASSERT_TRUE(behind.Reserve(1, 1, &r, &reason));
    EXPECT_EQ(r.First, 5004u);
}

TEST(JobFileSeries, NumbersPastThirtyTwoBitsAreRefusedAndTheJobKept) {
    SeriesFixture f(0xFFFFFFF0u);
    JobFileSerialSource source(f.path);
    Reservation r;
    std::string reason;
    EXPECT_FALSE(source.Reserve(5, 4, &r, &reason));
    EXPECT_NE(reason.find("4294967295"), std::string::npos) << reason;
    EXPECT_EQ(f.Read().Serial.NextSerial, 0xFFFFFFF0u);
    // Up to where the next number still fits.
    ASSERT_TRUE(source.Reserve(3, 4, &r, &reason)) << reason;
    EXPECT_EQ(r.First, 0xFFFFFFF0u);
    EXPECT_EQ(r.Next, 0xFFFFFFFCu);
}

TEST(JobFileSeries, AJobThatCannotBeReadOrWrittenTakesNoNumber) {
    SeriesFixture f;
    {
        QFile file(f.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ not json");
    }
    JobFileSerialSource source(f.path);
    Reservation r;
    std::string reason;
    EXPECT_FALSE(source.Reserve(1, 1, &r, &reason));
    EXPECT_NE(reason.find("line.kjob"), std::string::npos) << reason;
    JobFileSerialSource gone(f.dir.filePath(QStringLiteral("gone/line.kjob")));
    EXPECT_FALSE(gone.Reserve(1, 1, &r, &reason));
}

// Every step of the series reaches the disk before the numbers are used.
TEST(JobFileSeries, EachStepIsSynced) {
    SeriesFixture f;
    JobFileSerialSource source(f.path);
    const uint64_t before = Syncs().Full;
    Reservation r;
    std::string reason;
    ASSERT_TRUE(source.Reserve(1, 1, &r, &reason));
    EXPECT_GE(Syncs().Full - before, 1u) << "the job file was not synced";
    const uint64_t counted = Syncs().Full;
    ASSERT_TRUE(source.CountParts(1, &reason));
    EXPECT_GE(Syncs().Full - counted, 1u);
}

// The kernel lets go of the lock of a program that is killed while holding it.
TEST(JobFileLocking, ALockLeftByAKilledProgramStopsNothing) {
    SeriesFixture f;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JobFileLock lock(f.path);
        std::string reason;
        const char byte = lock.Take(1000, &reason) ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 'y');
    // Held: another taker waits, and gives up with a reason.
    {
        JobFileLock other(f.path);
        std::string reason;
        EXPECT_FALSE(other.Take(50, &reason));
        EXPECT_FALSE(reason.empty());
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    JobFileLock after(f.path);
    std::string reason;
    EXPECT_TRUE(after.Take(50, &reason)) << reason;
}

TEST(JobFileLocking, APlantedLinkOrDeviceAsTheLockIsRefused) {
    SeriesFixture f;
    const QByteArray lockPath = JobLockPath(f.path).toLocal8Bit();
    const QByteArray target = f.dir.filePath(QStringLiteral("elsewhere")).toLocal8Bit();
    ASSERT_EQ(::symlink(target.constData(), lockPath.constData()), 0);
    JobFileLock lock(f.path);
    std::string reason;
    EXPECT_FALSE(lock.Take(50, &reason));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(target))) << "the link was followed";
    ASSERT_EQ(::unlink(lockPath.constData()), 0);
    ASSERT_EQ(::mkfifo(lockPath.constData(), 0644), 0);
    JobFileLock fifo(f.path);
    EXPECT_FALSE(fifo.Take(50, &reason));
}

}  // namespace
}  // namespace kelvor::production

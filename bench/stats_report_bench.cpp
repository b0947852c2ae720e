// The production report at a line's scale: kelvor840gpx-cli report over a log folder of
// 1,000,000 records (a busy line's 230,000 a day) against a minimal reader that only reads the
// same files, whole process against whole process and in this process; and the report's
// memory (max RSS) for 100,000 records against 1,000,000.
//   stats_report_bench [--runs N]
//   stats_report_bench --read-only DIR    (the minimal reader, run as a child)
//   stats_report_bench --write DIR N      (only writes N records, to profile by hand)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include "production/ProductionLog.h"
#include "stats/ReportFormats.h"
#include "stats/Summary.h"

extern char** environ;

namespace {

using namespace kelvor;
using Clock = std::chrono::steady_clock;

constexpr int kRecordsPerDay = 230000;

// Reads every daily file of dir whole and counts its lines: what any reader must do.
size_t ReadOnly(const std::string& dir) {
    size_t lines = 0;
    std::vector<char> buffer(1 << 20);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "production-", 11) == 0) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
            const char* p = buffer.data();
            const char* end = p + n;
            while ((
                p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
                ++lines;
                ++p;
            }
        }
        ::close(fd);
    }
    return lines;
}

// Records as the recorder writes them: four channels, a few failure causes, channel 3 worse.
void WriteRecords(const QString& dir, int count) {
    production::ProductionLog log(dir);
    const QDateTime start(QDate(2027, 1, 4), QTime(0, 0), QTimeZone(3600));
    const qint64 stepMs = 86400000LL / kRecordsPerDay;
    production::ProductionRecord r;
    r.Edition = "en";
    r.Chip = "C8051F340-GQ";
    r.Command = "auto";
    r.ObjectFile = "demo_c8051f340.hex";
    r.JobFile = "/srv/jobs/line1.kjob";
    // Whole files at once: the log's own Append syncs each record, as a line must, but a
    // million syncs would only measure the disk.
    QDate day;
    FILE* file = nullptr;
    for (int i = 0; i < count; ++i) {
        r.Time = start.addMSecs(stepMs * i);
        r.Channel = 1 + i % 4;
        r.Port = "/dev/ttyUSB" + std::to_string(r.Channel - 1);
        r.Identity = "Kelvor840GPX V4 #" + std::to_string(r.Channel);
        r.ResultCode = i % 97 == 0                       ? 21
                       : i % 211 == 0                    ? 49
                       : (r.Channel == 3 && i % 31 == 0) ? 69
                                                         : 0;
        r.ResultLine = r.ResultCode == 0 ? "> Channel " + std::to_string(r.Channel) +
                                               ": Write Security Lock Byte Success!"
                                         : "> Chip " + std::to_string(r.Channel) + " : failed";
        r.Counted = r.ResultCode == 0;
        r.SerialWritten = true;
        r.Serial = static_cast<uint32_t>(100000 + i);
        r.DurationMs = 1480;
        if (r.Time.date() != day) {
            if (file) std::fclose(file);
            day = r.Time.date();
            file = std::fopen(log.FileFor(day).toLocal8Bit().constData(), "wb");
            std::fputs((production::CsvHeader() + "\r\n").c_str(), file);
        }
        std::fputs((production::CsvLine(r) + "\r\n").c_str(), file);
    }
    if (file) std::fclose(file);
}

qint64 FolderBytes(const QString& dir) {
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) bytes += f.size();
    return bytes;
}

struct ChildRun {
    double Seconds = 0;
    long MaxRssKb = 0;
};

ChildRun Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.MaxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double Time(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read-only") == 0) {
        std::printf("%zu\n", ReadOnly(argv[2]));
        return 0;
    }
    int runs = 7;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    const std::string self = QDir(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString();
    const std::string cli = KELVOR_CLI_PATH;

    // --write DIR N: only writes N records into DIR (to profile the report by hand).
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        WriteRecords(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    QTemporaryDir small, large;
    WriteRecords(small.path(), 100000);
    WriteRecords(large.path(), 1000000);
    auto report = [&](const QTemporaryDir& dir) {
        return std::vector<std::string>{
            cli,        "report",     "--log-dir", dir.path().toStdString(),
            "--from",   "2027-01-01", "--to",      "2027-01-31",
            "--format", "json"};
    };
    auto reader = [&](const QTemporaryDir& dir) {
        return std::vector<std::string>{self, "--read-only", dir.path().toStdString()};
    };
    // Both read from the page cache, as a report of a day just written does.
    Spawn(report(large));
    Spawn(reader(large));

    std::vector<double> reportTimes, readerTimes, ratios;
    long reportRss = 0, readerRss = 0;
    for (int i = 0; i < runs; ++i) {
        const ChildRun a = Spawn(report(large));
        const ChildRun b = Spawn(reader(large));
        reportTimes.push_back(a.Seconds);
        readerTimes.push_back(b.Seconds);
        ratios.push_back(a.Seconds / b.Seconds);
        reportRss = std::max(reportRss, a.MaxRssKb);
        readerRss = std::max(readerRss, b.MaxRssKb);
    }
    long smallRss = 0;
    for (int i = 0; i < 3; ++i) smallRss = std::max(smallRss, Spawn(report(small)).MaxRssKb);

    // The same in this process: the summary against the bare read, no program start.
    stats::Query q;
    q.FromMs = QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone(3600)).toMSecsSinceEpoch();
    q.ToMs = QDateTime(QDate(2027, 1, 31), QTime(0, 0), QTimeZone(3600)).toMSecsSinceEpoch();
    q.DisplayOffsetSeconds = 3600;
    std::vector<double> inSummary, inRead, inRatios;
    uint64_t started = 0;
    for (int i = 0; i < runs; ++i) {
        stats::Summary s;
        std::string problem;
        const double a = Time([&] {
            stats::SummarizeLogFolder(large.path().toStdString(), q, &s, &problem);
            const std::string json = stats::FormatReport(s, stats::ReportFormat::Json);
            started = s.Started + (json.empty() ? 1 : 0);
        });
        size_t lines = 0;
        const double b = Time([&] { lines = ReadOnly(large.path().toStdString()); });
        if (lines < 1000000) return 1;
        inSummary.push_back(a);
        inRead.push_back(b);
        inRatios.push_back(a / b);
    }

    std::printf("records: 1,000,000 in %d daily files (%d a day), %.0f MB; %llu counted\n",
                static_cast<int>(QDir(large.path()).entryList(QDir::Files).size()), kRecordsPerDay,
                static_cast<double>(FolderBytes(large.path())) / 1e6,
                static_cast<unsigned long long>(started));
    std::printf(
        "whole process, medians of %d: report %.1f ms, minimal reader %.1f ms, ratio %.2f"
        " (median of the runs' ratios)\n",
        runs, Median(reportTimes) * 1e3, Median(readerTimes) * 1e3, Median(ratios));
    std::printf(
        "in process, medians of %d: summary + JSON %.1f ms, read only %.1f ms, ratio %.2f\n", runs,
        Median(inSummary) * 1e3, Median(inRead) * 1e3, Median(inRatios));
    std::printf(
        "max RSS of the report: 100,000 records %ld KB, 1,000,000 records %ld KB "
        "(minimal reader %ld KB)\n",
        smallRss, reportRss, readerRss);
    return 0;
}

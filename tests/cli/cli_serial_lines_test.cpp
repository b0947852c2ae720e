// Several command lines on one job file at once, as a line runs them (one per station or per
// pair of programmers): every part gets a number of its own, the job's series ends exactly
// past them all, and the job file parses at every moment in between.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include <QElapsedTimer>

#include "cli/cli_support.h"
#include "e2e/ops_support.h"
#include "production/JobFile.h"

namespace kelvor::testing::cli {
namespace {

constexpr uint32_t kAddress = 0x0100;
constexpr uint32_t kFirst = 7000;
constexpr int kProcesses = 8;
constexpr int kRunsEach = 25;  // two programmers each: 50 parts a process

// A job with on-line serial numbers from kFirst, one at a time, at kAddress.
bool SaveOnlineSerialJob(const QTemporaryDir& dir, const std::string& job) {
    const std::string image = e2e::WriteBinary(dir, "image.bin", 2048);
    return RunCli({"--chip", kChip, "--file", image, "--sn-online", "--sn-start",
                   std::to_string(kFirst), "--sn-gain", "1", "--sn-address",
                   std::to_string(kAddress), "save-job", job})
               .Exit == 0;
}

TEST(CliSerialLines, EightProcessesOnOneJobNeverShareANumber) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_TRUE(SaveOnlineSerialJob(dir, job));
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    Sims started;
    std::vector<std::unique_ptr<LoggedSim>>& sims = started.All;
    for (int i = 0; i < 2 * kProcesses; ++i) {
        sims.push_back(std::make_unique<LoggedSim>());
        ASSERT_TRUE(sims.back()->Start("LINE" + std::to_string(i)));
    }
    // Each process runs its program command again and again on its two programmers.
    std::vector<std::unique_ptr<QProcess>> lines;
    for (int p = 0; p < kProcesses; ++p) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(CliEnvironment());
        // The simulated chips keep what they were given: each part is erased first.
        const QStringList args =
            Q({"-c",
               "run() { \"$0\" --json --port \"$1\" --port \"$2\" --job "
               "\"$3\" --log-dir \"$4\" \"$5\" || echo \"exit $?\"; }; "
               "for i in $(seq " +
                   std::to_string(kRunsEach) + "); do run \"$@\" erase; run \"$@\" program; done",
               CliPath().toStdString(), sims[2 * p]->Port(), sims[2 * p + 1]->Port(), job, logs});
        process->start(QStringLiteral("/bin/bash"), args);
        ASSERT_TRUE(process->waitForStarted(kPatienceMs));
        lines.push_back(std::move(process));
    }
    // Meanwhile the job is read as any other program would read it: whole every time.
    int reads = 0;
    const auto running = [&] {
        for (const auto& p : lines)
            if (p->state() != QProcess::NotRunning) return true;
        return false;
    };
    QElapsedTimer patience;
    patience.start();
    while (running() && patience.elapsed() < 4 * kPatienceMs) {
        production::JobFile seen;
        production::JobFileProblem problem;
        ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &seen, &problem))
            << production::DescribeProblem(job, problem);
        ++reads;
        for (const auto& p : lines) p->waitForFinished(1);
    }
    for (const auto& p : lines) {
        if (p->state() != QProcess::NotRunning) {
            ASSERT_TRUE(p->waitForFinished(kPatienceMs));
        }
        EXPECT_EQ(p->exitCode(), 0);
        const std::string out = p->readAllStandardOutput().toStdString();
        EXPECT_EQ(out.find("exit "), std::string::npos) << out.substr(out.find("exit "), 2000);
    }

    // Every part has its record, and no number is in two of them.
    constexpr size_t kParts = size_t{2} * kProcesses * kRunsEach;
    std::set<uint32_t> recorded;
    size_t programRecords = 0;
    for (const auto& r : LogRecords(QString::fromStdString(logs))) {
        if (r[kCommand] != "program") continue;
        ++programRecords;
        EXPECT_EQ(r[kCounted], "1");
        recorded.insert(static_cast<uint32_t>(std::stoul(r[kSerial])));
    }
    EXPECT_EQ(programRecords, kParts);
    EXPECT_EQ(recorded.size(), kParts) << "a serial number was recorded twice";
    // And what reached the chips is what the records say, each number once.
    std::multiset<uint32_t> received;
    for (const auto& sim : sims) {
        for (const uint32_t serial : SerialsReceived(sim->Log, kAddress)) received.insert(serial);
    }
    EXPECT_EQ(received.size(), kParts);
    EXPECT_EQ(std::set<uint32_t>(received.begin(), received.end()), recorded);
    EXPECT_EQ(*recorded.begin(), kFirst);
    EXPECT_EQ(*recorded.rbegin(), kFirst + kParts - 1);

    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_EQ(after.Serial.NextSerial, kFirst + kParts);
    EXPECT_EQ(after.Serial.PartsProgrammed, kParts);
    EXPECT_GT(reads, 0);
}

// Two lines on one job, their runs killed (SIGKILL) at random moments, the lock of the job
// held by some of them when they die: the next run goes on at once, and no number reaches two
// chips.
TEST(CliSerialLines, RunsKilledOnTwoLinesNeverLetANumberBeUsedTwice) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_TRUE(SaveOnlineSerialJob(dir, job));
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    Sims started;
    constexpr int kLines = 2;
    constexpr int kRounds = 20;
    std::vector<std::unique_ptr<QProcess>> lines;
    for (int p = 0; p < kLines; ++p) {
        started.All.push_back(std::make_unique<LoggedSim>());
        ASSERT_TRUE(started.All.back()->Start("KILL" + std::to_string(p)));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(CliEnvironment());
        // A run killed in the middle of a frame leaves the programmer waiting for the rest of
        // it, or still answering it: the next Find Device or erase can go unanswered or be
        // refused, and is tried again a moment later, as an operator starts it again (under the
        // sanitizers on a loaded machine that state has lasted more than three seconds). The last
        // run of each line is not killed and must succeed.
        const QStringList args =
            Q({"-c",
               "run() { \"$0\" --json --port \"$1\" --job \"$2\" --log-dir \"$3\" \"$4\"; }; "
               "found() { for t in $(seq 30); do run \"$1\" \"$2\" \"$3\" erase >/dev/null "
               "&& return 0; sleep 0.3; done; return 1; }; "
               "for i in $(seq " +
                   std::to_string(kRounds) +
                   "); do found \"$@\" || echo \"erase failed\"; "
                   "timeout -s KILL 0.0$((RANDOM % 6))s \"$0\" --json --port \"$1\" --job \"$2\" "
                   "--log-dir \"$3\" program >/dev/null; done; "
                   "found \"$@\" && run \"$1\" \"$2\" \"$3\" program >/dev/null || echo \"last "
                   "run failed\"",
               CliPath().toStdString(), started.All.back()->Port(), job, logs});
        process->start(QStringLiteral("/bin/bash"), args);
        ASSERT_TRUE(process->waitForStarted(kPatienceMs));
        lines.push_back(std::move(process));
    }
    for (const auto& p : lines) {
        if (p->state() != QProcess::NotRunning) {
            ASSERT_TRUE(p->waitForFinished(4 * kPatienceMs));
        }
        const std::string out = p->readAllStandardOutput().toStdString();
        EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    }

    std::vector<uint32_t> received;
    for (const auto& sim : started.All) {
        for (const uint32_t serial : SerialsReceived(sim->Log, kAddress))
            received.push_back(serial);
    }
    const std::set<uint32_t> distinct(received.begin(), received.end());
    EXPECT_EQ(distinct.size(), received.size()) << "a serial number reached two chips";
    std::set<uint32_t> recorded;
    for (const auto& r : LogRecords(QString::fromStdString(logs))) {
        if (r[kCommand] != "program" || r[kSerial].empty()) continue;
        EXPECT_TRUE(recorded.insert(static_cast<uint32_t>(std::stoul(r[kSerial]))).second)
            << "recorded twice: " << r[kSerial];
    }
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_GE(received.size(), size_t{kLines});  // at least the last run of each line
    for (const uint32_t serial : received) {
        EXPECT_GE(serial, kFirst);
        EXPECT_LT(serial, after.Serial.NextSerial);
    }
    std::printf(
        "[ serials ] %d lines x %d runs killed at random: %zu numbers taken, %zu reached "
        "a chip, %zu recorded, 0 repeated\n",
        kLines, kRounds, size_t{after.Serial.NextSerial - kFirst}, received.size(),
        recorded.size());
}

// One command line on two and on four programmers: each run takes as many numbers as it has
// parts, each part its own, and the job ends exactly past them.
class CliSerialPerProgrammers : public ::testing::TestWithParam<int> {};

TEST_P(CliSerialPerProgrammers, EachPartOfEachRunGetsTheNextNumber) {
    const int programmers = GetParam();
    constexpr int kRuns = 3;
    QTemporaryDir dir;
    const std::string image = e2e::WriteBinary(dir, "image.bin", 2048);
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", image, "--sn-online", "--sn-start",
                      std::to_string(kFirst), "--sn-gain", "3", "--sn-address",
                      std::to_string(kAddress), "save-job", job})
                  .Exit,
              0);
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    Sims sims;
    ASSERT_TRUE(sims.Start(static_cast<size_t>(programmers), "PER"));
    const std::vector<std::string> base = Join(sims.PortArgs(), {"--job", job, "--log-dir", logs});
    for (int run = 0; run < kRuns; ++run) {
        ASSERT_EQ(RunCli(Join(base, {"erase"})).Exit, 0);
        const CliRun program = RunCli(Join(base, {"program"}));
        ASSERT_EQ(program.Exit, 0) << program.Out << program.Err;
    }
    std::vector<uint32_t> expected;
    for (int i = 0; i < kRuns * programmers; ++i) expected.push_back(kFirst + 3u * i);
    std::vector<uint32_t> recorded;
    for (const auto& r : LogRecords(QString::fromStdString(logs))) {
        if (r[kCommand] == "program")
            recorded.push_back(static_cast<uint32_t>(std::stoul(r[kSerial])));
    }
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, expected);
    // What each programmer's chips received is what its records say.
    std::vector<uint32_t> received;
    for (const auto& sim : sims.All) {
        for (const uint32_t serial : SerialsReceived(sim->Log, kAddress))
            received.push_back(serial);
    }
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_EQ(after.Serial.NextSerial, kFirst + 3u * kRuns * programmers);
    EXPECT_EQ(after.Serial.PartsProgrammed, static_cast<uint64_t>(kRuns * programmers));
}

INSTANTIATE_TEST_SUITE_P(Programmers, CliSerialPerProgrammers, ::testing::Values(2, 4));

}  // namespace
}  // namespace kelvor::testing::cli

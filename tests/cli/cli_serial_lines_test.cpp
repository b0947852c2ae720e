// Several command lines on one job file at once, as a line runs them (one per station or per
// pair of programmers): every part gets a number of its own, the job's series ends exactly
// past them all, and the job file parses at every moment in between.

#include <gtest/gtest.h>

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

// Simulators that end in the reverse order of their start, so that each puts back the
// runtime folder it found.
struct Sims {
    std::vector<std::unique_ptr<LoggedSim>> All;
    ~Sims() {
        while (!All.empty()) All.pop_back();
    }
};

TEST(CliSerialLines, EightProcessesOnOneJobNeverShareANumber) {
    QTemporaryDir dir;
    const std::string image = e2e::WriteBinary(dir, "image.bin", 2048);
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", image, "--sn-online", "--sn-start",
                      std::to_string(kFirst), "--sn-gain", "1", "--sn-address",
                      std::to_string(kAddress), "save-job", job})
                  .Exit,
              0);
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
        const QStringList args = Q({"-c",
                                    "run() { \"$0\" --json --port \"$1\" --port \"$2\" --job "
                                    "\"$3\" --log-dir \"$4\" \"$5\" || echo \"exit $?\"; }; "
                                    "for i in $(seq " +
                                        std::to_string(kRunsEach) +
                                        "); do run \"$@\" erase; run \"$@\" program; done",
                                    CliPath().toStdString(), sims[2 * p]->Port(),
                                    sims[2 * p + 1]->Port(), job, logs});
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

}  // namespace
}  // namespace kelvor::testing::cli

// Serial numbers survive a crash: the command line killed (SIGKILL) in the middle of a
// program run and started again with the same job never hands out a number twice. The
// numbers are read where they end up: in the program blocks the simulated programmer
// received.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>

#include <QFile>

#include "cli/cli_support.h"
#include "production/JobFile.h"

namespace kelvor::testing::cli {
namespace {

constexpr uint32_t kSerialAddress = 0x0FF0;  // inside the first 4 KB program block
constexpr uint32_t kFirstSerial = 5000;

// A run killed in the middle of a frame leaves the programmer waiting for the rest of it: the
// next Find Device can go unanswered while the leftover is made up, as on a real line, where
// the operator starts the run again.
CliRun RunFindingTheProgrammer(const std::vector<std::string>& args) {
    CliRun run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        run = RunCli(args);
        if (run.Exit != 3) break;
    }
    return run;
}

// Runs the command line and kills it once it reported progress of at least killAtKB on
// its channel; false when the run ended before that.
bool RunAndKill(const std::vector<std::string>& args, int killAtKB) {
    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(CliPath(), Q(args));
    if (!p.waitForStarted(kPatienceMs)) return false;
    QByteArray pending;
    while (p.state() == QProcess::Running && p.waitForReadyRead(kPatienceMs)) {
        pending += p.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QJsonObject e = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("progress") &&
                e.value(QStringLiteral("value")).toInt() >= killAtKB) {
                ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
                p.waitForFinished(kPatienceMs);
                return p.exitStatus() == QProcess::CrashExit;
            }
        }
    }
    p.waitForFinished(kPatienceMs);
    return false;
}

TEST(CliSerialKill, AKilledRunNeverLetsANumberBeUsedTwice) {
    QTemporaryDir dir;
    const std::string job = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "--sn-online", "--sn-start",
                      std::to_string(kFirstSerial), "--sn-gain", "1", "--sn-address",
                      std::to_string(kSerialAddress), "save-job", job})
                  .Exit,
              0);
    const std::string logs = dir.filePath(QStringLiteral("logs")).toStdString();
    LoggedSim sim;
    // Paced, so that a program run of the 64 KB chip lasts long enough to be cut short.
    ASSERT_TRUE(sim.Start("CLIK1", {"--baud", "460800"}));
    const std::vector<std::string> base = {"--json", "--port",    sim.Port(), "--job",
                                           job,      "--log-dir", logs};
    const auto with = [&](const char* command) {
        std::vector<std::string> args = base;
        args.push_back(command);
        return args;
    };

    // Finished runs and runs killed after the first block, in the middle and near the end.
    const int kills[] = {-1, 4, -1, 28, -1, 52, -1, 4, -1};
    size_t killed = 0;
    std::vector<uint32_t> finished;
    for (const int killAt : kills) {
        const CliRun erase = RunFindingTheProgrammer(with("erase"));
        ASSERT_EQ(erase.Exit, 0) << erase.Out << erase.Err;
        if (killAt >= 0) {
            ASSERT_TRUE(RunAndKill(with("program"), killAt)) << "the run ended before " << killAt;
            ++killed;
            continue;
        }
        const CliRun program = RunCli(with("program"));
        ASSERT_EQ(program.Exit, 0) << program.Out << program.Err;
        const auto results = program.EventsOf("result");
        ASSERT_EQ(results.size(), 1u);
        finished.push_back(
            static_cast<uint32_t>(results[0].value(QStringLiteral("serial")).toInteger()));
    }

    // No number reached two chips. A run killed while its first block was still on the
    // line sent no number at all.
    const std::vector<uint32_t> received = SerialsReceived(sim.Log, kSerialAddress);
    ASSERT_GE(received.size(), finished.size());
    ASSERT_LE(received.size(), std::size(kills));
    const std::set<uint32_t> distinct(received.begin(), received.end());
    EXPECT_EQ(distinct.size(), received.size()) << "a serial number was used twice";
    for (size_t i = 1; i < received.size(); ++i) EXPECT_GT(received[i], received[i - 1]);
    EXPECT_EQ(received.front(), kFirstSerial);

    // The parts that were finished carry the numbers the log and the result events name.
    std::vector<uint32_t> logged;
    for (const auto& r : LogRecords(QString::fromStdString(logs))) {
        if (r[kCommand] == "program") {
            EXPECT_EQ(r[kCode], "0");
            logged.push_back(static_cast<uint32_t>(std::stoul(r[kSerial])));
        }
    }
    EXPECT_EQ(logged, finished);
    for (const uint32_t serial : finished) EXPECT_EQ(distinct.count(serial), 1u);

    // Each run took the next number, whether it finished or not: the job goes on after the
    // last one, and a killed run's number is skipped, never handed out again.
    production::JobFile after;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(job), &after, &problem));
    EXPECT_EQ(after.Serial.NextSerial, kFirstSerial + std::size(kills));
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_LT(received[i], kFirstSerial + std::size(kills));
    }
    std::string list;
    for (const uint32_t serial : received) list += " " + std::to_string(serial);
    std::printf(
        "[ serials ] %zu runs (%zu killed): numbers %u..%zu taken, %zu reached a chip (%s),"
        " %zu on finished parts, %zu skipped, 0 repeated\n",
        std::size(kills), killed, kFirstSerial, kFirstSerial + std::size(kills) - 1,
        received.size(), list.c_str() + 1, finished.size(), std::size(kills) - finished.size());
}

}  // namespace
}  // namespace kelvor::testing::cli

// Every command of kelvor840gpx-cli end to end against the simulated programmer: the lines
// the window writes, the JSON events, the result codes and the exit statuses.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <QProcess>

#include "cli/cli_support.h"
#include "loader/KelvorLDR.h"
#include "platform/QtSerialPort.h"

namespace kelvor::testing::cli {
namespace {

std::vector<std::string> Job(const std::string& port, const std::string& command) {
    return {"--port", port, "--chip", kChip, "--file", Sample(), command};
}

TEST(CliCommands, ListPrintsPortChannelAndIdentityAndFindsTheDefaultPorts) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIL1", {"--identity", "Kelvor840GPX V4.2"}));
    // No --port: every programmer the window's list shows.
    const CliRun run = RunCli({"list"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(run.Has(sim.Port() + "\tchannel 1\tKelvor840GPX V4.2")) << run.Out;
    // Its table only: no lines of the log.
    EXPECT_FALSE(run.Has("> Found Device")) << run.Out;
    // A simulated programmer by its link name.
    const CliRun named = RunCli({"--port", "CLIL1", "list"});
    EXPECT_EQ(named.Exit, 0) << named.Err;
    EXPECT_TRUE(named.Has(sim.Port() + "\tchannel 1\t")) << named.Out;
}

TEST(CliCommands, ChipCaptionIgnoresCase) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIC1"));
    EXPECT_EQ(RunCli({"--port", sim.Port(), "--chip", "c8051f340-gq", "blank"}).Exit, 0);
    // Exact otherwise: a part of a caption is no caption.
    EXPECT_EQ(RunCli({"--port", sim.Port(), "--chip", "c8051f340", "blank"}).Exit, 2);
}

TEST(CliCommands, AutoProgramsVerifiesAndLocksWithTheWindowsLines) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIA1"));
    const CliRun run = RunCli(Job(sim.Port(), "auto"));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    for (const char* line :
         {"> Channel1 : Start Auto-Programming......", "> Current Chip is Blank!",
          "> Channel 1: Programming Success!", "> Channel 1: Do Data Verify Success!",
          "> Write Security Lock Byte Success!"}) {
        EXPECT_TRUE(run.Has(line)) << line << "\n" << run.Out;
    }
}

// Each command once, as JSON: the result event, the done event and the exit status.
struct CommandCase {
    const char* Command;
    std::vector<std::string> SimArgs;
    int Exit;
    bool Ok;
    int Code;  // -1: the line reports no code
    const char* ResultText;
};

class CliCommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CliCommandTable, ResultEventDoneEventAndExitStatus) {
    const CommandCase& c = GetParam();
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIT1", c.SimArgs));
    std::vector<std::string> args = Job(sim.Port(), c.Command);
    args.insert(args.begin(), "--json");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.Exit, c.Exit) << run.Out << run.Err;

    const auto events = run.Events();
    ASSERT_FALSE(events.empty());
    for (const QJsonObject& e : events) EXPECT_TRUE(e.contains(QStringLiteral("event"))) << run.Out;
    const QJsonObject done = events.back();
    EXPECT_EQ(done.value(QStringLiteral("event")).toString(), QStringLiteral("done"));
    EXPECT_EQ(done.value(QStringLiteral("ok")).toBool(), c.Ok);

    const auto found = run.EventsOf("found");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].value(QStringLiteral("port")).toString().toStdString(), sim.Port());
    EXPECT_EQ(found[0].value(QStringLiteral("identity")).toString(),
              QStringLiteral("Kelvor840GPX V4.0"));

    const auto results = run.EventsOf("result");
    ASSERT_EQ(results.size(), 1u) << run.Out;
    const QJsonObject r = results[0];
    EXPECT_EQ(r.value(QStringLiteral("channel")).toInt(), 1);
    EXPECT_EQ(r.value(QStringLiteral("ok")).toBool(), c.Ok);
    if (c.Code < 0) {
        EXPECT_TRUE(r.value(QStringLiteral("code")).isNull());
    } else {
        EXPECT_EQ(r.value(QStringLiteral("code")).toInt(-1), c.Code);
    }
    EXPECT_EQ(r.value(QStringLiteral("text")).toString().toStdString(), c.ResultText);
    EXPECT_FALSE(run.EventsOf("progress").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliCommandTable,
    ::testing::Values(
        CommandCase{"download", {}, 0, true, 0, "> Channel 1: Download Success!"},
        CommandCase{"blank", {}, 0, true, 0, "> Current Chip is Blank!"},
        CommandCase{"blank", {"--chip", "not-blank"}, 1, false, -1, "> Current Chip is not Blank!"},
        CommandCase{
            "erase", {"--chip", "not-blank"}, 0, true, 0, "> Channel 1: Chip has been erased!"},
        CommandCase{"program", {}, 0, true, 0, "> Channel 1: Programming Success!"},
        CommandCase{
            "program", {"--status", "49@program:2"}, 1, false, 49, "> Chip 1 : Data verify error!"},
        // A blank chip differs from the file at its first byte.
        CommandCase{"verify", {}, 1, false, 49, "> Chip 1 : Data verify error!"},
        CommandCase{"auto", {}, 0, true, 0, "> Write Security Lock Byte Success!"},
        CommandCase{
            "auto", {"--status", "26@program"}, 1, false, 26, "> Chip 1 : Flash is locked!"}),
    [](const ::testing::TestParamInfo<CommandCase>& row) {
        return std::string(row.param.Command) + std::to_string(row.index);
    });

TEST(CliCommands, VerifyDifferenceIsAnsweredAsAskedAndAbortIsTheDefault) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLID1", {"--weak-cell", "0x10", "--weak-cell", "0x11"}));
    ASSERT_EQ(RunCli(Job(sim.Port(), "program")).Exit, 0);
    const CliRun aborted = RunCli(Job(sim.Port(), "verify"));
    EXPECT_EQ(aborted.Exit, 1);
    EXPECT_NE(aborted.Err.find("Buffer Address 0x00000010"), std::string::npos) << aborted.Err;
    // Abort ends the row: the second difference is never shown.
    EXPECT_EQ(aborted.Err.find("Buffer Address 0x00000011"), std::string::npos) << aborted.Err;

    std::vector<std::string> args = Job(sim.Port(), "verify");
    args.insert(args.begin(), {"--on-difference", "continue"});
    const CliRun continued = RunCli(args);
    EXPECT_EQ(continued.Exit, 1);
    EXPECT_NE(continued.Err.find("Buffer Address 0x00000011"), std::string::npos) << continued.Err;
}

TEST(CliCommands, ReadWritesTheChipMemoryAsBinary) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIR1"));
    ASSERT_EQ(RunCli(Job(sim.Port(), "program")).Exit, 0);
    const std::string output = sim.Dir.filePath(QStringLiteral("chip.bin")).toStdString();
    const CliRun run = RunCli({"--port", sim.Port(), "--chip", kChip, "--output", output, "read"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Has("> Read Chip Main Flash Memory Success!")) << run.Out;

    std::ifstream in(output, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 65536u);  // addresses 0..FlashEnd of the chip
    static std::array<uint8_t, 1 << 20> image{};
    uint32_t start = 0;
    uint32_t end = 0;
    InitialDataBuffer(image.data(), 65535, 0xFF);
    ASSERT_EQ(DoOpenFile_HEX_Routine(Sample().c_str(), image.data(), &start, &end), KLDR_OK);
    // Compared up to the lock byte's row, which the program step leaves to the lock step.
    for (uint32_t a = start; a <= end && a < 0x3F00; ++a) {
        ASSERT_EQ(static_cast<uint8_t>(bytes[a]), image[a]) << "address " << a;
    }
}

TEST(CliCommands, NoProgrammerIsExitThree) {
    SimProcess none;  // an empty runtime folder
    EXPECT_EQ(RunCli({"list"}).Exit, 3);
    LoggedSim silent;
    ASSERT_TRUE(silent.Start("CLIS1", {"--silent"}));
    const CliRun run = RunCli(Job(silent.Port(), "auto"));
    EXPECT_EQ(run.Exit, 3);
    EXPECT_NE(run.Err.find("no programmer found"), std::string::npos) << run.Err;
}

TEST(CliCommands, TwoProgrammersRunAtOnceOnChannelsOneAndTwo) {
    LoggedSim a;
    ASSERT_TRUE(a.Start("CLIM1"));
    LoggedSim b;
    ASSERT_TRUE(b.Start("CLIM2", {"--status", "26@program"}));
    const CliRun run = RunCli({"--json", "--port", a.Port(), "--port", b.Port(), "--chip", kChip,
                               "--file", Sample(), "auto"});
    EXPECT_EQ(run.Exit, 1) << run.Out;  // channel 2 fails
    const auto results = run.EventsOf("result");
    ASSERT_EQ(results.size(), 2u) << run.Out;
    std::array<bool, 3> ok{};
    for (const QJsonObject& r : results) {
        ok.at(static_cast<size_t>(r.value(QStringLiteral("channel")).toInt())) =
            r.value(QStringLiteral("ok")).toBool();
    }
    EXPECT_TRUE(ok[1]);
    EXPECT_FALSE(ok[2]);
    // Both started before either ended: the channels run together.
    const auto events = run.Events();
    size_t lastStart = 0;
    size_t firstResult = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        const QString text = events[i].value(QStringLiteral("text")).toString();
        if (text.contains(QStringLiteral("Start Auto-Programming"))) lastStart = i;
        if (events[i].value(QStringLiteral("event")).toString() == QStringLiteral("result") &&
            firstResult == events.size()) {
            firstResult = i;
        }
    }
    EXPECT_LT(lastStart, firstResult);
    EXPECT_GT(LoggedFrames(a.Log).size(), 10u);
    EXPECT_GT(LoggedFrames(b.Log).size(), 1u);
}

TEST(CliCommands, FourProgrammersEachGetTheirOwnChannel) {
    // Each simulator's fixture points the runtime folder at its own, so they are made one
    // after the other (and ended in reverse).
    std::vector<std::unique_ptr<LoggedSim>> sims;
    std::vector<std::string> args{"--json"};
    for (size_t i = 0; i < 4; ++i) {
        sims.push_back(std::make_unique<LoggedSim>());
        ASSERT_TRUE(sims[i]->Start("CLIF" + std::to_string(i + 1)));
        args.insert(args.end(), {"--port", sims[i]->Port()});
    }
    args.insert(args.end(), {"--chip", kChip, "--file", Sample(), "auto"});
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    const auto found = run.EventsOf("found");
    ASSERT_EQ(found.size(), 4u);
    for (size_t i = 0; i < found.size(); ++i) {
        // Channels 1..4 in the order the ports were given.
        const int channel = found[i].value(QStringLiteral("channel")).toInt();
        ASSERT_GE(channel, 1);
        ASSERT_LE(channel, 4);
        EXPECT_EQ(found[i].value(QStringLiteral("port")).toString().toStdString(),
                  sims[static_cast<size_t>(channel - 1)]->Port());
    }
    EXPECT_EQ(run.EventsOf("result").size(), 4u);
    EXPECT_EQ(run.Events().back().value(QStringLiteral("programmed")).toInt(), 4);
    for (int channel = 2; channel <= 4; ++channel) {
        EXPECT_TRUE(
            run.Has("> Channel " + std::to_string(channel) + ": Write Security Lock Byte Success!"))
            << run.Out;
    }
    for (const auto& sim : sims) EXPECT_GT(LoggedFrames(sim->Log).size(), 10u);
    while (!sims.empty()) sims.pop_back();
}

TEST(CliCommands, InterruptAbandonsTheRunClosesThePortAndExits130) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLII1", {"--baud", "38400"}));
    QProcess p;
    p.start(CliPath(),
            Q({"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "auto"}));
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    std::string out;
    // Wait until programming has begun.
    while (out.find("Start Chip Programming") == std::string::npos) {
        ASSERT_TRUE(p.waitForReadyRead(kPatienceMs)) << out;
        out += p.readAllStandardOutput().toStdString();
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    out += p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_NE(out.find("Interrupted"), std::string::npos) << out;
    CliRun run;
    run.Out = out;
    const auto events = run.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value(QStringLiteral("event")).toString(), QStringLiteral("done"));
    EXPECT_EQ(events.back().value(QStringLiteral("exit")).toInt(), 130);
    // The port was let go: it opens again, exclusively. (The programmer itself is left in the
    // middle of the abandoned request.)
    platform::QtSerialPort again;
    std::string error;
    EXPECT_TRUE(again.Open(sim.Port(), &error)) << error;
    again.Close();
}

TEST(CliCommands, TerminateWhileFindDeviceWaitsExits130) {
    LoggedSim silent;
    ASSERT_TRUE(silent.Start("CLIS2", {"--silent"}));
    QProcess p;
    // Not list: its table alone would not show the Find Device line.
    p.start(CliPath(), Q({"--port", silent.Port(), "--chip", kChip, "blank"}));
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    std::string out;
    while (out.find("> Find Device") == std::string::npos) {
        ASSERT_TRUE(p.waitForReadyRead(kPatienceMs)) << out;
        out += p.readAllStandardOutput().toStdString();
    }
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    out += p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_NE(out.find("> Interrupted"), std::string::npos) << out;
}

TEST(CliCommands, ChineseEditionRunsWithZh) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIZ1", {"--verify-by-status"}));
    std::vector<std::string> args = Job(sim.Port(), "auto");
    args.insert(args.begin(), "--zh");
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_TRUE(run.Has("> 查找设备")) << run.Out;
}

}  // namespace
}  // namespace kelvor::testing::cli

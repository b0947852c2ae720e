// Several programmers: which channels run, what is said of those that do not, and the exit
// status that follows from the results.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

#include <QProcess>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

std::map<int, bool> ResultsByChannel(const CliRun& run) {
    std::map<int, bool> ok;
    for (const QJsonObject& r : run.EventsOf("result")) {
        ok[r.value(QStringLiteral("channel")).toInt()] = r.value(QStringLiteral("ok")).toBool();
    }
    return ok;
}

TEST(CliChannels, SilentPortInTheMiddleIsToldAndTheOnesAfterItRun) {
    Sims sims;
    LoggedSim& a = sims.Add("CLIC1");
    LoggedSim& b = sims.Add("CLIC2", {"--silent"});
    LoggedSim& c = sims.Add("CLIC3");
    ASSERT_TRUE(sims.Started());
    const CliRun run = RunCli({"--json", "--port", a.Port(), "--port", b.Port(), "--port", c.Port(),
                               "--chip", kChip, "--file", Sample(), "auto"});
    // Both parts programmed, but a programmer asked for is missing: not a success.
    EXPECT_EQ(run.Exit, 3) << run.Out << run.Err;
    EXPECT_EQ(ResultsByChannel(run), (std::map<int, bool>{{1, true}, {3, true}})) << run.Out;
    EXPECT_TRUE(run.Has("> Channel 2: no programmer answered on " + b.Port())) << run.Out;
    EXPECT_TRUE(run.Has("> Channel 3: Write Security Lock Byte Success!")) << run.Out;
    EXPECT_GT(LoggedFrames(c.Log).size(), 10u);
    EXPECT_EQ(LoggedFrames(b.Log).size(), 1u);  // the identify request only
}

TEST(CliChannels, ListTellsASilentPortAndExitsThree) {
    Sims sims;
    LoggedSim& a = sims.Add("CLIS7");
    LoggedSim& b = sims.Add("CLIS8", {"--silent"});
    ASSERT_TRUE(sims.Started());
    const CliRun run = RunCli({"--port", a.Port(), "--port", b.Port(), "list"});
    EXPECT_EQ(run.Exit, 3) << run.Out << run.Err;
    EXPECT_EQ(run.Out, a.Port() + "\tchannel 1\tKelvor840GPX V4.0\n");
    EXPECT_NE(run.Err.find("> Channel 2: no programmer answered on " + b.Port()), std::string::npos)
        << run.Err;
}

TEST(CliChannels, ReadWithTwoProgrammersWritesChannelOnesChip) {
    Sims sims;
    LoggedSim& a = sims.Add("CLIR1");
    LoggedSim& b = sims.Add("CLIR2");
    ASSERT_TRUE(sims.Started());
    const std::string output = a.Dir.filePath(QStringLiteral("chip.bin")).toStdString();
    const CliRun run = RunCli({"--json", "--port", a.Port(), "--port", b.Port(), "--chip", kChip,
                               "--output", output, "read"});
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_EQ(ResultsByChannel(run), (std::map<int, bool>{{1, true}})) << run.Out;
    EXPECT_TRUE(run.Has("> Channel 2: read takes the chip of channel 1 only")) << run.Out;
    std::ifstream in(output, std::ios::binary);
    EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}).size(), 65536u);
    EXPECT_EQ(LoggedFrames(b.Log).size(), 1u);  // identified, then left alone
}

// A programmer that hangs up once identified, while the next port is still answering: the
// next port is identified and runs all the same.
TEST(CliChannels, HangupDuringIdentificationDoesNotSkipTheNextPort) {
    Sims sims;
    LoggedSim& a = sims.Add("CLIH1");
    LoggedSim& b = sims.Add("CLIH2", {"--baud", "2400"});  // its answer takes a while
    ASSERT_TRUE(sims.Started());
    QProcess p;
    p.setProcessEnvironment(CliEnvironment());
    p.start(CliPath(),
            Q({"--json", "--port", a.Port(), "--port", b.Port(), "--chip", kChip, "blank"}));
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    std::string out;
    while (out.find("Found Device 1") == std::string::npos && p.waitForReadyRead(kPatienceMs)) {
        out += p.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(out.find("Found Device 1"), std::string::npos) << out;
    a.Sim.Kill();
    ASSERT_TRUE(p.waitForFinished(kPatienceMs));
    out += p.readAllStandardOutput().toStdString();
    CliRun run;
    run.Out = out;
    const auto found = run.EventsOf("found");
    ASSERT_EQ(found.size(), 1u) << out;
    EXPECT_EQ(found[0].value(QStringLiteral("channel")).toInt(), 2);
    EXPECT_TRUE(run.Has("> Channel 1: the programmer on " + a.Port() + " went away")) << out;
}

// A folder that cannot be written, though the permission bits let root write anywhere: the
// run is refused before a port opens.
TEST(CliChannels, ReadIntoAReadOnlyMountIsRefusedBeforeAnythingIsSent) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIW1"));
    const QString mountPoint = sim.Dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    const QByteArray path = mountPoint.toLocal8Bit();
    if (::mount("none", path.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        GTEST_SKIP() << "this process may not mount a file system";
    }
    const std::string output = (mountPoint + QStringLiteral("/chip.bin")).toStdString();
    const CliRun run = RunCli({"--port", sim.Port(), "--chip", kChip, "--output", output, "read"});
    ::umount(path.constData());
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("not writable"), std::string::npos) << run.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
}

TEST(CliChannels, ReadOverAnImmutableFileIsRefusedBeforeAnythingIsSent) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIW2"));
    const std::string output = sim.Dir.filePath(QStringLiteral("chip.bin")).toStdString();
    std::ofstream(output) << "kept";
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), Q({output})[0]}) != 0) {
        GTEST_SKIP() << "no immutable files here";
    }
    const CliRun run =
        RunCli({"--port", sim.Port(), "--chip", kChip, "--output", output, "--force", "read"});
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), Q({output})[0]});
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("cannot write " + output), std::string::npos) << run.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
}

TEST(CliChannels, ReadOverAFileThatExistsNeedsForce) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIW3"));
    const std::string output = sim.Dir.filePath(QStringLiteral("chip.bin")).toStdString();
    std::ofstream(output) << "kept";
    const CliRun refused =
        RunCli({"--port", sim.Port(), "--chip", kChip, "--output", output, "read"});
    EXPECT_EQ(refused.Exit, 2) << refused.Err;
    EXPECT_NE(refused.Err.find("exists; give --force"), std::string::npos) << refused.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty());
    std::ifstream kept(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    const CliRun forced =
        RunCli({"--port", sim.Port(), "--chip", kChip, "--output", output, "--force", "read"});
    EXPECT_EQ(forced.Exit, 0) << forced.Err;
    EXPECT_EQ(QFileInfo(QString::fromStdString(output)).size(), 65536);
}

}  // namespace
}  // namespace kelvor::testing::cli

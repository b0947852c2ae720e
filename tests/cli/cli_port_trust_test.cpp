// Ports the command line must not use, or cannot: a refused port says why and ends with
// exit 3 within seconds, and not one byte reaches a programmer it was not meant for.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include "cli/cli_support.h"
#include "platform/platform_support.h"

namespace kelvor::testing::cli {
namespace {

using platform_tests::OtherUser;

std::string TerminalOf(const LoggedSim& sim) {
    return std::filesystem::read_symlink(sim.Port()).string();
}

// How the port is spoiled before the run, and which name the run is given.
struct Spoiled {
    const char* Name;
    std::function<void(LoggedSim&)> Spoil;
    std::function<std::string(const LoggedSim&)> PortArgument;
    const char* Why;  // a part of the refusal on standard error
};

std::string BareName(const LoggedSim& sim) {
    return std::filesystem::path(sim.Port()).filename().string();
}

void GiveTerminalAway(LoggedSim& sim) {
    ASSERT_EQ(::chown(TerminalOf(sim).c_str(), OtherUser(), static_cast<gid_t>(-1)), 0);
}

class CliSpoiledPort : public ::testing::TestWithParam<Spoiled> {};

TEST_P(CliSpoiledPort, RefusedWithExitThreeAndNothingSent) {
    if (OtherUser() == static_cast<uid_t>(-1)) GTEST_SKIP() << "needs root to give files away";
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIT1"));
    GetParam().Spoil(sim);
    const CliRun run = RunCli({"--json", "--port", GetParam().PortArgument(sim), "--chip", kChip,
                               "--file", Sample(), "auto"});
    EXPECT_EQ(run.Exit, 3) << run.Out << run.Err;
    EXPECT_NE(run.Err.find(GetParam().Why), std::string::npos) << run.Err;
    EXPECT_TRUE(LoggedFrames(sim.Log).empty()) << "sent to a port that is not ours";
    ASSERT_FALSE(run.Events().empty());
    EXPECT_EQ(run.Events().back().value(QStringLiteral("event")).toString(),
              QStringLiteral("done"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSpoiledPort,
    ::testing::Values(
        // Another user made the folder of simulated programmers writable and planted a link.
        Spoiled{
            "FolderOthersMayWrite",
            [](LoggedSim& sim) { ASSERT_EQ(::chmod(sim.Sim.AnnounceFolder().c_str(), 0777), 0); },
            BareName, "other users may write to it"},
        Spoiled{
            "FolderOthersMayWriteByPath",
            [](LoggedSim& sim) { ASSERT_EQ(::chmod(sim.Sim.AnnounceFolder().c_str(), 0777), 0); },
            [](const LoggedSim& sim) { return sim.Port(); }, "other users may write to it"},
        // A stale link whose terminal number another user's program has taken since.
        Spoiled{"LinkToAnotherUsersTerminal", GiveTerminalAway, BareName,
                "does not lead to a pseudo-terminal of this user"},
        Spoiled{"LinkToAnotherUsersTerminalByPath", GiveTerminalAway,
                [](const LoggedSim& sim) { return sim.Port(); },
                "does not lead to a pseudo-terminal of this user"},
        // The terminal named directly: refused once it is open, before anything is written.
        Spoiled{"AnotherUsersTerminalByDevice", GiveTerminalAway, TerminalOf,
                "pseudo-terminal of another user"}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(CliPortTrust, LinkThatLeadsNowhereIsRefused) {
    SimProcess folder;
    ASSERT_EQ(::mkdir(folder.AnnounceFolder().c_str(), 0700), 0);
    const std::string link = folder.AnnounceFolder() + "/GONE1";
    ASSERT_EQ(::symlink("/dev/pts/4095", link.c_str()), 0);
    const CliRun run = RunCli({"--port", "GONE1", "list"});
    EXPECT_EQ(run.Exit, 3) << run.Err;
    EXPECT_NE(run.Err.find("port GONE1 is refused: its link leads nowhere"), std::string::npos)
        << run.Err;
}

// A port that cannot be opened, or is no serial port: exit 3 at once, one line naming it.
struct Unopenable {
    const char* Name;
    const char* Port;
    const char* Command;
    const char* Line;
};

class CliUnopenablePort : public ::testing::TestWithParam<Unopenable> {};

TEST_P(CliUnopenablePort, EndsWithExitThreeAndSaysWhy) {
    SimProcess folder;  // an empty runtime folder of the test's own
    const CliRun run = RunCli({"--json", "--port", GetParam().Port, "--chip", kChip, "--file",
                               Sample(), GetParam().Command});
    EXPECT_EQ(run.Exit, 3) << run.Out << run.Err;
    EXPECT_NE(run.Out.find(GetParam().Line), std::string::npos) << run.Out;
    ASSERT_FALSE(run.Events().empty());
    EXPECT_EQ(run.Events().back().value(QStringLiteral("event")).toString(),
              QStringLiteral("done"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUnopenablePort,
    ::testing::Values(
        Unopenable{"MissingName", "NOSUCH", "list", "Cannot open /dev/NOSUCH"},
        Unopenable{"MissingDevice", "/dev/ttyUSB77", "auto", "Cannot open /dev/ttyUSB77"},
        Unopenable{"NotATerminal", "/dev/null", "list", "Cannot open /dev/null"},
        Unopenable{"NotATerminalAuto", "/dev/null", "auto", "Cannot open /dev/null"},
        Unopenable{"TheProgramsOwnTerminal", "/dev/tty", "list", "Cannot open /dev/tty"}),
    [](const auto& param) { return std::string(param.param.Name); });

// The identify requests in a simulator's log.
size_t IdentifyRequests(const std::string& log) {
    size_t n = 0;
    for (const std::string& packet : LoggedFrames(log)) {
        if (packet.rfind("A3 A5 35", 0) == 0) ++n;
    }
    return n;
}

// Two runs on one programmer under two names, or the same name twice: the second is refused
// by the lock on the device itself, and sends nothing.
TEST(CliPortTrust, SecondRunOnTheSameDeviceIsRefusedUnderAnyName) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIL1", {"--baud", "38400"}));
    QProcess first;
    first.setProcessEnvironment(CliEnvironment());
    first.start(CliPath(),
                Q({"--json", "--port", sim.Port(), "--chip", kChip, "--file", Sample(), "auto"}));
    ASSERT_TRUE(first.waitForStarted(kPatienceMs));
    // Found: the first run holds the port from here on.
    std::string seen;
    while (seen.find("\"found\"") == std::string::npos && first.waitForReadyRead(kPatienceMs)) {
        seen += first.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(seen.find("\"found\""), std::string::npos) << seen;
    const size_t before = IdentifyRequests(sim.Log);
    for (const std::string& name : {TerminalOf(sim), sim.Port(), BareName(sim)}) {
        const CliRun second = RunCli({"--port", name, "list"});
        EXPECT_EQ(second.Exit, 3) << name << second.Err;
        EXPECT_NE(second.Err.find("another program of this computer is using it"),
                  std::string::npos)
            << name << second.Err;
    }
    first.kill();
    first.waitForFinished(kPatienceMs);
    EXPECT_EQ(IdentifyRequests(sim.Log), before) << "a second run reached the programmer";
}

TEST(CliPortTrust, OnePortNamedTwiceIsIdentifiedOnce) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIL2"));
    const CliRun run = RunCli({"--json", "--port", sim.Port(), "--port", TerminalOf(sim), "list"});
    EXPECT_EQ(run.EventsOf("found").size(), 1u) << run.Out;
    EXPECT_EQ(IdentifyRequests(sim.Log), 1u);
    EXPECT_NE(run.Out.find("another program of this computer is using it"), std::string::npos)
        << run.Out;
}

// A run killed while the serial library wrote its own lock file leaves that file empty: the
// next run still opens the port (the lock on the device itself keeps runs apart).
TEST(CliPortTrust, AnEmptyLockFileLeftByAKilledRunHoldsNothing) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIK1"));
    std::string location = sim.Port();
    std::replace(location.begin(), location.end(), '/', '_');
    const std::string lockFile = "/var/lock/LCK.." + location;
    if (::access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock cannot be written";
    { std::ofstream(lockFile).flush(); }
    struct stat st {};
    ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 0);
    const CliRun run = RunCli({"--json", "--port", sim.Port(), "list"});
    ::unlink(lockFile.c_str());
    EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
    EXPECT_EQ(run.EventsOf("found").size(), 1u) << run.Out;
}

}  // namespace
}  // namespace kelvor::testing::cli

// Standard error on a terminal: the progress bar is drawn with escape codes, naming its
// channel and step with the bytes and the time, except on a terminal that takes none.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_support.h"

namespace kelvor::testing::cli {
namespace {

// Runs the program with standard error on a pseudo-terminal and TERM as given; what the
// terminal received.
std::string StandardErrorOnATerminal(const std::vector<std::string>& args, const char* term) {
    int master = -1;
    int terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return {};
    std::vector<std::string> argv{CliPath().toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    const QByteArray data = CliEnvironment().value(QStringLiteral("XDG_DATA_HOME")).toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(terminal, STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::setenv("TERM", term, 1);
        ::setenv("XDG_DATA_HOME", data.constData(), 1);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(terminal);
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, kPatienceMs) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the program has ended: its terminal side is closed
        seen.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return seen;
}

TEST(CliTerminal, TheBarNamesChannelStepBytesAndTimeAndDumbTerminalsGetNoEscapes) {
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIB9", {"--baud", "460800"}));
    const std::vector<std::string> args = {"--port", sim.Port(), "--chip", kChip,
                                           "--file", Sample(),   "program"};
    const std::string drawn = StandardErrorOnATerminal(args, "xterm");
    EXPECT_NE(drawn.find("\033[K"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("[K1 Do Chip"), std::string::npos) << drawn;  // channel, step
    EXPECT_NE(drawn.find(" B "), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" s "), std::string::npos) << drawn;
    const std::string dumb = StandardErrorOnATerminal(args, "dumb");
    EXPECT_EQ(dumb.find('\033'), std::string::npos) << dumb;
}

}  // namespace
}  // namespace kelvor::testing::cli

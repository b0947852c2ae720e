// The built kelvor840gpx-sim program: announcement, identify reply over the real
// pseudo-terminal, and the link removed when it ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "simulator/hand_requests.h"

// Runs the built simulator as a child process and checks it from outside: its output, its exit
// code, the link it makes and the bytes it answers. SimProcess spawns it with XDG_RUNTIME_DIR
// pointing into a TempDir, so that tests don't meet each other's links or the user's. A test reads
// the announcement first, because the link can be relied on from then on, then opens the link,
// exchanges frames, ends the program and waits for its exit code. A TempDir is declared before the
// SimProcess that uses it: destruction runs in reverse, so the program is gone before its
// directory is removed.
extern char** environ;

namespace kelvor::simtest {
namespace {

// Upper bound on every wait, so that a broken simulator fails the test instead of hanging
// it. Nothing is measured against it.
constexpr int kPatienceMs = 10000;

// Holds a fresh directory for one test and removes it with its contents. Path() is empty when the
// directory could not be made.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kelvor-simtest-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made != nullptr) path_ = made;
    }
    ~TempDir() {
        // An empty path means nothing was made, so there is nothing to remove.
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            [[maybe_unused]] const int rc = std::system(command.c_str());
        }
    }
    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Owns one run of the program: the process and the test's ends of its three pipes. pid_ is
// positive only while there is a child still to be reaped, and a descriptor of -1 means there is
// none to close.
class SimProcess {
  public:
    ~SimProcess() {
        // Reached with a live child when a test failed early or Wait gave up. SIGKILL cannot be
        // caught, so the blocking waitpid after it returns.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseStdin();
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    // Standard input is a pipe the test holds, or stdinFd when one is given.
    bool Start(const std::string& runtimeDir, const std::vector<std::string>& args,
               int stdinFd = -1) {
        // In each pair, index 0 is the read end and index 1 the write end.
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the child in the order they are added, so the three dup2 calls must
        // come before the closes of the originals.
        posix_spawn_file_actions_adddup2(&actions, stdinFd >= 0 ? stdinFd : in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child must not keep in[1]: holding a write end of its own input pipe, it would never
        // see end of file when the test closes its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // An inherited value is dropped before the test's own is added, so that the child
            // finds just one. 16 is the length of the prefix with its equals sign.
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        std::vector<char*> envp;
        // The pointers lead into the strings of env, so env must not grow or go away between here
        // and the spawn. The same holds for argStrings below.
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);

        // By convention the first argument is the program's own path; the caller's arguments
        // follow it.
        std::vector<std::string> argStrings{KELVOR_SIM_PATH};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);

        const int rc =
            ::posix_spawn(&pid_, KELVOR_SIM_PATH, &actions, nullptr, argv.data(), envp.data());
        // The parent gives up the child's ends next. If it kept out[1] or err[1], reading would
        // not reach end of file after the child's exit.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
        // After a failed spawn the value of pid_ is unspecified; -1 keeps the destructor from
        // signalling a process that isn't ours. The pipe ends are kept either way and closed
        // there.
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    // The first line on standard output, without its newline.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        // Reads a byte at a time so as to take nothing beyond the newline. On end of file or
        // timeout the loop ends and the part read so far is returned, which callers notice by the
        // missing arrow.
        while (WaitReadable(out_) && ::read(out_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Collects standard error until the program closes it, normally by ending. With a program that
    // is still running, it returns after one full wait without output; the tests that stream it
    // into an assertion pay for that only on failure.
    std::string ReadAllErrors() {
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        while (WaitReadable(err_) && (n = ::read(err_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    // Gives the program end of file on its input when that is the pipe. Setting -1 makes a second
    // call, such as the destructor's, do nothing.
    void CloseStdin() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    // Meant for the time between Start and a successful Wait, while pid_ names the running
    // program.
    void Signal(int s) const { ::kill(pid_, s); }

    // The exit code, or -1 when the program did not end in time (it is killed then).
    int Wait() {
        // Polls every 10 ms, about 1000 times for 10000 ms, since waitpid has no timeout of its
        // own.
        for (int waited = 0; waited < kPatienceMs; waited += 10) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // The child is reaped and its number may be reused, so the destructor must not
                // signal it.
                pid_ = -1;
                // A death by signal is reported as 128 plus its number, as shells do: an unhandled
                // SIGTERM (15) gives 143. A test that expects 0 therefore also proves that the
                // signal was handled.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        // pid_ stays set here, which leaves the killing to the destructor.
        return -1;
    }

    // True also when the other end has hung up, because poll reports that without being asked; the
    // read that follows then returns 0 or an error and ends the caller's loop. The limit holds for
    // one wait, not for a whole loop.
    static bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, kPatienceMs) == 1;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// lstat looks at the link itself, so a link whose terminal is gone still counts as existing. With
// stat, one left behind would look removed.
bool LinkExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Opens the announced terminal as the application does: raw, no controlling terminal.
int OpenTerminal(const std::string& link) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    // In the default line mode, input would be held back until a newline and some byte values
    // treated as control characters, which binary frames can't bear.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads until count bytes have come.
Bytes ReadBytes(int fd, size_t count) {
    Bytes got;
    uint8_t buffer[512];
    while (got.size() < count && SimProcess::WaitReadable(fd)) {
        // Asks for no more than is still missing, so that the bytes of a following reply stay in
        // the terminal for the next call. On timeout the result is short, and the caller's
        // comparison fails.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

Bytes ExpectedIdentifyFrame(const std::string& text) {
    return FrameOf(IdentityReply(text));
}

// The three bytes between the two 0xC0 are the ones the log test finds as A3 A5 35.
const Bytes kIdentifyRequest{0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum class Ending : uint8_t { Sigterm, Sigint, StdinClosed };

// One run of the program: its arguments, the link name and identity they should lead to, and the
// way it is ended.
struct RunCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string LinkName;
    std::string Identity;
    Ending End;
};

class SimBinary : public ::testing::TestWithParam<RunCase> {};

TEST_P(SimBinary, AnnouncesAnswersIdentifyAndRemovesItsLink) {
    const RunCase& c = GetParam();
    TempDir runtime;
    ASSERT_FALSE(runtime.Path().empty());
    SimProcess sim;
    ASSERT_TRUE(sim.Start(runtime.Path(), c.Args));

    const std::string link = runtime.Path() + "/kelvor840gpx/" + c.LinkName;
    const std::string line = sim.ReadLine();
    const size_t arrow = line.find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << line << sim.ReadAllErrors();
    EXPECT_EQ(line.substr(0, arrow), link);
    // readlink adds no terminator; the zeroed array and the size less one supply it.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    // The arrow with its spaces is 4 characters long, so the target starts at arrow + 4.
    EXPECT_EQ(line.substr(arrow + 4), target);

    const int fd = OpenTerminal(link);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, kIdentifyRequest.data(), kIdentifyRequest.size()),
              static_cast<ssize_t>(kIdentifyRequest.size()));
    const Bytes expected = ExpectedIdentifyFrame(c.Identity);
    EXPECT_EQ(ReadBytes(fd, expected.size()), expected);
    ::close(fd);

    switch (c.End) {
        case Ending::Sigterm:
            sim.Signal(SIGTERM);
            break;
        case Ending::Sigint:
            sim.Signal(SIGINT);
            break;
        case Ending::StdinClosed:
            sim.CloseStdin();
            break;
    }
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(LinkExists(link));
}

// The first case gives no options and so pins the default name and identity. The other two cover
// an option's value as a separate argument and after an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Endings, SimBinary,
    ::testing::Values(RunCase{"Sigterm", {}, "SIM1", "Kelvor840GPX V4.0", Ending::Sigterm},
                      RunCase{"StdinClosed",
                              {"--name", "BENCH", "--identity", "Kelvor840GPX V3.2"},
                              "BENCH",
                              "Kelvor840GPX V3.2",
                              Ending::StdinClosed},
                      RunCase{"Sigint", {"--name=S2"}, "S2", "Kelvor840GPX V4.0", Ending::Sigint}),
    CaseName());

TEST(SimBinaryRun, LogHoldsEveryFrameDecoded) {
    TempDir runtime;
    const std::string logPath = runtime.Path() + "/requests.log";
    SimProcess sim;
    ASSERT_TRUE(sim.Start(runtime.Path(), {"--log", logPath}));
    const std::string line = sim.ReadLine();
    ASSERT_NE(line.find(" -> "), std::string::npos) << sim.ReadAllErrors();
    const int fd = OpenTerminal(runtime.Path() + "/kelvor840gpx/SIM1");
    ASSERT_GE(fd, 0);

    // Identify, then an erase with a wrong checksum: logged and refused with status 35.
    Bytes erase = Control(3, Job{});
    // Flipping one bit after the request has been built leaves its content and its checksum in
    // disagreement.
    erase[73] ^= 0x01;
    const Bytes frame = FrameOf(erase);
    for (const Bytes* b : {&kIdentifyRequest, &frame}) {
        ASSERT_EQ(::write(fd, b->data(), b->size()), static_cast<ssize_t>(b->size()));
    }
    const Bytes identity = ExpectedIdentifyFrame("Kelvor840GPX V4.0");
    // Takes exactly the first reply, so that the next read starts at the refusal.
    ASSERT_EQ(ReadBytes(fd, identity.size()), identity);
    const Bytes refusal = FrameOf(StatusReply(0x93, 3, 16, 0, 35));
    EXPECT_EQ(ReadBytes(fd, refusal.size()), refusal);
    ::close(fd);
    sim.CloseStdin();
    // The log is read only after the program has ended, when it can write no more.
    ASSERT_EQ(sim.Wait(), 0);

    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    std::string expectedErase;
    for (size_t i = 0; i < erase.size(); ++i) {
        char hex[4];
        // The widest piece is a space and two digits, which with the terminator fills the 4 bytes.
        // The first byte has no space before it.
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", erase[i]);
        expectedErase += hex;
    }
    const std::string log = text.str();
    // 9 is the length of the first line with its newline, and the final 1 is the newline after the
    // erase. Both requests must open the log, in the order they were sent.
    EXPECT_EQ(log.substr(0, 9 + expectedErase.size() + 1), "A3 A5 35\n" + expectedErase + "\n");
    EXPECT_NE(log.find("# request 1 (erase) refused with status 35"), std::string::npos) << log;
}

TEST(SimBinaryRun, SecondSimulatorOfTheSameNameIsRefused) {
    TempDir runtime;
    SimProcess first;
    ASSERT_TRUE(first.Start(runtime.Path(), {}));
    // The announcement shows that the first simulator holds the name before the second is started.
    ASSERT_NE(first.ReadLine().find(" -> "), std::string::npos);
    SimProcess second;
    // Start tells only that the program was spawned; the refusal shows in its exit code.
    ASSERT_TRUE(second.Start(runtime.Path(), {}));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.ReadAllErrors().find("another simulated programmer"), std::string::npos);
    // The refused one must leave the first one's link in place.
    EXPECT_TRUE(LinkExists(runtime.Path() + "/kelvor840gpx/SIM1"));
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
}

TEST(SimBinaryRun, LinkLeftByADeadSimulatorIsReplaced) {
    TempDir runtime;
    const std::string dir = runtime.Path() + "/kelvor840gpx";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // A link whose target doesn't exist stands for what a killed simulator leaves behind.
    ASSERT_EQ(::symlink("/dev/pts/nonexistent", (dir + "/SIM1").c_str()), 0);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(runtime.Path(), {}));
    const std::string line = sim.ReadLine();
    ASSERT_NE(line.find(" -> /dev/pts/"), std::string::npos) << sim.ReadAllErrors();
    char target[256] = {};
    ASSERT_GT(::readlink((dir + "/SIM1").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(line.substr(line.find(" -> ") + 4), target);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
}

// A simulator started from an interactive shell has the terminal on standard input: it must
// neither read what is typed there (a background job that reads is stopped by the shell) nor
// end when the terminal goes away.
TEST(SimBinaryRun, TerminalOnStandardInputIsNeverRead) {
    TempDir runtime;
    int master = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(runtime.Path(), {}, terminal));
    ASSERT_NE(sim.ReadLine().find(" -> "), std::string::npos) << sim.ReadAllErrors();
    const int fd = OpenTerminal(runtime.Path() + "/kelvor840gpx/SIM1");
    ASSERT_GE(fd, 0);
    const Bytes identity = ExpectedIdentifyFrame("Kelvor840GPX V4.0");

    // A line typed at the terminal, then an identify: once the reply is here, the simulator
    // has polled past the line.
    const std::string typed = "ls\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_EQ(::write(fd, kIdentifyRequest.data(), kIdentifyRequest.size()),
              static_cast<ssize_t>(kIdentifyRequest.size()));
    ASSERT_EQ(ReadBytes(fd, identity.size()), identity);
    pollfd waiting{terminal, POLLIN, 0};
    // A zero timeout asks about this moment only: the line must still be waiting unread.
    ASSERT_EQ(::poll(&waiting, 1, 0), 1) << "the typed line was read by the simulator";
    char line[16] = {};
    EXPECT_EQ(::read(terminal, line, sizeof line), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(std::string(line), typed);

    // The terminal hangs up; the simulator still serves its line.
    ::close(master);
    ::close(terminal);
    ASSERT_EQ(::write(fd, kIdentifyRequest.data(), kIdentifyRequest.size()),
              static_cast<ssize_t>(kIdentifyRequest.size()));
    EXPECT_EQ(ReadBytes(fd, identity.size()), identity);
    ::close(fd);
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
}

// Arguments that should make the program end by itself, and the exit code they should give: 2 for
// a bad command line, 1 for a log that can't be opened, 0 for help.
struct ExitCase {
    const char* Name;
    std::vector<std::string> Args;
    int Code;
};

class SimBinaryExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SimBinaryExit, EndsAtOnceWithItsCode) {
    TempDir runtime;
    SimProcess sim;
    ASSERT_TRUE(sim.Start(runtime.Path(), GetParam().Args));
    EXPECT_EQ(sim.Wait(), GetParam().Code);
    // SIM1 is the name to look for because none of the cases passes another.
    EXPECT_FALSE(LinkExists(runtime.Path() + "/kelvor840gpx/SIM1"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimBinaryExit,
    ::testing::Values(ExitCase{"Help", {"--help"}, 0},
                      ExitCase{"UnknownOption", {"--frobnicate"}, 2},
                      ExitCase{"BadValue", {"--baud", "fast"}, 2},
                      ExitCase{"UnwritableLog", {"--log", "/nonexistent/dir/log"}, 1}),
    CaseName());

}  // namespace
}  // namespace kelvor::simtest

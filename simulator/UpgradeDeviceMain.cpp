/*
 * Runs the simulated upgrade device on a pseudo-terminal. Options, release set and log are settled
 * first; then the terminal pair is opened, set raw and announced by a symbolic link named after
 * the serial. One loop then hands the bytes read from the master side to an UpgradeDeviceModel and
 * writes its replies back. The signal handler shares just a stop flag with that loop, so the link
 * is withdrawn and the descriptors closed in ordinary code after it.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/RuntimeDir.h"
#include "simulator/UpgradeDevice.h"

namespace kelvor::sim {

namespace {

// Written by the handler and read by the loop and WriteAll; volatile sig_atomic_t is a type that a
// handler may portably write.
volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: kelvor840gpx-sim --upgrade [--serial S] [--kernel TEXT]\n"
                 "       [--description TEXT | --no-description] [--release FILE]\n"
                 "       [--status-on-block INDEX:STATUS] [--verify-status STATUS]\n"
                 "       [--silent] [--log FILE]\n");
}

// The serial becomes a file name in the upgrade folder, so '/' and '.' are refused: "../x" cannot
// lead the link elsewhere. Lengths 1 to 15 pass.
bool ValidSerial(const std::string& serial) {
    if (serial.empty() || serial.size() > 15) return false;
    for (char c : serial) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Base 0 takes decimal, hex and octal: "0x10" gives 16 and "010" gives 8, while "", "12x" and
// "256" fail. *value is written only on success.
bool ParseByte(const char* text, int* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || v < 0 || v > 255) return false;
    *value = static_cast<int>(v);
    return true;
}

std::string ProgramFolder() {
    char path[4096];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string text = path;
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The master is non-blocking, so a write may take part of the reply or none; the loop waits for
// room and resumes at done. While the other end does not read, it keeps retrying until a stop is
// asked for.
bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0 && gStop) return false;
    }
    return true;
}

struct Options {
    UpgradeDeviceConfig config;
    std::string releasePath;
    std::string logPath;
};

bool ParseOptions(int argc, char** argv, Options* options) {
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--upgrade") == 0) ++i;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        UpgradeDeviceConfig& c = options->config;
        if (arg == "--no-description") {
            c.noDescription = true;
        } else if (arg == "--silent") {
            c.silent = true;
        } else if (!hasValue) {
            // The two flags above need no value and may stand last. Everything below reads
            // argv[++i], which this check keeps within argc.
            return false;
        } else if (arg == "--serial") {
            c.serial = argv[++i];
        } else if (arg == "--kernel") {
            c.kernel = argv[++i];
        } else if (arg == "--description") {
            c.description = argv[++i];
        } else if (arg == "--release") {
            options->releasePath = argv[++i];
        } else if (arg == "--log") {
            options->logPath = argv[++i];
        } else if (arg == "--verify-status") {
            if (!ParseByte(argv[++i], &c.verifyStatus)) return false;
        } else if (arg == "--status-on-block") {
            const std::string value = argv[++i];
            const size_t colon = value.find(':');
            int block = 0;
            int status = 0;
            // "3:0x15" gives block 3 and status 21; a missing colon or an empty half is refused.
            if (colon == std::string::npos || !ParseByte(value.substr(0, colon).c_str(), &block) ||
                !ParseByte(value.substr(colon + 1).c_str(), &status)) {
                return false;
            }
            c.faultBlock = block;
            c.faultStatus = static_cast<uint8_t>(status);
        } else {
            return false;
        }
    }
    return ValidSerial(options->config.serial);
}

}  // namespace

int RunUpgradeDevice(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    if (options.releasePath.empty()) {
        options.releasePath = upgrade::FindReleaseSet(ProgramFolder());
    }
    // The model keeps a reference to this set, so it has to outlive the model declared further
    // down.
    auto release = std::make_unique<upgrade::ReleaseSet>();
    if (upgrade::LoadReleaseSet(options.releasePath.c_str(), release.get()) !=
        upgrade::ReleaseSetStatus::Ok) {
        std::fprintf(stderr, "kelvor840gpx-sim: cannot use the release set %s\n",
                     options.releasePath.c_str());
        return 2;
    }
    std::FILE* log = nullptr;
    if (!options.logPath.empty()) {
        log = std::fopen(options.logPath.c_str(), "a");
        if (log == nullptr) {
            std::fprintf(stderr, "kelvor840gpx-sim: cannot open the log %s\n",
                         options.logPath.c_str());
            return 2;
        }
    }

    int master = -1;
    // This end stays open until exit: on Linux, reading the master fails with EIO once no slave
    // descriptor is left, as when the tool closes its own.
    int slave = -1;
    char slaveName[256] = {};
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) {
        std::perror("kelvor840gpx-sim: openpty");
        if (log != nullptr) std::fclose(log);
        return 1;
    }
    // The device speaks raw bytes; the tool sets its end raw too when it opens it.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    const std::string folder = platform::RuntimeDir(true) + "/upgrade";
    ::mkdir(folder.c_str(), 0700);
    // symlink fails on an existing name, so a link left by an earlier run is removed first. This
    // also takes the name over from a running device with the same serial.
    const std::string linkPath = folder + "/" + options.config.serial;
    ::unlink(linkPath.c_str());
    if (::symlink(slaveName, linkPath.c_str()) != 0) {
        std::perror("kelvor840gpx-sim: announce");
        ::close(master);
        ::close(slave);
        if (log != nullptr) std::fclose(log);
        return 1;
    }

    // The flags stay zero, without SA_RESTART, and a signal ends a waiting poll with EINTR.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Flushed at each line, so the log can be followed while the device runs.
    UpgradeDeviceModel model(options.config, *release, [log](const std::string& line) {
        if (log == nullptr) return;
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
    });

    // Printed after the link exists, so whoever waits for this line can open the device at once.
    std::printf("READY %s %s\n", options.config.serial.c_str(), slaveName);
    std::fflush(stdout);

    uint8_t in[4096];
    uint8_t out[UpgradeDeviceModel::kReplyCapacity];
    while (!gStop) {
        pollfd p{master, POLLIN, 0};
        // The timeout bounds the delay when a signal lands between the test of gStop and poll: the
        // flag is seen within about 100 ms.
        const int ready = ::poll(&p, 1, 100);
        if (ready <= 0) continue;
        const ssize_t n = ::read(master, in, sizeof in);
        if (n <= 0) continue;
        const size_t replies = model.Receive(in, static_cast<size_t>(n), out, sizeof out);
        if (replies > 0 && !WriteAll(master, out, replies)) break;
    }

    // Withdraw the announcement only if it is still ours.
    char target[256] = {};
    // A later device with the same serial may have replaced the link, which then names another
    // terminal and is left alone.
    const ssize_t t = ::readlink(linkPath.c_str(), target, sizeof target - 1);
    if (t > 0 && std::strcmp(target, slaveName) == 0) ::unlink(linkPath.c_str());
    ::close(master);
    ::close(slave);
    if (log != nullptr) std::fclose(log);
    return 0;
}

}  // namespace kelvor::sim

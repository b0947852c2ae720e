#pragma once

// What every program of the project checks on a port it has just opened, and the one lock
// they all take on it. Plain POSIX, shared by the serial ports of the programmer application
// and the command line and by the upgrade tool's devices.
//
// The lock is an exclusive flock on the opened device itself, not a file named after the
// port: two names for one device (a simulator's link and /dev/pts/N) meet at the same lock,
// and the kernel drops it when the holder ends, however it ends. Root is held back too.

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/RuntimeDir.h"

namespace kelvor::platform {

// Why the opened descriptor is no port to send an image to, or nullptr: it must be a
// terminal that is either a pseudo-terminal of this user or a serial device (no console, no
// pseudo-terminal master, no other user's pseudo-terminal).
[[nodiscard]] inline const char* OpenedPortFault(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return "it is not a serial device";
    const unsigned deviceMajor = major(st.st_rdev);
    const unsigned deviceMinor = minor(st.st_rdev);
    if (deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor) {
        return st.st_uid == ::getuid() ? nullptr : "it is a pseudo-terminal of another user";
    }
    // 2 and 3: old-style pseudo-terminals; 128-135: pseudo-terminal masters; 5: /dev/tty,
    // the console and /dev/ptmx; 4 below 64: the virtual consoles.
    const bool console = deviceMajor == 2 || deviceMajor == 3 || deviceMajor == 5 ||
                         (deviceMajor >= 128 && deviceMajor <= 135) ||
                         (deviceMajor == 4 && deviceMinor < 64);
    if (console) return "it is a terminal, not a serial device";
    if (::isatty(fd) != 1) return "it is not a serial device";
    return nullptr;
}

// Whether the opened descriptor is a pseudo-terminal (a simulated programmer's port).
[[nodiscard]] inline bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned deviceMajor = major(st.st_rdev);
    return deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor;
}

// Takes the project's lock on an opened port; false when another holder has it (this
// process included, through another open of the same device).
[[nodiscard]] inline bool LockOpenedPort(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Whether another holder has the project's lock on the device at path (false when the
// device cannot be opened at all).
[[nodiscard]] inline bool PortLockHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = !LockOpenedPort(fd);
    ::close(fd);
    return held;
}

inline constexpr const char* kPortHeldReason = "another program of this computer is using it";

}  // namespace kelvor::platform

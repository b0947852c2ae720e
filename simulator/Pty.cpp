/*
 * Gives the simulator a raw pseudo-terminal and makes its terminal path findable through a
 * symbolic link in a private folder. Publishing runs in a fixed order of folder check, name lock
 * and link, so the link is touched only while the lock is held. A descriptor that is not held is
 * -1, which lets Close and Withdraw run repeatedly and lets a failed step undo the ones before it.
 */
#include "simulator/Pty.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "platform/RuntimeDir.h"

namespace kelvor::sim {

namespace {

// Reads errno, so the callers build the text before they clean up; a close in between could
// overwrite the cause.
std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool Pty::Open(std::string& error) {
    Close();
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // cfmakeraw does not set these two: CLOCAL ignores modem control lines and CREAD enables
    // receiving.
    raw.c_cflag |= CLOCAL | CREAD;
    if (openpty(&master_, &terminal_, name, &raw, nullptr) != 0) {
        error = ErrnoText("cannot open a pseudo-terminal");
        master_ = terminal_ = -1;
        return false;
    }
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = ErrnoText("cannot make the pseudo-terminal non-blocking");
        Close();
        return false;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    path_ = name;
    return true;
}

void Pty::Close() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
    master_ = terminal_ = -1;
}

bool IsPrivateFolder(const std::string& dir, std::string& error) {
    // The programs apply the same rule before they look for links here.
    std::string fault;
    const int fd = platform::OpenPrivateFolder(dir, &fault);
    if (fd < 0) {
        error = "cannot announce in the folder " + dir + ": " +
                (fault.empty() ? std::string("it does not exist") : fault);
        return false;
    }
    ::close(fd);
    return true;
}

bool Announcement::Publish(const std::string& dir, const std::string& name,
                           const std::string& target, std::string& error) {
    // Releases this object's own earlier lock; publishing the same name again would otherwise fail
    // with EADDRINUSE.
    Withdraw();
    if (!IsPrivateFolder(dir, error)) return false;
    const std::string link = dir + "/" + name;

    // An abstract socket bound to the link's name marks it as ours while we live; the
    // kernel releases it when this process ends, however it ends.
    lock_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lock_ < 0) {
        error = ErrnoText("cannot create the name lock");
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char tag[sizeof address.sun_path] = {};
    const int tagLength =
        std::snprintf(tag, sizeof tag, "kelvor840gpx-sim/%u/%zx", static_cast<unsigned>(::getuid()),
                      std::hash<std::string>{}(link));
    // The zero left at sun_path[0] selects the abstract namespace, so no file appears. With a
    // 64-bit hash the tag has at most 17 + 10 + 1 + 16 = 44 characters and fits.
    std::memcpy(address.sun_path + 1, tag, static_cast<size_t>(tagLength));
    // Counts that zero byte and the tag but no padding, because every counted byte is part of an
    // abstract name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                               static_cast<size_t>(tagLength));
    if (::bind(lock_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = errno == EADDRINUSE ? "another simulated programmer runs as " + link
                                    : ErrnoText("cannot take the name lock");
        ::close(lock_);
        lock_ = -1;
        return false;
    }

    struct stat st {};
    // lstat examines the link itself, so a link whose target is gone is still found and replaced.
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a link";
            ::close(lock_);
            lock_ = -1;
            return false;
        }
        ::unlink(link.c_str());  // left behind by a simulator that died
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        error = ErrnoText(("cannot create " + link).c_str());
        ::close(lock_);
        lock_ = -1;
        return false;
    }
    link_ = link;
    target_ = target;
    return true;
}

void Announcement::Withdraw() {
    if (!link_.empty()) {
        char target[4096] = {};
        // readlink adds no terminating zero, hence the explicit length n. A link that now points
        // elsewhere is left alone.
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n >= 0 && target_ == std::string(target, static_cast<size_t>(n))) {
            ::unlink(link_.c_str());
        }
        link_.clear();
        target_.clear();
    }
    // Released after the link is gone, so no other simulator can take the name while the old link
    // is being removed.
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

}  // namespace kelvor::sim

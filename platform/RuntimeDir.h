#pragma once

// The per-user folder in which simulated programmers (a link per programmer, named after it)
// and simulated upgrade devices (upgrade/<SERIAL>) announce themselves, and the rules under
// which a program trusts what it finds there. Plain POSIX, so that the simulator, which
// announces, and the programs, which look, share one set of rules.
//
// A link in the folder is a port the programs will send a whole image to. So the folder is
// used only when nobody else can have put anything in it, and a link only when it leads to
// a pseudo-terminal of this user: another user's simulator cannot pose as ours.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kelvor::platform {

// The folder's name under the runtime base.
inline constexpr const char* kRuntimeFolderName = "kelvor840gpx";

// Unix 98 pseudo-terminal terminals (/dev/pts/N) have these device majors.
inline constexpr unsigned kFirstPtyMajor = 136;
inline constexpr unsigned kLastPtyMajor = 143;

// Why a folder's status makes it unfit, or nullptr when it is a real folder of this user
// that nobody else may write to (the rule for a runtime directory).
[[nodiscard]] inline const char* PrivateFolderFault(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::getuid()) return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to it";
    return nullptr;
}

// Opens dir for listing when it is private (see PrivateFolderFault); the descriptor's
// status is checked, so the folder cannot be swapped between check and use. Gives -1
// otherwise, with *fault saying why; *fault stays empty when dir does not exist.
[[nodiscard]] inline int OpenPrivateFolder(const std::string& dir, std::string* fault) {
    fault->clear();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return -1;
        // A link or a file makes open fail: tell which.
        if (::lstat(dir.c_str(), &st) == 0 && PrivateFolderFault(st) != nullptr) {
            *fault = PrivateFolderFault(st);
        } else {
            *fault = std::strerror(error);
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        *fault = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (const char* why = PrivateFolderFault(st)) {
        *fault = why;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether st, the status of a link's target, is a pseudo-terminal of this user.
[[nodiscard]] inline bool IsOwnPseudoTerminal(const struct stat& st) {
    const unsigned deviceMajor = major(st.st_rdev);
    return S_ISCHR(st.st_mode) && deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor &&
           st.st_uid == ::getuid();
}

// The names of the links in dir that lead to a pseudo-terminal of this user, sorted; hidden
// names are left out. Nothing when dir is missing or not private; for a folder that exists
// but is not private, *ignored receives one line that names it and says why.
[[nodiscard]] inline std::vector<std::string> ListOwnTerminalLinks(const std::string& dir,
                                                                   std::string* ignored) {
    ignored->clear();
    std::vector<std::string> names;
    std::string fault;
    const int fd = OpenPrivateFolder(dir, &fault);
    if (fd < 0) {
        if (!fault.empty()) {
            *ignored = "Simulated devices in " + dir + " are ignored: " + fault + ".";
        }
        return names;
    }
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) continue;
        if (::fstatat(fd, name, &st, 0) != 0 || !IsOwnPseudoTerminal(st)) continue;
        names.emplace_back(name);
    }
    ::closedir(listing);  // closes fd
    std::sort(names.begin(), names.end());
    return names;
}

// What the folder holds under a port name given by the user (a simulated programmer's link).
enum class LinkTrust { Missing, Trusted, Refused };

// The same rules as ListOwnTerminalLinks, for one name: Trusted when dir is private and its
// entry name is a link to a pseudo-terminal of this user; Missing when there is no such entry
// (or no folder); Refused, with *why, when the entry exists but the rules forbid it.
[[nodiscard]] inline LinkTrust CheckOwnTerminalLink(const std::string& dir, const std::string& name,
                                                    std::string* why) {
    why->clear();
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
        return LinkTrust::Missing;
    }
    std::string fault;
    const int fd = OpenPrivateFolder(dir, &fault);
    struct stat st {};
    if (fd < 0) {
        if (fault.empty()) return LinkTrust::Missing;
        const std::string path = dir + "/" + name;
        if (::lstat(path.c_str(), &st) != 0) return LinkTrust::Missing;
        *why = "simulated devices in " + dir + " are ignored: " + fault;
        return LinkTrust::Refused;
    }
    LinkTrust trust = LinkTrust::Trusted;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        trust = LinkTrust::Missing;
    } else if (!S_ISLNK(st.st_mode)) {
        *why = "it is not a simulated programmer's link";
        trust = LinkTrust::Refused;
    } else if (::fstatat(fd, name.c_str(), &st, 0) != 0) {
        *why = "its link leads nowhere (the simulated programmer has ended)";
        trust = LinkTrust::Refused;
    } else if (!IsOwnPseudoTerminal(st)) {
        *why = "its link does not lead to a pseudo-terminal of this user";
        trust = LinkTrust::Refused;
    }
    ::close(fd);
    return trust;
}

// The runtime base: XDG_RUNTIME_DIR when it is set and private, else /run/user/<uid> when
// that is private (the same place for a program started without the variable), else "".
// A variable that is set but refused gives one line naming it in *ignored (when given).
[[nodiscard]] inline std::string RuntimeBase(std::string* ignored = nullptr) {
    if (ignored != nullptr) ignored->clear();
    std::string fault;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] != '\0') {
        if (xdg[0] == '/') {
            const int fd = OpenPrivateFolder(xdg, &fault);
            if (fd >= 0) {
                ::close(fd);
                return xdg;
            }
            if (fault.empty()) fault = "it does not exist";
        } else {
            fault = "it is not an absolute path";
        }
        if (ignored != nullptr) {
            *ignored = "XDG_RUNTIME_DIR " + std::string(xdg) + " is ignored: " + fault + ".";
        }
    }
    const std::string perUser =
        "/run/user/" + std::to_string(static_cast<unsigned long>(::getuid()));
    const int fd = OpenPrivateFolder(perUser, &fault);
    if (fd >= 0) {
        ::close(fd);
        return perUser;
    }
    return {};
}

// The folder of simulated devices: <runtime base>/kelvor840gpx, or /tmp/kelvor840gpx-<uid>
// when there is no runtime base. Creates it (mode 0700) when create is true. Whoever lists
// it checks it first (ListOwnTerminalLinks): a folder under /tmp that another user made
// first is refused, never used. *ignored as for RuntimeBase.
[[nodiscard]] inline std::string RuntimeDir(bool create, std::string* ignored = nullptr) {
    const std::string base = RuntimeBase(ignored);
    const std::string dir = base.empty()
                                ? "/tmp/" + std::string(kRuntimeFolderName) + "-" +
                                      std::to_string(static_cast<unsigned long>(::getuid()))
                                : base + "/" + kRuntimeFolderName;
    if (create) ::mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace kelvor::platform

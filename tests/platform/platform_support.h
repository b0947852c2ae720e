#pragma once

// Helpers of the platform tests: private folders, pseudo-terminals, and the runtime base
// pointed at a folder of the test's own.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::testing::platform_tests {

// A folder of mode 0700 under the temporary folder, removed with everything in it.
class PrivateFolder {
  public:
    PrivateFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvor-platform-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string Sub(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// XDG_RUNTIME_DIR pointed at a folder for the life of the object.
class ScopedRuntimeBase {
  public:
    explicit ScopedRuntimeBase(const std::string& base) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            had_ = true;
            old_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    }
    ~ScopedRuntimeBase() {
        if (had_) {
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ScopedRuntimeBase(const ScopedRuntimeBase&) = delete;
    ScopedRuntimeBase& operator=(const ScopedRuntimeBase&) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

// A pseudo-terminal: the far end is kept here, the terminal side is the port.
class Pty {
  public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            if (const char* name = ::ptsname(master_)) terminal_ = name;
        }
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    [[nodiscard]] bool Ok() const { return master_ >= 0 && !terminal_.empty(); }
    [[nodiscard]] const std::string& TerminalPath() const { return terminal_; }
    [[nodiscard]] int Master() const { return master_; }

  private:
    int master_ = -1;
    std::string terminal_;
};

// The uid of an unprivileged account other than ours, or -1 when this process cannot give
// a file away (only root can).
inline uid_t OtherUser() {
    if (::geteuid() != 0) return static_cast<uid_t>(-1);
    if (const passwd* nobody = ::getpwnam("nobody")) return nobody->pw_uid;
    return 65534;
}

}  // namespace kelvor::testing::platform_tests

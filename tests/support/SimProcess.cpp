/*
 * Runs the simulator as a child process inside a temporary runtime folder that the constructor
 * puts into the environment, where the child inherits it. Start forks, executes the program and
 * polls for the link that announces its port; Kill ends and collects the child, and the destructor
 * also removes the folder and restores the environment. One child is tracked at a time, so call
 * Kill before a second Start.
 */
#include "support/SimProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/RuntimeDir.h"

namespace kelvor::testing {

SimProcess::SimProcess() {
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
        // Tells a variable that was set but empty from one that was not set, so the destructor can
        // restore either state.
        hadPreviousRuntime_ = true;
        previousRuntime_ = previous;
    }
    // mkdtemp replaces the X characters in place, hence a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvor-e2e-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) runtime_ = made;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
}

SimProcess::~SimProcess() {
    Kill();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
    if (hadPreviousRuntime_) {
        ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

std::string SimProcess::AnnounceFolder() const {
    return runtime_ + "/" + platform::kRuntimeFolderName;
}

std::string SimProcess::PortPath() const {
    return AnnounceFolder() + "/" + name_;
}

bool SimProcess::Start(const std::string& name, const std::vector<std::string>& args) {
    name_ = name;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    std::vector<std::string> argv{KELVOR_SIM_PATH, "--name", name};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> raw;
        // These pointers refer to the strings in argv, which must stay unchanged until execv.
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    // Kept open until Kill, so the child's standard input does not end earlier.
    stdinFd_ = pipeFds[1];
    if (pid_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // Checks the link itself, not whether its target exists.
        if (std::filesystem::is_symlink(PortPath(), ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void SimProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
}

}  // namespace kelvor::testing

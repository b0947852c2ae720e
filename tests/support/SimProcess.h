#pragma once

// Runs the simulated programmer as a child process for end-to-end tests.

#include <string>
#include <vector>

#include <sys/types.h>

namespace kelvor::testing {

class SimProcess {
  public:
    // Makes a private runtime folder (mode 0700, so that the programs trust it) and points
    // XDG_RUNTIME_DIR of this process at it, so that the application's port discovery sees
    // only this test's simulators. The previous value comes back when the fixture ends.
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts kelvor840gpx-sim with --name name and the extra arguments; waits until it has
    // announced its port. Returns false if it did not within two seconds.
    bool Start(const std::string& name, const std::vector<std::string>& args = {});
    // Path of the announced port (the symbolic link in the runtime folder).
    [[nodiscard]] std::string PortPath() const;
    [[nodiscard]] const std::string& RuntimeFolder() const { return runtime_; }
    // The folder the simulators announce themselves in.
    [[nodiscard]] std::string AnnounceFolder() const;
    // Ends the simulator with SIGTERM and waits for it.
    void Kill();
    [[nodiscard]] bool Running() const { return pid_ > 0; }

  private:
    std::string runtime_;
    std::string previousRuntime_;
    bool hadPreviousRuntime_ = false;
    std::string name_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
};

}  // namespace kelvor::testing

#pragma once

// The pseudo-terminal that stands in for the programmer's USB serial port, and its
// announcement as a link in the per-user runtime folder.

#include <string>

namespace kelvor::sim {

class Pty {
  public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() { Close(); }

    // Opens a raw, non-blocking pseudo-terminal. The simulator keeps the terminal side
    // open too, so that the application closing and reopening it is no hang-up here.
    [[nodiscard]] bool Open(std::string& error);
    void Close();

    [[nodiscard]] int Master() const { return master_; }
    [[nodiscard]] const std::string& TerminalPath() const { return path_; }

  private:
    int master_ = -1;
    int terminal_ = -1;
    std::string path_;
};

class Announcement {
  public:
    Announcement() = default;
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;
    ~Announcement() { Withdraw(); }

    // Creates the link dir/name pointing at target. Fails when another simulator holds the
    // name; a link left behind by one that died is replaced.
    [[nodiscard]] bool Publish(const std::string& dir, const std::string& name,
                               const std::string& target, std::string& error);
    // Removes the link, if it still points at our target.
    void Withdraw();

    [[nodiscard]] const std::string& LinkPath() const { return link_; }

  private:
    int lock_ = -1;
    std::string link_;
    std::string target_;
};

// Whether dir is a real folder of this user that nobody else may write to: the folder the
// programs will trust (platform/RuntimeDir.h).
[[nodiscard]] bool IsPrivateFolder(const std::string& dir, std::string& error);

}  // namespace kelvor::sim

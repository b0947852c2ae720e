#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/ChannelLink.h"

namespace kelvor::platform {

// The programmer's ports on this computer. On Linux: the FTDI virtual COM ports (USB vendor
// 0x0403) and the simulated programmers announced as symbolic links in the runtime folder
// (platform/RuntimeDir.h), listed by the full path of the link; the folder and each link
// must pass the runtime folder's trust rules. On Windows: the "\Device\VCP" values of the
// registry's serial-port map. A port is probed by opening it exclusively and closing it at
// once.
class PortDiscovery : public link::PortEnumerator {
  public:
    static constexpr uint16_t kFtdiVendorId = 0x0403;

    // What the system reports of one serial port.
    struct PortInfo {
        std::string name;
        bool hasVendor = false;
        uint16_t vendor = 0;
    };

    struct Options {
        // The serial ports of the system; empty: the system's own list.
        std::function<std::vector<PortInfo>()> systemPorts;
        // Where the line about an ignored runtime folder goes; empty: standard error.
        std::function<void(const std::string&)> note;
    };

    PortDiscovery() : PortDiscovery(Options{}) {}
    explicit PortDiscovery(Options options);

    [[nodiscard]] std::vector<std::string> Candidates() override;
    [[nodiscard]] bool CanOpenExclusively(const std::string& name) override;

    // The ports among ports that belong to a programmer, in the order given.
    [[nodiscard]] static std::vector<std::string> ProgrammerPorts(
        const std::vector<PortInfo>& ports);

    // The simulated programmers announced in folder, by full path, sorted by name: the links
    // to this user's pseudo-terminals. A folder that is not private gives nothing, and the
    // line that says so in *ignored (when given).
    [[nodiscard]] static std::vector<std::string> AnnouncedPorts(const std::string& folder,
                                                                 std::string* ignored = nullptr);

    // The port a name given by the user stands for, under the same trust rules as the list:
    // a bare name is a simulated programmer's link in the runtime folder when the folder
    // holds that name, else the device /dev/NAME; a path in the runtime folder is checked as
    // its name is; any other path is itself. False, with *why, when the runtime folder holds
    // the name but its rules refuse it (the device itself is checked again once opened).
    [[nodiscard]] static bool ResolveNamedPort(const std::string& given, std::string* path,
                                               std::string* why);

    // The USB serial number of the device behind a port (a link is followed), empty when it
    // has none (a simulated programmer, a port that is not USB).
    [[nodiscard]] static std::string UsbSerialNumber(const std::string& port);

    // What the port list shows for a port: a simulated programmer by its link's name in the
    // runtime folder (for example "SIM1"), any other port by its own name.
    [[nodiscard]] static std::string ShortName(const std::string& name);

  private:
    Options options_;
};

}  // namespace kelvor::platform

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/ChannelLink.h"

namespace kelvor::platform {

// The programmer's ports on this computer. On Linux: the FTDI virtual COM ports (USB vendor
// 0x0403) and the simulated programmers announced as symbolic links in the runtime folder,
// listed by the full path of the link. On Windows: the "\Device\VCP" values of the registry's
// serial-port map. A port is probed by opening it exclusively and closing it at once.
class PortDiscovery : public link::PortEnumerator {
  public:
    static constexpr uint16_t kFtdiVendorId = 0x0403;

    [[nodiscard]] std::vector<std::string> Candidates() override;
    [[nodiscard]] bool CanOpenExclusively(const std::string& name) override;

    // The simulated programmers announced in folder, by full path, sorted by name.
    [[nodiscard]] static std::vector<std::string> AnnouncedPorts(const std::string& folder);
};

}  // namespace kelvor::platform

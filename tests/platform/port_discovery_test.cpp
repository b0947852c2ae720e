// The programmer's ports among what the system reports: the FTDI virtual COM ports, by their
// USB vendor, from a fake port-info list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PortDiscovery.h"
#include "platform/platform_support.h"

namespace kelvor::testing::platform_tests {
namespace {

using PortInfo = platform::PortDiscovery::PortInfo;

TEST(PortDiscoveryVendor, OnlyFtdiPortsAreCandidates) {
    const std::vector<PortInfo> system = {
        {"ttyUSB0", true, 0x0403},   // FTDI
        {"ttyACM0", true, 0x2341},   // another maker's USB serial port
        {"ttyS0", false, 0},         // a built-in port: no USB vendor
        {"ttyUSB1", true, 0x10C4},   // a USB-UART bridge of another vendor
        {"ttyUSB2", false, 0x0403},  // a vendor number the system does not vouch for
        {"ttyUSB3", true, 0x0404},   // one off
        {"ttyUSB4", true, 0x0403},
    };
    // An empty private runtime base: no simulated programmer joins the list.
    PrivateFolder base;
    const ScopedRuntimeBase scoped(base.Path());
    platform::PortDiscovery::Options options;
    options.systemPorts = [&system] { return system; };
    platform::PortDiscovery discovery(options);
    EXPECT_EQ(discovery.Candidates(), (std::vector<std::string>{"ttyUSB0", "ttyUSB4"}));
    EXPECT_EQ(platform::PortDiscovery::ProgrammerPorts(system),
              (std::vector<std::string>{"ttyUSB0", "ttyUSB4"}));
}

TEST(PortDiscoveryVendor, NoFtdiPortNoCandidate) {
    PrivateFolder base;
    const ScopedRuntimeBase scoped(base.Path());
    platform::PortDiscovery::Options options;
    options.systemPorts = [] { return std::vector<PortInfo>{{"ttyACM0", true, 0x2341}}; };
    platform::PortDiscovery discovery(options);
    EXPECT_TRUE(discovery.Candidates().empty());
}

}  // namespace
}  // namespace kelvor::testing::platform_tests

// A port named by the user gets the port list's trust rules, and every opened port is checked
// for what it is: the rules the command line's --port and every program's open rely on.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PortDiscovery.h"
#include "platform/PortLock.h"
#include "platform/RuntimeDir.h"
#include "platform/platform_support.h"

namespace kelvor::testing::platform_tests {
namespace {

struct NamedPort {
    const char* Name;
    // Makes the folder's state; the runtime folder and one pseudo-terminal are given.
    std::function<void(const std::string& folder, const Pty& pty)> Plant;
    const char* Given;  // "FOLDER/" stands for the runtime folder
    bool Accepted;
    const char* Resolved;  // accepted: the path ("FOLDER/" as above); refused: part of why
    bool NeedsRoot = false;
};

std::string Expand(const std::string& text, const std::string& folder) {
    return text.rfind("FOLDER/", 0) == 0 ? folder + text.substr(6) : text;
}

void LinkSim1(const std::string& folder, const Pty& pty) {
    ASSERT_EQ(::symlink(pty.TerminalPath().c_str(), (folder + "/SIM1").c_str()), 0);
}

class ResolveNamedPort : public ::testing::TestWithParam<NamedPort> {};

TEST_P(ResolveNamedPort, AsThePortListWould) {
    const NamedPort& c = GetParam();
    if (c.NeedsRoot && OtherUser() == static_cast<uid_t>(-1)) GTEST_SKIP() << "needs root";
    PrivateFolder base;
    ScopedRuntimeBase runtime(base.Path());
    const std::string folder = platform::RuntimeDir(true);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    c.Plant(folder, pty);
    std::string path;
    std::string why;
    const bool accepted =
        platform::PortDiscovery::ResolveNamedPort(Expand(c.Given, folder), &path, &why);
    EXPECT_EQ(accepted, c.Accepted) << why;
    if (c.Accepted) {
        EXPECT_EQ(path, Expand(c.Resolved, folder));
    } else {
        EXPECT_NE(why.find(c.Resolved), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveNamedPort,
    ::testing::Values(
        NamedPort{"OwnLinkByName", LinkSim1, "SIM1", true, "FOLDER/SIM1"},
        NamedPort{"OwnLinkByPath", LinkSim1, "FOLDER/SIM1", true, "FOLDER/SIM1"},
        NamedPort{"NoSuchLinkIsADevice", LinkSim1, "ttyUSB9", true, "/dev/ttyUSB9"},
        NamedPort{"HiddenNameIsNoLink", LinkSim1, ".SIM1", true, "/dev/.SIM1"},
        NamedPort{"OtherPathIsItself", LinkSim1, "/dev/ttyS0", true, "/dev/ttyS0"},
        NamedPort{"FolderOthersMayWrite",
                  [](const std::string& folder, const Pty& pty) {
                      LinkSim1(folder, pty);
                      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
                  },
                  "SIM1", false, "other users may write to it"},
        NamedPort{"FolderOthersMayWriteByPath",
                  [](const std::string& folder, const Pty& pty) {
                      LinkSim1(folder, pty);
                      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
                  },
                  "FOLDER/SIM1", false, "other users may write to it"},
        NamedPort{"LinkLeadsNowhere",
                  [](const std::string& folder, const Pty&) {
                      ASSERT_EQ(::symlink("/dev/pts/4095", (folder + "/SIM1").c_str()), 0);
                  },
                  "SIM1", false, "leads nowhere"},
        NamedPort{"PlainFileIsNoLink",
                  [](const std::string& folder, const Pty&) {
                      ASSERT_EQ(
                          ::close(::open((folder + "/SIM1").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
                  },
                  "SIM1", false, "not a simulated programmer's link"},
        NamedPort{"LinkToAFileIsRefused",
                  [](const std::string& folder, const Pty&) {
                      ASSERT_EQ(::symlink("/etc/passwd", (folder + "/SIM1").c_str()), 0);
                  },
                  "SIM1", false, "not lead to a pseudo-terminal of this user"},
        NamedPort{"LinkToAnotherUsersTerminal",
                  [](const std::string& folder, const Pty& pty) {
                      LinkSim1(folder, pty);
                      ASSERT_EQ(
                          ::chown(pty.TerminalPath().c_str(), OtherUser(), static_cast<gid_t>(-1)),
                          0);
                  },
                  "SIM1", false, "not lead to a pseudo-terminal of this user", true}),
    [](const auto& param) { return std::string(param.param.Name); });

// What an opened descriptor is allowed to be.
TEST(OpenedPortFault, OnlyOwnTerminalsAndSerialDevices) {
    Pty own;
    ASSERT_TRUE(own.Ok());
    const int terminal = ::open(own.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);
    EXPECT_EQ(platform::OpenedPortFault(terminal), nullptr);
    EXPECT_TRUE(platform::IsPseudoTerminal(terminal));
    // The master side of a pseudo-terminal is no port.
    EXPECT_NE(platform::OpenedPortFault(own.Master()), nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    EXPECT_STREQ(platform::OpenedPortFault(null), "it is not a serial device");
    EXPECT_FALSE(platform::IsPseudoTerminal(null));
    if (OtherUser() != static_cast<uid_t>(-1)) {
        ASSERT_EQ(::fchown(terminal, OtherUser(), static_cast<gid_t>(-1)), 0);
        EXPECT_STREQ(platform::OpenedPortFault(terminal),
                     "it is a pseudo-terminal of another user");
    }
    ::close(null);
    ::close(terminal);
}

// The lock is the device's, whichever name and descriptor reach it.
TEST(PortLock, OneHolderPerDeviceUnderAnyName) {
    PrivateFolder folder;
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    const std::string link = folder.Sub("SIM1");
    ASSERT_EQ(::symlink(pty.TerminalPath().c_str(), link.c_str()), 0);
    const int first = ::open(pty.TerminalPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const int second = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(platform::PortLockHeld(link));
    ASSERT_TRUE(platform::LockOpenedPort(first));
    EXPECT_FALSE(platform::LockOpenedPort(second));
    EXPECT_TRUE(platform::PortLockHeld(link));
    ::close(first);  // the holder ends: the lock goes with it
    EXPECT_TRUE(platform::LockOpenedPort(second));
    ::close(second);
}

}  // namespace
}  // namespace kelvor::testing::platform_tests

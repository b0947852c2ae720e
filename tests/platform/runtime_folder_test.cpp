// The folder of simulated devices is trusted only when it is ours, and a link in it only when
// it leads to one of our own pseudo-terminals: for the application's port list and for the
// upgrade tool's device list alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PortDiscovery.h"
#include "platform/RuntimeDir.h"
#include "platform/UsbSerialDevices.h"
#include "platform/platform_support.h"
#include "simulator/Pty.h"

namespace kelvor::testing::platform_tests {
namespace {

namespace fs = std::filesystem;

// The two programs that look into the folder.
enum class Lister { PortList, UpgradeDevices };

std::string ListerName(Lister lister) {
    return lister == Lister::PortList ? "PortList" : "UpgradeDevices";
}

struct Listed {
    std::vector<std::string> names;  // link names, sorted
    std::vector<std::string> notes;  // lines about an ignored folder
};

// What lister shows of folder.
Listed ListFolder(Lister lister, const std::string& folder) {
    Listed out;
    if (lister == Lister::PortList) {
        std::string note;
        for (const std::string& path : platform::PortDiscovery::AnnouncedPorts(folder, &note)) {
            out.names.push_back(fs::path(path).filename().string());
            EXPECT_EQ(fs::path(path).parent_path().string(), folder);
        }
        if (!note.empty()) out.notes.push_back(note);
        return out;
    }
    platform::UsbSerialOptions options;
    options.listHardware = false;
    options.simulatedFolder = folder;
    options.note = [&out](const std::string& line) { out.notes.push_back(line); };
    auto devices = platform::CreateUsbSerialDevices(options);
    uint32_t count = 0;
    EXPECT_EQ(devices->ListDevices(&count, nullptr, platform::kFtListNumberOnly), platform::kFtOk);
    for (uint32_t i = 0; i < count; ++i) {
        platform::FtHandle handle = 0;
        if (devices->Open(static_cast<int>(i), &handle) != platform::kFtOk) continue;
        char serial[platform::kFtSerialNumberSize] = {};
        char description[platform::kFtDescriptionSize] = {};
        (void)devices->GetDeviceInfo(handle, nullptr, nullptr, serial, description, nullptr);
        out.names.emplace_back(serial);
        (void)devices->Close(handle);
    }
    std::sort(out.names.begin(), out.names.end());
    return out;
}

// --- The folder ----------------------------------------------------------------------------

enum class FolderKind { Private, OpenToAll, GroupWritable, OtherOwner, Link };

struct FolderCase {
    const char* name;
    FolderKind kind;
    bool trusted;
    const char* fault;  // what the line says, when not trusted
};

const FolderCase kFolderCases[] = {
    {"private", FolderKind::Private, true, nullptr},
    {"mode_0777", FolderKind::OpenToAll, false, "other users may write to it"},
    {"mode_0770", FolderKind::GroupWritable, false, "other users may write to it"},
    {"other_owner", FolderKind::OtherOwner, false, "it belongs to another user"},
    {"link_to_a_private_folder", FolderKind::Link, false, "it is a link"},
};

class RuntimeFolderTrust : public ::testing::TestWithParam<std::tuple<FolderCase, Lister>> {};

TEST_P(RuntimeFolderTrust, OnlyAPrivateFolderIsListed) {
    const FolderCase& c = std::get<0>(GetParam());
    const Lister lister = std::get<1>(GetParam());
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    PrivateFolder base;
    const std::string folder = base.Sub("kelvor840gpx");
    const std::string real = c.kind == FolderKind::Link ? base.Sub("real") : folder;
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    fs::create_symlink(pty.TerminalPath(), real + "/SIM1");
    switch (c.kind) {
        case FolderKind::Private:
            break;
        case FolderKind::OpenToAll:
            ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
            break;
        case FolderKind::GroupWritable:
            ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
            break;
        case FolderKind::OtherOwner: {
            const uid_t other = OtherUser();
            if (other == static_cast<uid_t>(-1)) GTEST_SKIP() << "only root can give a folder away";
            ASSERT_EQ(::chown(folder.c_str(), other, static_cast<gid_t>(-1)), 0);
            break;
        }
        case FolderKind::Link:
            fs::create_symlink(real, folder);
            break;
    }

    const Listed listed = ListFolder(lister, folder);
    if (c.trusted) {
        EXPECT_EQ(listed.names, std::vector<std::string>{"SIM1"});
        EXPECT_TRUE(listed.notes.empty());
        return;
    }
    EXPECT_TRUE(listed.names.empty());
    ASSERT_EQ(listed.notes.size(), 1u);
    EXPECT_NE(listed.notes[0].find(folder), std::string::npos) << listed.notes[0];
    EXPECT_NE(listed.notes[0].find(c.fault), std::string::npos) << listed.notes[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeFolderTrust,
                         ::testing::Combine(::testing::ValuesIn(kFolderCases),
                                            ::testing::Values(Lister::PortList,
                                                              Lister::UpgradeDevices)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    ListerName(std::get<1>(param.param));
                         });

TEST(RuntimeFolderTrust, MissingFolderIsQuiet) {
    PrivateFolder base;
    for (Lister lister : {Lister::PortList, Lister::UpgradeDevices}) {
        const Listed listed = ListFolder(lister, base.Sub("none"));
        EXPECT_TRUE(listed.names.empty()) << ListerName(lister);
        EXPECT_TRUE(listed.notes.empty()) << ListerName(lister);
    }
}

// --- The links -----------------------------------------------------------------------------

enum class Target { OwnPty, RegularFile, DevNull, PtyMultiplexer, OtherUsersPty, Missing };

struct LinkCase {
    const char* name;
    Target target;
    bool listed;
};

const LinkCase kLinkCases[] = {
    {"own_pty", Target::OwnPty, true},
    {"regular_file", Target::RegularFile, false},
    {"dev_null", Target::DevNull, false},
    {"pty_multiplexer", Target::PtyMultiplexer, false},
    {"other_users_pty", Target::OtherUsersPty, false},
    {"missing_target", Target::Missing, false},
};

class RuntimeFolderLinks : public ::testing::TestWithParam<std::tuple<LinkCase, Lister>> {};

TEST_P(RuntimeFolderLinks, OnlyLinksToOurOwnTerminalsAreListed) {
    const LinkCase& c = std::get<0>(GetParam());
    const Lister lister = std::get<1>(GetParam());
    PrivateFolder folder;
    Pty ours;
    Pty theirs;
    ASSERT_TRUE(ours.Ok() && theirs.Ok());
    // One good link beside the one under test, so that a listing that stops early shows.
    fs::create_symlink(ours.TerminalPath(), folder.Sub("AGOOD"));
    std::string target;
    switch (c.target) {
        case Target::OwnPty:
            target = ours.TerminalPath();
            break;
        case Target::RegularFile: {
            target = folder.Sub(".plain");
            std::FILE* f = std::fopen(target.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            break;
        }
        case Target::DevNull:
            target = "/dev/null";
            break;
        case Target::PtyMultiplexer:
            target = "/dev/ptmx";
            break;
        case Target::OtherUsersPty: {
            const uid_t other = OtherUser();
            if (other == static_cast<uid_t>(-1)) {
                GTEST_SKIP() << "only root can give a pseudo-terminal to another user";
            }
            target = theirs.TerminalPath();
            ASSERT_EQ(::chown(target.c_str(), other, static_cast<gid_t>(-1)), 0);
            break;
        }
        case Target::Missing:
            target = "/nonexistent/pts/99";
            break;
    }
    fs::create_symlink(target, folder.Sub("BTEST"));

    const Listed listed = ListFolder(lister, folder.Path());
    const std::vector<std::string> expected =
        c.listed ? std::vector<std::string>{"AGOOD", "BTEST"} : std::vector<std::string>{"AGOOD"};
    EXPECT_EQ(listed.names, expected);
    EXPECT_TRUE(listed.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeFolderLinks,
                         ::testing::Combine(::testing::ValuesIn(kLinkCases),
                                            ::testing::Values(Lister::PortList,
                                                              Lister::UpgradeDevices)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    ListerName(std::get<1>(param.param));
                         });

// A terminal itself, not a link to it, is not an announcement.
TEST(RuntimeFolderLinksOnly, DeviceNodesAndFilesAreNotListed) {
    PrivateFolder folder;
    {
        std::FILE* f = std::fopen(folder.Sub("PLAIN").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_EQ(::mkdir(folder.Sub("upgrade").c_str(), 0700), 0);
    // A node of the very kind our own terminals are: the major of a pseudo-terminal opened here.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    struct stat pty {};
    ASSERT_EQ(::stat(::ptsname(master), &pty), 0);
    if (::mknod(folder.Sub("NODE").c_str(), S_IFCHR | 0600, pty.st_rdev) != 0) {
        ::close(master);
        GTEST_SKIP() << "mknod needs the right to make device nodes";
    }
    for (Lister lister : {Lister::PortList, Lister::UpgradeDevices}) {
        EXPECT_TRUE(ListFolder(lister, folder.Path()).names.empty()) << ListerName(lister);
    }
    ::close(master);
}

// --- Where the folder is --------------------------------------------------------------------

TEST(RuntimeFolderPlace, PrivateXdgRuntimeDirIsTheBase) {
    PrivateFolder base;
    const ScopedRuntimeBase scoped(base.Path());
    EXPECT_EQ(platform::RuntimeDir(false), base.Sub("kelvor840gpx"));
    EXPECT_EQ(platform::SimulatedUpgradeFolder(false), base.Sub("kelvor840gpx/upgrade"));
    EXPECT_EQ(platform::RuntimeDir(true), base.Sub("kelvor840gpx"));
    struct stat st {};
    ASSERT_EQ(::lstat(base.Sub("kelvor840gpx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeFolderPlace, AnXdgRuntimeDirOthersMayWriteIsNotUsed) {
    PrivateFolder base;
    ASSERT_EQ(::chmod(base.Path().c_str(), 0777), 0);
    const ScopedRuntimeBase scoped(base.Path());
    std::string ignored;
    EXPECT_EQ(platform::RuntimeDir(false, &ignored).rfind(base.Path(), 0), std::string::npos);
    EXPECT_NE(ignored.find(base.Path()), std::string::npos) << ignored;
    EXPECT_NE(ignored.find("other users may write to it"), std::string::npos) << ignored;
    EXPECT_EQ(platform::SimulatedUpgradeFolder(false).rfind(base.Path(), 0), std::string::npos);

    // Both programs say so once per listing.
    std::vector<std::string> notes;
    platform::PortDiscovery::Options options;
    options.systemPorts = [] { return std::vector<platform::PortDiscovery::PortInfo>{}; };
    options.note = [&notes](const std::string& line) { notes.push_back(line); };
    platform::PortDiscovery discovery(options);
    (void)discovery.Candidates();
    platform::UsbSerialOptions usbOptions;
    usbOptions.listHardware = false;
    usbOptions.note = options.note;
    uint32_t count = 0;
    (void)platform::CreateUsbSerialDevices(usbOptions)
        ->ListDevices(&count, nullptr, platform::kFtListNumberOnly);
    const auto naming = std::count_if(notes.begin(), notes.end(), [&](const std::string& l) {
        return l.find("XDG_RUNTIME_DIR " + base.Path() + " is ignored") != std::string::npos;
    });
    EXPECT_EQ(naming, 2);

    const ScopedRuntimeBase relative("relative/folder");
    EXPECT_EQ(platform::RuntimeDir(false, &ignored).rfind("relative", 0), std::string::npos);
    EXPECT_NE(ignored.find("not an absolute path"), std::string::npos) << ignored;
}

// The simulator announces only in a folder the programs will trust.
TEST(RuntimeFolderPlace, SimulatorRefusesAFolderOthersMayWrite) {
    PrivateFolder base;
    std::string error;
    EXPECT_TRUE(sim::IsPrivateFolder(base.Path(), error)) << error;
    ASSERT_EQ(::chmod(base.Path().c_str(), 0757), 0);
    EXPECT_FALSE(sim::IsPrivateFolder(base.Path(), error));
    EXPECT_NE(error.find(base.Path()), std::string::npos) << error;
    ASSERT_EQ(::chmod(base.Path().c_str(), 0700), 0);
    sim::Announcement announcement;
    fs::create_symlink(base.Path(), base.Sub("link"));
    EXPECT_FALSE(announcement.Publish(base.Sub("link"), "SIM1", "/dev/pts/0", error));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base.Sub("SIM1"))));
}

// The application's list reads the folder under the runtime base and tells about a folder
// it ignores through its note.
TEST(RuntimeFolderPlace, PortDiscoveryLooksWhereTheSimulatorAnnounces) {
    PrivateFolder base;
    const ScopedRuntimeBase scoped(base.Path());
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    const std::string folder = platform::RuntimeDir(true);
    fs::create_symlink(pty.TerminalPath(), folder + "/SIM1");
    std::vector<std::string> notes;
    platform::PortDiscovery::Options options;
    options.systemPorts = [] { return std::vector<platform::PortDiscovery::PortInfo>{}; };
    options.note = [&notes](const std::string& line) { notes.push_back(line); };
    platform::PortDiscovery discovery(options);
    EXPECT_EQ(discovery.Candidates(), std::vector<std::string>{folder + "/SIM1"});
    EXPECT_TRUE(notes.empty());

    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_TRUE(discovery.Candidates().empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(folder), std::string::npos) << notes[0];
}

}  // namespace
}  // namespace kelvor::testing::platform_tests

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/PortLock.h"
#include "platform/QtSerialPort.h"
#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/UpgradeLink.h"

namespace kelvor::upgrade {
namespace {

// A pseudo-terminal announced under a serial number, as the simulated device does it.
struct AnnouncedPty {
    AnnouncedPty(const std::string& folder, const std::string& serial) {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        slaveName = name;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        linkPath = folder + "/" + serial;
        ok = symlink(name, linkPath.c_str()) == 0;
    }
    ~AnnouncedPty() {
        if (!linkPath.empty()) unlink(linkPath.c_str());
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::vector<uint8_t> ReadMaster(size_t expected) const {
        std::vector<uint8_t> out;
        uint8_t buf[256];
        while (out.size() < expected) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    int Queued() const {
        int n = -1;
        ioctl(slave, FIONREAD, &n);
        return n;
    }
    int master = -1;
    int slave = -1;
    bool ok = false;
    std::string slaveName;
    std::string linkPath;
};

class UsbSerialOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        platform::UsbSerialOptions options;
        options.listHardware = false;
        options.simulatedFolder = folder;
        devices = platform::CreateUsbSerialDevices(options);
        other = platform::CreateUsbSerialDevices(options);
    }
    std::vector<std::string> Listed(platform::UsbSerialDevices& d) {
        UpgradeLink link(d);
        link.ListDevices();
        std::vector<std::string> out;
        for (size_t i = 0; i < link.DeviceCount(); ++i) out.emplace_back(link.DeviceSerial(i));
        return out;
    }
    QTemporaryDir dir;
    std::string folder;
    std::unique_ptr<platform::UsbSerialDevices> devices;
    std::unique_ptr<platform::UsbSerialDevices> other;
};

TEST_F(UsbSerialOverPty, ListsAnnouncedDevicesSortedAndSkipsTheRest) {
    EXPECT_TRUE(Listed(*devices).empty());
    AnnouncedPty b(folder, "KVB");
    AnnouncedPty a(folder, "KVA");
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(symlink("/nonexistent/pts/99", (folder + "/STALE").c_str()), 0);
    {
        FILE* f = fopen((folder + "/PLAIN").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    EXPECT_EQ(Listed(*devices), (std::vector<std::string>{"KVA", "KVB"}));
}

TEST_F(UsbSerialOverPty, AnnouncedDevicesAreNamedSimulated) {
    AnnouncedPty a(folder, "KVA");
    ASSERT_TRUE(a.ok);
    const platform::FtHandle handle =
        devices->W32CreateFile("KVA", platform::kGenericRead | platform::kGenericWrite, 0, nullptr,
                               platform::kOpenExisting, platform::kFtOpenBySerialNumber, 0);
    ASSERT_NE(handle, platform::kInvalidHandleValue);
    uint32_t type = 0;
    uint32_t id = 0;
    char serial[platform::kFtSerialNumberSize] = {};
    char description[platform::kFtDescriptionSize] = {};
    ASSERT_EQ(devices->GetDeviceInfo(handle, &type, &id, serial, description, nullptr),
              platform::kFtOk);
    EXPECT_EQ(type, platform::kFtDeviceSimulated);
    EXPECT_TRUE(devices->W32CloseHandle(handle));
}

TEST_F(UsbSerialOverPty, DeviceInUseIsLeftOutAndCannotBeOpenedTwice) {
    AnnouncedPty a(folder, "KVA");
    AnnouncedPty b(folder, "KVB");
    ASSERT_TRUE(a.ok && b.ok);
    UpgradeLink holder(*other);
    ASSERT_EQ(holder.OpenDevice("KVA"), 0);
    EXPECT_EQ(Listed(*devices), (std::vector<std::string>{"KVB"}));
    UpgradeLink second(*devices);
    EXPECT_EQ(second.OpenDevice("KVA"), 5);
    holder.CloseDevice();
    EXPECT_EQ(second.OpenDevice("KVA"), 0);
}

// The upgrade tool and a programmer's port share one lock on the device itself, whatever
// name each reached it by: neither can take a device the other holds.
TEST_F(UsbSerialOverPty, AProgrammerPortAndTheUpgradeToolExcludeEachOther) {
    AnnouncedPty a(folder, "KVA");
    ASSERT_TRUE(a.ok);
    {
        platform::QtSerialPort port;
        std::string error;
        ASSERT_TRUE(port.Open(a.slaveName, &error)) << error;
        UpgradeLink upgrade(*devices);
        EXPECT_NE(upgrade.OpenDevice("KVA"), 0);
    }
    UpgradeLink upgrade(*devices);
    ASSERT_EQ(upgrade.OpenDevice("KVA"), 0);
    platform::QtSerialPort port;
    std::string error;
    EXPECT_FALSE(port.Open(a.linkPath, &error));
    EXPECT_EQ(error, platform::kPortHeldReason);
    upgrade.CloseDevice();
    EXPECT_TRUE(port.Open(a.linkPath, &error)) << error;
}

TEST_F(UsbSerialOverPty, OpenSetsTheLineAndMovesBytesBothWays) {
    AnnouncedPty a(folder, "KVA");
    ASSERT_TRUE(a.ok);
    // Left cooked by someone else: the open must make it raw, 1,000,000 baud, 8N2.
    termios cooked{};
    tcgetattr(a.slave, &cooked);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= ICRNL;
    tcsetattr(a.slave, TCSANOW, &cooked);

    UpgradeLink link(*devices);
    ASSERT_EQ(link.OpenDevice("KVA"), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(a.slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B1000000));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(tio.c_iflag & ICRNL, 0u);

    const uint8_t payload[] = {0x01, 0x0D, 0xC0};
    ASSERT_TRUE(link.SendFrame(payload, sizeof payload));
    EXPECT_EQ(a.ReadMaster(10),
              (std::vector<uint8_t>{0xC0, 0x01, 0x0D, 0xDB, 0xDC, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Nine reply bytes with ten required: nothing is read and they stay queued.
    const uint8_t reply[] = {0xC0, 0x0D, 0x0A, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ASSERT_EQ(write(a.master, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    while (a.Queued() < 9) usleep(1000);
    EXPECT_EQ(link.ReceiveRaw(10), 0);
    EXPECT_EQ(a.Queued(), 9);
    EXPECT_EQ(link.ReceiveRaw(9), 9);
    EXPECT_EQ(std::vector<uint8_t>(link.ReceiveBuffer(), link.ReceiveBuffer() + 9),
              std::vector<uint8_t>(reply, reply + 9));
    EXPECT_EQ(a.Queued(), 0);

    // A request drops what is still queued of an earlier reply.
    ASSERT_EQ(write(a.master, reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    while (a.Queued() < 9) usleep(1000);
    ASSERT_TRUE(link.SendFrame(payload, sizeof payload));
    EXPECT_EQ(a.Queued(), 0);
}

TEST_F(UsbSerialOverPty, VanishedDeviceGivesNothingAndNoCrash) {
    auto a = std::make_unique<AnnouncedPty>(folder, "KVA");
    ASSERT_TRUE(a->ok);
    UpgradeLink link(*devices);
    ASSERT_EQ(link.OpenDevice("KVA"), 0);
    a.reset();  // the device's end closes and its announcement goes
    const uint8_t payload[] = {0xA3, 0xA5, 0x35};
    link.SendFrame(payload, sizeof payload);
    EXPECT_EQ(link.ReceiveRaw(1), 0);
    EXPECT_EQ(link.RefreshAndOpenFirst(), 5);
}

}  // namespace
}  // namespace kelvor::upgrade

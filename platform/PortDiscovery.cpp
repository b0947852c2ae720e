#include "platform/PortDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/PortLock.h"
#include "platform/RuntimeDir.h"
#endif

namespace kelvor::platform {

PortDiscovery::PortDiscovery(Options options) : options_(std::move(options)) {}

std::vector<std::string> PortDiscovery::ProgrammerPorts(const std::vector<PortInfo>& ports) {
    std::vector<std::string> names;
    for (const PortInfo& port : ports) {
        if (port.hasVendor && port.vendor == kFtdiVendorId) names.push_back(port.name);
    }
    return names;
}

std::vector<std::string> PortDiscovery::AnnouncedPorts(const std::string& folder,
                                                       std::string* ignored) {
#ifdef _WIN32
    (void)folder;
    if (ignored != nullptr) ignored->clear();
    return {};
#else
    std::string line;
    std::vector<std::string> names = ListOwnTerminalLinks(folder, &line);
    for (std::string& name : names) name = folder + "/" + name;
    if (ignored != nullptr) *ignored = line;
    return names;
#endif
}

bool PortDiscovery::ResolveNamedPort(const std::string& given, std::string* path,
                                     std::string* why) {
    why->clear();
#ifdef _WIN32
    *path = given;
    return true;
#else
    std::string ignored;
    const std::string folder = RuntimeDir(false, &ignored);
    std::string name = given;
    const size_t slash = given.rfind('/');
    if (slash != std::string::npos) {
        // A path into the runtime folder (a link the list showed) gets the folder's rules.
        if (given.compare(0, slash, folder) != 0 || slash != folder.size()) {
            *path = given;
            return true;
        }
        name = given.substr(slash + 1);
    }
    switch (CheckOwnTerminalLink(folder, name, why)) {
        case LinkTrust::Trusted:
            *path = folder + "/" + name;
            return true;
        case LinkTrust::Refused:
            return false;
        case LinkTrust::Missing:
            break;
    }
    *path = slash != std::string::npos ? given : "/dev/" + given;
    return true;
#endif
}

#ifndef _WIN32
namespace {

// The first line of a small sysfs file, empty when it cannot be read.
std::string ReadSysfsLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The folder of the USB device a tty belongs to (the first folder up from the tty's device
// that names a USB vendor), empty when the tty is not on USB.
std::string UsbDeviceFolderOf(const std::string& ttyName) {
    std::error_code ec;
    std::filesystem::path at =
        std::filesystem::canonical("/sys/class/tty/" + ttyName + "/device", ec);
    if (ec) return {};
    for (int up = 0; up < 6 && at.has_parent_path() && at != at.root_path(); ++up) {
        if (std::filesystem::exists(at / "idVendor", ec)) return at.string();
        at = at.parent_path();
    }
    return {};
}

// The ports of the kernel's USB serial converters, the only place an FTDI programmer
// appears: no other port of the system is looked at.
std::vector<PortDiscovery::PortInfo> UsbSerialPorts() {
    std::vector<PortDiscovery::PortInfo> ports;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/sys/bus/usb-serial/devices", ec)) {
        const std::string name = entry.path().filename().string();
        PortDiscovery::PortInfo info{name, false, 0};
        const std::string folder = UsbDeviceFolderOf(name);
        const std::string vendor = folder.empty() ? "" : ReadSysfsLine(folder + "/idVendor");
        if (!vendor.empty()) {
            info.hasVendor = true;
            info.vendor = static_cast<uint16_t>(std::strtoul(vendor.c_str(), nullptr, 16));
        }
        ports.push_back(info);
    }
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return ports;
}

}  // namespace
#endif

std::string PortDiscovery::UsbSerialNumber(const std::string& port) {
#ifdef _WIN32
    const QSerialPortInfo info(QString::fromStdString(port));
    return info.isNull() ? std::string() : info.serialNumber().toStdString();
#else
    std::error_code ec;
    // A bare name is a device under /dev, as the serial port opens it.
    const std::string path = port.find('/') == std::string::npos ? "/dev/" + port : port;
    const std::string target = std::filesystem::canonical(path, ec).filename().string();
    if (ec || target.empty()) return {};
    const std::string folder = UsbDeviceFolderOf(target);
    return folder.empty() ? std::string() : ReadSysfsLine(folder + "/serial");
#endif
}

std::string PortDiscovery::ShortName(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    std::string ignored;
    const std::string folder = RuntimeDir(false, &ignored) + "/";
    if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 &&
        name.find('/', folder.size()) == std::string::npos) {
        return name.substr(folder.size());
    }
    return name;
#endif
}

#ifdef _WIN32

std::vector<std::string> PortDiscovery::Candidates() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "hardware\\devicemap\\serialcomm", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD nameLength = sizeof valueName;
        BYTE data[256];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG status =
            RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type, data, &dataLength);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        if (std::string(valueName, nameLength).rfind("\\Device\\VCP", 0) != 0) continue;
        data[dataLength] = 0;
        names.emplace_back(reinterpret_cast<const char*>(data));
    }
    RegCloseKey(key);
    return names;
}

bool PortDiscovery::CanOpenExclusively(const std::string& name) {
    const std::string path = "\\\\.\\" + name;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

#else

std::vector<std::string> PortDiscovery::Candidates() {
    std::vector<PortInfo> ports;
    ports = options_.systemPorts ? options_.systemPorts() : UsbSerialPorts();
    std::vector<std::string> names = ProgrammerPorts(ports);
    std::string ignoredBase;
    std::string ignoredFolder;
    const std::string folder = RuntimeDir(false, &ignoredBase);
    for (std::string& name : AnnouncedPorts(folder, &ignoredFolder)) {
        names.push_back(std::move(name));
    }
    for (const std::string* line : {&ignoredBase, &ignoredFolder}) {
        if (line->empty()) continue;
        if (options_.note) {
            options_.note(*line);
        } else {
            std::fprintf(stderr, "%s\n", line->c_str());
        }
    }
    return names;
}

bool PortDiscovery::CanOpenExclusively(const std::string& name) {
    // The same open as the channel's own: it takes the port's lock, so a port held by this
    // process or by another serial program fails here.
    QSerialPort probe;
    probe.setPortName(QString::fromStdString(name));
    if (!probe.open(QIODevice::ReadWrite)) return false;
    // The project's own lock, held by whichever name the holder opened the device under.
    const bool free = LockOpenedPort(static_cast<int>(probe.handle()));
    probe.close();
    return free;
}

#endif

}  // namespace kelvor::platform

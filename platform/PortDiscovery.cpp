#include "platform/PortDiscovery.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/RuntimeDir.h"
#endif

namespace kelvor::platform {

std::vector<std::string> PortDiscovery::AnnouncedPorts(const std::string& folder) {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(folder));
    if (!dir.exists()) return names;
    // Sub-folders belong to other kinds of simulated devices; only links name programmers.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink()) continue;
        names.push_back(entry.absoluteFilePath().toStdString());
    }
    return names;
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
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.hasVendorIdentifier() && info.vendorIdentifier() == kFtdiVendorId) {
            names.push_back(info.portName().toStdString());
        }
    }
    for (std::string& name : AnnouncedPorts(RuntimeDir(false))) names.push_back(std::move(name));
    return names;
}

bool PortDiscovery::CanOpenExclusively(const std::string& name) {
    // The same open as the channel's own: it takes the port's lock, so a port held by this
    // process or by another serial program fails here.
    QSerialPort probe;
    probe.setPortName(QString::fromStdString(name));
    if (!probe.open(QIODevice::ReadWrite)) return false;
    probe.close();
    return true;
}

#endif

}  // namespace kelvor::platform

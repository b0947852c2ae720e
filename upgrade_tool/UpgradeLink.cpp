#include "upgrade_tool/UpgradeLink.h"

#include <algorithm>
#include <cstring>

#include "link/LinkFrame.h"

namespace kelvor::upgrade {

using namespace kelvor::platform;

UpgradeResult DecodeUpgradeFrame(const uint8_t* received, uint16_t n, uint8_t* out, size_t capacity,
                                 uint16_t* length) {
    *length = 0;
    uint16_t start = n;
    for (uint16_t i = 0; i < n; ++i) {
        if (received[i] == link::kFrameDelimiter) {
            start = static_cast<uint16_t>(i + 1);
            break;
        }
    }
    if (start >= n) return kUpgradeShortFrame;

    UpgradeResult result = kUpgradeOk;
    bool escape = false;
    size_t stored = 0;
    for (uint16_t i = start; i < n; ++i) {
        const uint8_t b = received[i];
        if (b == link::kFrameDelimiter) break;  // a pending escape is dropped
        uint8_t value = b;
        if (escape) {
            escape = false;
            if (b == link::kEscapedDelimiter) {
                value = link::kFrameDelimiter;
            } else if (b == link::kEscapedEscape) {
                value = link::kFrameEscape;
            } else {
                result = kUpgradeBadEscape;
            }
        } else if (b == link::kFrameEscape) {
            escape = true;
            continue;
        }
        if (stored < capacity) out[stored++] = value;
    }
    *length = static_cast<uint16_t>(stored);
    return result;
}

UpgradeLink::UpgradeLink(UsbSerialDevices& devices) : devices_(devices) {}

UpgradeLink::~UpgradeLink() {
    CloseDevice();
}

const char* UpgradeLink::DeviceSerial(size_t index) const {
    return index < deviceCount_ ? devicesList_[index].data() : "";
}

void UpgradeLink::SetSerial(std::string_view serial) {
    const size_t n = std::min(serial.size(), serial_.size() - 1);
    if (n > 0) std::memcpy(serial_.data(), serial.data(), n);  // an empty view may hold null
    std::fill(serial_.begin() + static_cast<std::ptrdiff_t>(n), serial_.end(), '\0');
}

void UpgradeLink::ListDevices() {
    deviceCount_ = 0;
    uint32_t count = 0;
    if (devices_.ListDevices(&count, nullptr, kFtListNumberOnly) != kFtOk) return;
    // The count comes from the driver: never look at more entries than the list holds.
    count = std::min<uint32_t>(count, kMaxListedDevices);
    for (uint32_t i = 0; i < count; ++i) {
        FtHandle handle = 0;
        if (devices_.Open(static_cast<int>(i), &handle) != kFtOk) continue;
        uint32_t type = 0;
        uint32_t id = 0;
        char serial[kFtSerialNumberSize + 1] = {};
        char description[kFtDescriptionSize + 1] = {};
        if (devices_.GetDeviceInfo(handle, &type, &id, serial, description, nullptr) == kFtOk) {
            SerialText& entry = devicesList_[deviceCount_++];
            entry.fill('\0');
            std::memcpy(entry.data(), serial, strnlen(serial, kFtSerialNumberSize));
        }
        devices_.Close(handle);
    }
    std::sort(devicesList_.begin(),
              devicesList_.begin() + static_cast<std::ptrdiff_t>(deviceCount_),
              [](const SerialText& a, const SerialText& b) {
                  return std::strcmp(a.data(), b.data()) < 0;
              });
}

void UpgradeLink::CloseDevice() {
    if (handle_ == 0) return;
    devices_.W32PurgeComm(handle_, kPurgeAll);
    devices_.W32EscapeCommFunction(handle_, kClrRts);
    devices_.W32EscapeCommFunction(handle_, kClrDtr);
    devices_.W32CloseHandle(handle_);
    handle_ = 0;
    simulated_ = false;
}

UpgradeResult UpgradeLink::OpenDevice(std::string_view serial) {
    CloseDevice();
    SetSerial(serial);
    const FtHandle handle =
        devices_.W32CreateFile(serial_.data(), kGenericRead | kGenericWrite, 0, nullptr,
                               kOpenExisting, kFileAttributeNormal | kFtOpenBySerialNumber, 0);
    if (handle == kInvalidHandleValue || handle == 0) return kUpgradeCannotOpen;
    handle_ = handle;

    UpgradeResult result = kUpgradeOk;
    if (!devices_.W32SetupComm(handle_, kQueueSize, kQueueSize)) {
        result = kUpgradeSetupRefused;
    }
    if (result == kUpgradeOk) {
        FtCommTimeouts timeouts;
        timeouts.readIntervalTimeout = kReadIntervalMs;
        timeouts.readTotalTimeoutMultiplier = kReadMultiplierMs;
        timeouts.readTotalTimeoutConstant = kReadConstantMs;
        timeouts.writeTotalTimeoutMultiplier = 0;
        timeouts.writeTotalTimeoutConstant = kWriteConstantMs;
        if (!devices_.W32SetCommTimeouts(handle_, &timeouts)) result = kUpgradeSetupRefused;
    }
    FtDcb dcb;
    if (result == kUpgradeOk && !devices_.W32GetCommState(handle_, &dcb)) {
        result = kUpgradeStateReadFailed;
    }
    if (result == kUpgradeOk) {
        dcb.baudRate = kLinkBaud;
        dcb.byteSize = 8;
        dcb.parity = kNoParity;
        dcb.stopBits = kTwoStopBits;
        if (!devices_.W32SetCommState(handle_, &dcb)) result = kUpgradeSetupRefused;
    }
    if (result == kUpgradeOk && !devices_.W32PurgeComm(handle_, kPurgeAll)) {
        result = kUpgradePurgeFailed;
    }
    if (result != kUpgradeOk) {
        CloseDevice();
        return result;
    }
    // Only a device the layer names as simulated counts as one; any doubt means real.
    uint32_t type = 0;
    uint32_t id = 0;
    char serialText[kFtSerialNumberSize + 1] = {};
    char description[kFtDescriptionSize + 1] = {};
    simulated_ =
        devices_.GetDeviceInfo(handle_, &type, &id, serialText, description, nullptr) == kFtOk &&
        type == kFtDeviceSimulated;
    return result;
}

UpgradeResult UpgradeLink::RefreshAndOpenFirst() {
    CloseDevice();
    ClearDevices();
    ListDevices();
    return OpenDevice(deviceCount_ > 0 ? std::string_view(devicesList_[0].data())
                                       : std::string_view());
}

bool UpgradeLink::SendFrame(const uint8_t* payload, uint16_t n) {
    if (handle_ == 0 || n == 0 || n > kFrameBufferSize) return false;
    // The shared encoder ends a frame with its own trailer; this link sends a shorter one.
    static_assert(link::kFrameTrailer >= kUpgradeTrailer);
    const uint16_t encoded = link::EncodeLinkFrame(payload, n, sendBuffer_.data());
    const uint16_t length =
        static_cast<uint16_t>(encoded - (link::kFrameTrailer - kUpgradeTrailer));
    uint32_t errors = 0;
    FtComStat stat;
    devices_.W32ClearCommError(handle_, &errors, &stat);
    devices_.W32PurgeComm(handle_, kPurgeAll);
    uint32_t written = 0;
    const bool ok = devices_.W32WriteFile(handle_, sendBuffer_.data(), length, &written, nullptr);
    return ok && written == length;
}

uint16_t UpgradeLink::ReceiveRaw(uint16_t minimum) {
    if (handle_ == 0) return 0;
    uint32_t errors = 0;
    FtComStat stat;
    if (!devices_.W32ClearCommError(handle_, &errors, &stat)) return 0;
    if (stat.inQueue < minimum) return 0;
    const uint32_t wanted = std::min<uint32_t>(stat.inQueue, kReceiveBufferSize);
    uint32_t read = 0;
    if (!devices_.W32ReadFile(handle_, receiveBuffer_.data(), wanted, &read, nullptr) ||
        read == 0) {
        return 0;
    }
    devices_.W32PurgeComm(handle_, kPurgeReceive);
    return static_cast<uint16_t>(std::min<uint32_t>(read, kReceiveBufferSize));
}

UpgradeResult UpgradeLink::DecodeFrame(const uint8_t* received, uint16_t n, uint16_t* length) {
    return DecodeUpgradeFrame(received, n, frameBuffer_.data(), frameBuffer_.size(), length);
}

}  // namespace kelvor::upgrade

#pragma once

// The USB-serial device calls of the firmware upgrade tool, shaped like the vendor's D2XX
// calls of the same names (FT_ListDevices, FT_Open, FT_W32_CreateFile, ...) with the same
// constants, so that a backend over the vendor's library can stand behind them. The backend
// here reaches FTDI USB-serial ports by their USB serial number and the simulated upgrade
// devices announced in RuntimeDir/upgrade/<SERIAL>.
//
// All calls block; they are made on the user-interface thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvor::platform {

using FtStatus = uint32_t;
using FtHandle = uintptr_t;  // 0 means none

inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtInvalidHandle = 1;
inline constexpr FtStatus kFtDeviceNotFound = 2;
inline constexpr FtStatus kFtDeviceNotOpened = 3;
inline constexpr FtStatus kFtIoError = 4;
inline constexpr FtStatus kFtInvalidParameter = 6;

inline constexpr uint32_t kFtListNumberOnly = 0x80000000u;
inline constexpr uint32_t kFtOpenBySerialNumber = 0x00000001u;
inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
inline constexpr uint32_t kOpenExisting = 3u;
inline constexpr uint32_t kFileAttributeNormal = 0x00000080u;
inline constexpr FtHandle kInvalidHandleValue = ~FtHandle{0};

inline constexpr uint32_t kPurgeTxAbort = 0x01u;
inline constexpr uint32_t kPurgeRxAbort = 0x02u;
inline constexpr uint32_t kPurgeTxClear = 0x04u;
inline constexpr uint32_t kPurgeRxClear = 0x08u;

inline constexpr uint32_t kSetRts = 3u;
inline constexpr uint32_t kClrRts = 4u;
inline constexpr uint32_t kSetDtr = 5u;
inline constexpr uint32_t kClrDtr = 6u;

inline constexpr uint8_t kNoParity = 0;
inline constexpr uint8_t kOddParity = 1;
inline constexpr uint8_t kEvenParity = 2;
inline constexpr uint8_t kOneStopBit = 0;
inline constexpr uint8_t kTwoStopBits = 2;

// The device type GetDeviceInfo gives for a simulated upgrade device: outside the vendor's
// numbering, so that no real device is ever taken for one.
inline constexpr uint32_t kFtDeviceSimulated = 0x4B534D00u;

inline constexpr size_t kFtSerialNumberSize = 16;
inline constexpr size_t kFtDescriptionSize = 64;

// The fields of the line state that matter here (the rest of a DCB has no meaning on the
// ports this backend reaches).
struct FtDcb {
    uint32_t baudRate = 0;
    uint8_t byteSize = 8;
    uint8_t parity = kNoParity;
    uint8_t stopBits = kOneStopBit;
    bool outxCtsFlow = false;
};

struct FtCommTimeouts {
    uint32_t readIntervalTimeout = 0;
    uint32_t readTotalTimeoutMultiplier = 0;
    uint32_t readTotalTimeoutConstant = 0;
    uint32_t writeTotalTimeoutMultiplier = 0;
    uint32_t writeTotalTimeoutConstant = 0;
};

struct FtComStat {
    uint32_t inQueue = 0;   // bytes received and not yet read
    uint32_t outQueue = 0;  // bytes written and not yet sent
};

class UsbSerialDevices {
  public:
    virtual ~UsbSerialDevices() = default;

    // FT_ListDevices; only the count (flags kFtListNumberOnly, numDevices in arg1).
    virtual FtStatus ListDevices(uint32_t* numDevices, void* arg2, uint32_t flags) = 0;
    // FT_Open by index into the last listing.
    virtual FtStatus Open(int deviceNumber, FtHandle* handle) = 0;
    // FT_GetDeviceInfo: serialNumber holds kFtSerialNumberSize bytes, description
    // kFtDescriptionSize bytes; both are NUL-terminated within them.
    virtual FtStatus GetDeviceInfo(FtHandle handle, uint32_t* type, uint32_t* id,
                                   char* serialNumber, char* description, void* dummy) = 0;
    virtual FtStatus Close(FtHandle handle) = 0;

    // FT_W32_CreateFile; opens by serial number when flags hold kFtOpenBySerialNumber.
    // Gives kInvalidHandleValue on failure.
    virtual FtHandle W32CreateFile(const char* name, uint32_t access, uint32_t shareMode,
                                   void* security, uint32_t creation, uint32_t flags,
                                   FtHandle templateFile) = 0;
    virtual bool W32CloseHandle(FtHandle handle) = 0;
    virtual bool W32SetupComm(FtHandle handle, uint32_t readQueue, uint32_t writeQueue) = 0;
    virtual bool W32SetCommTimeouts(FtHandle handle, const FtCommTimeouts* timeouts) = 0;
    virtual bool W32GetCommState(FtHandle handle, FtDcb* dcb) = 0;
    virtual bool W32SetCommState(FtHandle handle, const FtDcb* dcb) = 0;
    virtual bool W32PurgeComm(FtHandle handle, uint32_t flags) = 0;
    virtual bool W32EscapeCommFunction(FtHandle handle, uint32_t function) = 0;
    virtual bool W32ClearCommError(FtHandle handle, uint32_t* errors, FtComStat* stat) = 0;
    virtual bool W32WriteFile(FtHandle handle, const void* buffer, uint32_t count,
                              uint32_t* written, void* overlapped) = 0;
    // Reads up to count bytes within the read time-outs; *read may be below count.
    virtual bool W32ReadFile(FtHandle handle, void* buffer, uint32_t count, uint32_t* read,
                             void* overlapped) = 0;
};

struct UsbSerialOptions {
    bool listHardware = true;     // FTDI USB-serial ports (USB vendor 0x0403)
    std::string simulatedFolder;  // empty: SimulatedUpgradeFolder()
    // Where the line about an ignored simulated-device folder goes; empty: standard error.
    std::function<void(const std::string&)> note;
};

// Folder in which simulated upgrade devices announce themselves: RuntimeDir/upgrade. It is
// listed only when it is a private folder of this user, and only its links to this user's
// pseudo-terminals (platform/RuntimeDir.h). *ignored receives the line about a refused
// XDG_RUNTIME_DIR, if any.
[[nodiscard]] std::string SimulatedUpgradeFolder(bool create, std::string* ignored = nullptr);

[[nodiscard]] std::unique_ptr<UsbSerialDevices> CreateUsbSerialDevices(
    const UsbSerialOptions& options);

}  // namespace kelvor::platform

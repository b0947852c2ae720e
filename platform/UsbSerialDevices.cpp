/*
 * Lists USB-serial adapters of one USB vendor together with simulated devices, opens them as Linux
 * ttys, and answers D2XX-style calls on them with termios, ioctl, poll, read and write.
 * ListDevices fills a stored listing whose indices Open uses, while W32CreateFile takes its own
 * listing and matches by serial number. Both end in OpenEntry, which fills a slot and returns a
 * handle that later calls resolve through Find. Time-outs are only stored in the slot when set;
 * W32WriteFile and W32ReadFile apply them. The stored listing and the slots are shared without
 * locking, so calls must not overlap.
 */
#include "platform/UsbSerialDevices.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/PortLock.h"
#include "platform/RuntimeDir.h"

namespace kelvor::platform {

namespace {

// Hardware and simulated devices share this limit. A device beyond it is left out of the listing,
// so it cannot be opened by serial number either.
constexpr size_t kMaxEntries = 64;
// One slot per open device; with all 8 in use the next open fails until a handle is closed.
constexpr size_t kMaxHandles = 8;
constexpr uint16_t kFtdiVendor = 0x0403;
constexpr uint32_t kDeviceTypeSimulated = kFtDeviceSimulated;
constexpr uint32_t kDeviceTypeHardware = 5;  // an FT232R-class chip
constexpr uint32_t kMaxDword = 0xFFFFFFFFu;
constexpr char kSimulatedDescription[] = "Kelvor840GPX upgrade device (simulated)";

// One listed device. The texts have the fixed sizes GetDeviceInfo hands out, and CopyText keeps
// them NUL-terminated, so a serial number has at most 15 characters.
struct Entry {
    char serial[kFtSerialNumberSize] = {};
    char description[kFtDescriptionSize] = {};
    std::string path;
    bool simulated = false;
    uint32_t id = 0;
};

// State of one open device. An fd of -1 marks the slot as free; Find, OpenEntry and CloseSlot all
// rely on that. The entry is a copy, so a later listing does not change what an open handle
// reports.
struct Slot {
    int fd = -1;
    Entry entry;
    FtCommTimeouts timeouts;
};

// Only the first count entries are valid; those behind them may be left over from an earlier,
// longer listing.
struct Listing {
    std::array<Entry, kMaxEntries> entries;
    size_t count = 0;
};

// Cuts the text to capacity - 1 bytes and fills the rest with zeros, so the result is terminated
// and a reused entry keeps nothing of its previous text. Capacity must be at least 1, or the
// subtraction wraps.
void CopyText(char* out, size_t capacity, const std::string& text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, capacity - n);
}

struct BaudEntry {
    uint32_t baud;
    speed_t speed;
};

// The rates that can be set or reported, since termios takes speed codes rather than plain
// numbers. A rate missing here is refused by W32SetCommState, and W32GetCommState gives it as 0.
constexpr BaudEntry kBauds[] = {
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
};

using Clock = std::chrono::steady_clock;

// Time left in whole milliseconds, rounded down, so 0.9 ms already counts as elapsed. The cap of 1
// << 30 (about 12 days) keeps the value inside the int that poll takes.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

class TtyUsbSerialDevices final : public UsbSerialDevices {
  public:
    explicit TtyUsbSerialDevices(UsbSerialOptions options) : options_(std::move(options)) {}

    ~TtyUsbSerialDevices() override {
        for (Slot& slot : slots_) CloseSlot(slot);
    }

    // The count returned and the entries kept belong together: an index given to Open refers to
    // this listing until the next ListDevices call replaces it.
    FtStatus ListDevices(uint32_t* numDevices, void*, uint32_t flags) override {
        if (numDevices == nullptr || (flags & kFtListNumberOnly) == 0) {
            return kFtInvalidParameter;
        }
        Enumerate(&listing_);
        *numDevices = static_cast<uint32_t>(listing_.count);
        return kFtOk;
    }

    FtStatus Open(int deviceNumber, FtHandle* handle) override {
        if (handle == nullptr) return kFtInvalidParameter;
        *handle = 0;
        // Before the first ListDevices the count is 0, so every index is refused here.
        if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= listing_.count) {
            return kFtDeviceNotFound;
        }
        const FtHandle opened = OpenEntry(listing_.entries[static_cast<size_t>(deviceNumber)]);
        // The device was listed but could not be opened: it may have gone since, be held by
        // another opener, or find no free slot.
        if (opened == kInvalidHandleValue) return kFtDeviceNotOpened;
        *handle = opened;
        return kFtOk;
    }

    FtStatus GetDeviceInfo(FtHandle handle, uint32_t* type, uint32_t* id, char* serialNumber,
                           char* description, void*) override {
        Slot* slot = Find(handle);
        if (slot == nullptr) return kFtInvalidHandle;
        if (type != nullptr) {
            *type = slot->entry.simulated ? kDeviceTypeSimulated : kDeviceTypeHardware;
        }
        if (id != nullptr) *id = slot->entry.id;
        // The whole field is copied, not just the text: even a three-character serial number
        // writes 16 bytes, and a description writes 64. The caller's buffers must have those
        // sizes.
        if (serialNumber != nullptr) {
            std::memcpy(serialNumber, slot->entry.serial, kFtSerialNumberSize);
        }
        if (description != nullptr) {
            std::memcpy(description, slot->entry.description, kFtDescriptionSize);
        }
        return kFtOk;
    }

    // A second Close of the same handle finds a free slot and gives kFtInvalidHandle. The number
    // is handed out again by a later open, so a caller must drop its handle after closing.
    FtStatus Close(FtHandle handle) override {
        Slot* slot = Find(handle);
        if (slot == nullptr) return kFtInvalidHandle;
        CloseSlot(*slot);
        return kFtOk;
    }

    FtHandle W32CreateFile(const char* name, uint32_t access, uint32_t, void*, uint32_t,
                           uint32_t flags, FtHandle) override {
        const uint32_t readWrite = kGenericRead | kGenericWrite;
        // Both access bits are required, because OpenEntry opens every device for reading and
        // writing.
        if (name == nullptr || *name == '\0' || (flags & kFtOpenBySerialNumber) == 0 ||
            (access & readWrite) != readWrite) {
            return kInvalidHandleValue;
        }
        // A fresh look: the device may have come or gone since the last listing.
        Listing now;
        // The fresh listing stays local, so the indices from the last ListDevices keep their
        // meaning for Open.
        Enumerate(&now);
        for (size_t i = 0; i < now.count; ++i) {
            // A listed serial number ends within its 16 bytes, so equality over that length means
            // the whole name matches, not just its beginning. The first match is taken, and
            // hardware is listed before simulated devices.
            if (std::strncmp(now.entries[i].serial, name, kFtSerialNumberSize) == 0 &&
                std::strlen(name) < kFtSerialNumberSize) {
                return OpenEntry(now.entries[i]);
            }
        }
        return kInvalidHandleValue;
    }

    bool W32CloseHandle(FtHandle handle) override { return Close(handle) == kFtOk; }

    bool W32SetupComm(FtHandle handle, uint32_t readQueue, uint32_t writeQueue) override {
        // The kernel owns a tty's queues; only the request itself is checked.
        return Find(handle) != nullptr && readQueue > 0 && writeQueue > 0;
    }

    bool W32SetCommTimeouts(FtHandle handle, const FtCommTimeouts* timeouts) override {
        Slot* slot = Find(handle);
        if (slot == nullptr || timeouts == nullptr) return false;
        slot->timeouts = *timeouts;
        return true;
    }

    bool W32GetCommState(FtHandle handle, FtDcb* dcb) override {
        Slot* slot = Find(handle);
        termios tio{};
        if (slot == nullptr || dcb == nullptr || tcgetattr(slot->fd, &tio) != 0) return false;
        // Stays 0 when the tty runs at a speed outside kBauds. Such a state cannot be passed back
        // to W32SetCommState unchanged, as 0 is not in the table.
        dcb->baudRate = 0;
        const speed_t speed = cfgetospeed(&tio);
        for (const BaudEntry& b : kBauds) {
            if (b.speed == speed) dcb->baudRate = b.baud;
        }
        switch (tio.c_cflag & CSIZE) {
            case CS5:
                dcb->byteSize = 5;
                break;
            case CS6:
                dcb->byteSize = 6;
                break;
            case CS7:
                dcb->byteSize = 7;
                break;
            default:
                dcb->byteSize = 8;
                break;
        }
        if ((tio.c_cflag & PARENB) == 0) {
            dcb->parity = kNoParity;
        } else {
            dcb->parity = (tio.c_cflag & PARODD) != 0 ? kOddParity : kEvenParity;
        }
        dcb->stopBits = (tio.c_cflag & CSTOPB) != 0 ? kTwoStopBits : kOneStopBit;
        dcb->outxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
        return true;
    }

    bool W32SetCommState(FtHandle handle, const FtDcb* dcb) override {
        Slot* slot = Find(handle);
        termios tio{};
        // Starts from the current settings, so whatever is not changed below is kept.
        if (slot == nullptr || dcb == nullptr || tcgetattr(slot->fd, &tio) != 0) return false;
        const BaudEntry* baud = nullptr;
        for (const BaudEntry& b : kBauds) {
            if (b.baud == dcb->baudRate) baud = &b;
        }
        // Everything is checked before the tty is touched, so a refused request leaves the line as
        // it was. The size check also guards the kSizes index below.
        if (baud == nullptr || dcb->byteSize < 5 || dcb->byteSize > 8 ||
            dcb->parity > kEvenParity ||
            (dcb->stopBits != kOneStopBit && dcb->stopBits != kTwoStopBits)) {
            return false;
        }
        cfmakeraw(&tio);
        // CLOCAL makes the tty ignore the modem status lines, and CREAD turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // The old bits must go first, as the new ones are only ORed in. cfmakeraw has just set
        // CS8, and ORing CS5 onto that would still mean 8 bits.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        // Sizes 5 to 8 map to indices 0 to 3; for example 7 gives index 2, which is CS7.
        tio.c_cflag |= kSizes[dcb->byteSize - 5];
        if (dcb->parity != kNoParity) tio.c_cflag |= PARENB;
        // PARODD only picks the kind of parity, so odd parity needs PARENB from the line above as
        // well.
        if (dcb->parity == kOddParity) tio.c_cflag |= PARODD;
        if (dcb->stopBits == kTwoStopBits) tio.c_cflag |= CSTOPB;
        if (dcb->outxCtsFlow) tio.c_cflag |= CRTSCTS;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (cfsetispeed(&tio, baud->speed) != 0 || cfsetospeed(&tio, baud->speed) != 0) {
            return false;
        }
        return tcsetattr(slot->fd, TCSANOW, &tio) == 0;
    }

    bool W32PurgeComm(FtHandle handle, uint32_t flags) override {
        Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        bool ok = true;
        if ((flags & (kPurgeRxAbort | kPurgeRxClear)) != 0) {
            ok = tcflush(slot->fd, TCIFLUSH) == 0 && ok;
        }
        // On a pseudo-terminal written bytes are already with the far end; flushing them
        // there would drop a request the device has not read yet.
        if ((flags & (kPurgeTxAbort | kPurgeTxClear)) != 0 && !slot->entry.simulated) {
            // The flush stands before "&& ok" so that it still runs when the input flush has
            // failed.
            ok = tcflush(slot->fd, TCOFLUSH) == 0 && ok;
        }
        return ok;
    }

    bool W32EscapeCommFunction(FtHandle handle, uint32_t function) override {
        Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        int bits = 0;
        unsigned long request = 0;
        switch (function) {
            case kSetRts:
                bits = TIOCM_RTS;
                request = TIOCMBIS;
                break;
            case kClrRts:
                bits = TIOCM_RTS;
                request = TIOCMBIC;
                break;
            case kSetDtr:
                bits = TIOCM_DTR;
                request = TIOCMBIS;
                break;
            case kClrDtr:
                bits = TIOCM_DTR;
                request = TIOCMBIC;
                break;
            default:
                return false;
        }
        // TIOCMBIS and TIOCMBIC set or clear only the lines named in bits, so changing RTS leaves
        // DTR alone, and the reverse.
        return ioctl(slot->fd, request, &bits) == 0;
    }

    bool W32ClearCommError(FtHandle handle, uint32_t* errors, FtComStat* stat) override {
        Slot* slot = Find(handle);
        if (slot == nullptr) return false;
        // Line errors are not collected here; the caller is given 0 whatever happened on the line.
        if (errors != nullptr) *errors = 0;
        int in = 0;
        if (ioctl(slot->fd, FIONREAD, &in) != 0) return false;
        int out = 0;
        // The output count is optional: if the tty cannot tell, the queue is reported as empty. A
        // failure to read the input count above fails the whole call.
        if (ioctl(slot->fd, TIOCOUTQ, &out) != 0) out = 0;
        if (stat != nullptr) {
            stat->inQueue = in > 0 ? static_cast<uint32_t>(in) : 0u;
            stat->outQueue = out > 0 ? static_cast<uint32_t>(out) : 0u;
        }
        return true;
    }

    bool W32WriteFile(FtHandle handle, const void* buffer, uint32_t count, uint32_t* written,
                      void*) override {
        Slot* slot = Find(handle);
        if (written != nullptr) *written = 0;
        if (slot == nullptr || (buffer == nullptr && count > 0)) return false;
        // Multiplier times byte count plus constant: 2 ms per byte, 100 bytes and a constant of
        // 500 give 700 ms. The cast makes the product 64 bits wide, where 32 bits could wrap. A
        // total of 0 means no deadline.
        const uint64_t totalMs =
            static_cast<uint64_t>(slot->timeouts.writeTotalTimeoutMultiplier) * count +
            slot->timeouts.writeTotalTimeoutConstant;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            // The descriptor is non-blocking, so write may take only part of the data; the loop
            // goes on from done.
            const ssize_t n = ::write(slot->fd, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                if (written != nullptr) *written = done;
                return false;
            }
            int wait = -1;
            if (totalMs > 0) {
                wait = RemainingMs(deadline);
                if (wait == 0) break;  // timed out: a short write, as the vendor's call gives
            }
            pollfd p{slot->fd, POLLOUT, 0};
            // The result of a timed-out poll is not looked at here: the loop tries the write once
            // more and then leaves through the deadline check.
            if (::poll(&p, 1, wait) < 0 && errno != EINTR) break;
        }
        if (written != nullptr) *written = done;
        return true;
    }

    bool W32ReadFile(FtHandle handle, void* buffer, uint32_t count, uint32_t* read,
                     void*) override {
        Slot* slot = Find(handle);
        if (read != nullptr) *read = 0;
        if (slot == nullptr || (buffer == nullptr && count > 0)) return false;
        const FtCommTimeouts& t = slot->timeouts;
        // In the Win32 time-out rules, the largest interval with both totals 0 asks for the bytes
        // already received, without waiting.
        const bool immediate = t.readIntervalTimeout == kMaxDword &&
                               t.readTotalTimeoutMultiplier == 0 && t.readTotalTimeoutConstant == 0;
        const uint64_t totalMs = static_cast<uint64_t>(t.readTotalTimeoutMultiplier) * count +
                                 t.readTotalTimeoutConstant;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
        auto* bytes = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(slot->fd, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<uint32_t>(n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The far end has gone.
                if (read != nullptr) *read = done;
                return done > 0;
            }
            if (immediate) break;
            int wait = -1;
            if (totalMs > 0) {
                wait = RemainingMs(deadline);
                if (wait == 0) break;
            }
            // The interval limits the gap between bytes, so it counts only once this call has
            // received something. With 400 ms of the total left and an interval of 50, the wait is
            // 50 ms.
            if (done > 0 && t.readIntervalTimeout > 0 && t.readIntervalTimeout != kMaxDword) {
                const int interval = static_cast<int>(t.readIntervalTimeout);
                wait = wait < 0 ? interval : std::min(wait, interval);
            }
            pollfd p{slot->fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait);
            // Running out of time is not a failure: the call returns true with the bytes so far,
            // possibly none, so the caller must look at *read.
            if (ready == 0) break;
            if (ready < 0 && errno != EINTR) break;
        }
        if (read != nullptr) *read = done;
        return true;
    }

  private:
    // Handles are slot indices plus one, which keeps 0 free to mean none. kInvalidHandleValue lies
    // far above kMaxHandles and is rejected by the same check.
    Slot* Find(FtHandle handle) {
        if (handle == 0 || handle > kMaxHandles) return nullptr;
        Slot& slot = slots_[handle - 1];
        return slot.fd >= 0 ? &slot : nullptr;
    }

    static void CloseSlot(Slot& slot) {
        if (slot.fd >= 0) ::close(slot.fd);
        // Resets fd to -1, which frees the slot, and drops the entry and time-outs of the old
        // device.
        slot = Slot{};
    }

    // Opens a device for this process alone: the project's lock on the device itself keeps a
    // second opener (another tool, the programmer application, or this one) out.
    FtHandle OpenEntry(const Entry& entry) {
        size_t free = kMaxHandles;
        for (size_t i = 0; i < kMaxHandles; ++i) {
            if (slots_[i].fd < 0) {
                free = i;
                break;
            }
        }
        if (free == kMaxHandles) return kInvalidHandleValue;
        // O_NOCTTY keeps the tty from becoming the controlling terminal of this process.
        // O_NONBLOCK keeps open from waiting for a carrier and lets the read and write loops do
        // their own timing with poll.
        const int fd = ::open(entry.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return kInvalidHandleValue;
        // Both checks work on the open descriptor rather than the path, so they concern the very
        // device that will be used. The slot is filled only after they pass.
        if (OpenedPortFault(fd) != nullptr || !LockOpenedPort(fd)) {
            ::close(fd);
            return kInvalidHandleValue;
        }
        slots_[free].fd = fd;
        slots_[free].entry = entry;
        slots_[free].timeouts = FtCommTimeouts{};
        return static_cast<FtHandle>(free + 1);
    }

    void Enumerate(Listing* listing) const {
        listing->count = 0;
        if (options_.listHardware) EnumerateHardware(listing);
        EnumerateSimulated(listing);
    }

    static void EnumerateHardware(Listing* listing) {
        QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        // A fixed order keeps indices the same from one listing to the next while the ports stay
        // the same. It is text order, so ttyUSB10 comes before ttyUSB2.
        std::sort(ports.begin(), ports.end(),
                  [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
                      return a.systemLocation() < b.systemLocation();
                  });
        for (const QSerialPortInfo& port : ports) {
            if (listing->count == kMaxEntries) return;
            if (!port.hasVendorIdentifier() || port.vendorIdentifier() != kFtdiVendor) continue;
            const std::string serial = port.serialNumber().toStdString();
            // A serial number that does not fit is skipped rather than cut, since a shortened one
            // would no longer identify the device.
            if (serial.empty() || serial.size() >= kFtSerialNumberSize) continue;
            // The entry may hold data from an earlier listing, so every field has to be assigned
            // here.
            Entry& e = listing->entries[listing->count++];
            CopyText(e.serial, sizeof e.serial, serial);
            CopyText(e.description, sizeof e.description, port.description().toStdString());
            e.path = port.systemLocation().toStdString();
            e.simulated = false;
            // Vendor in the upper 16 bits, product in the lower: 0x0403 and 0x6001 give
            // 0x04036001.
            e.id = (static_cast<uint32_t>(port.vendorIdentifier()) << 16) |
                   (port.hasProductIdentifier() ? port.productIdentifier() : 0u);
        }
    }

    void EnumerateSimulated(Listing* listing) const {
        std::string ignoredBase;
        const std::string folder = options_.simulatedFolder.empty()
                                       ? SimulatedUpgradeFolder(false, &ignoredBase)
                                       : options_.simulatedFolder;
        // The same trust rules as the programmer application's port list: a private folder,
        // and links to this user's pseudo-terminals only.
        std::string ignoredFolder;
        for (const std::string& name : ListOwnTerminalLinks(folder, &ignoredFolder)) {
            // Leaves only the loop, so the lines about ignored folders are still passed on below.
            if (listing->count == kMaxEntries) break;
            if (name.size() >= kFtSerialNumberSize) continue;
            Entry& e = listing->entries[listing->count++];
            CopyText(e.serial, sizeof e.serial, name);
            CopyText(e.description, sizeof e.description, kSimulatedDescription);
            e.path = folder + "/" + name;
            e.simulated = true;
            e.id = 0;
        }
        // This runs on each enumeration, so a lasting problem is reported again by every
        // ListDevices and every W32CreateFile that gets as far as listing.
        for (const std::string* line : {&ignoredBase, &ignoredFolder}) {
            if (line->empty()) continue;
            if (options_.note) {
                options_.note(*line);
            } else {
                std::fprintf(stderr, "%s\n", line->c_str());
            }
        }
    }

    UsbSerialOptions options_;
    Listing listing_;
    std::array<Slot, kMaxHandles> slots_;
};

}  // namespace

std::string SimulatedUpgradeFolder(bool create, std::string* ignored) {
    const std::string folder = RuntimeDir(create, ignored) + "/upgrade";
    // mkdir does not create parents, so RuntimeDir has to make the outer folder first. The result
    // is not checked: the folder may already exist, and the path is returned either way.
    if (create) ::mkdir(folder.c_str(), 0700);
    return folder;
}

std::unique_ptr<UsbSerialDevices> CreateUsbSerialDevices(const UsbSerialOptions& options) {
    return std::make_unique<TtyUsbSerialDevices>(options);
}

}  // namespace kelvor::platform

/*
 * Plays the USB-serial layer in memory for the upgrade tests and builds the reply packets a
 * programmer would send. A test fills in devices, picks a step to fail and supplies a responder;
 * the code under test then opens a device, and each write is recorded and passed to the responder,
 * whose bytes go into the queue that later reads drain. Devices can be reached by index, to ask
 * for their details, or by serial number through the W32 calls, and the two ways use separate
 * handle values. The free functions at the end make and unpack frames, so tests can compare and
 * script whole exchanges.
 */
#pragma once

// A scriptable stand-in for the USB-serial device layer: devices to list, a failure per
// set-up step, a queue of reply bytes, and a record of every call and every write.

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/LinkFrame.h"
#include "platform/UsbSerialDevices.h"

namespace kelvor::upgrade::testing {

using Bytes = std::vector<uint8_t>;

struct FakeDevice {
    std::string serial;
    bool openByIndex = true;
    bool infoOk = true;
    bool simulated = false;  // a simulated upgrade device rather than real hardware
};

// Names the one set-up call that is to report failure; the others still succeed. The failing call
// is recorded like any other, so a test can check how far the opening went and what was undone
// afterwards.
enum class OpenStep { None, Create, Setup, Timeouts, GetState, SetState, Purge };

class FakeUsbDevices : public platform::UsbSerialDevices {
  public:
    // Lies apart from the handles Open gives out, which are index + 1, so GetDeviceInfo can tell
    // them apart as long as fewer than 100 devices are listed.
    static constexpr platform::FtHandle kOpenedHandle = 100;

    std::vector<FakeDevice> devices;
    bool listFails = false;
    OpenStep failAt = OpenStep::None;
    platform::FtDcb stateRead;  // what GetCommState reports
    // Set below a frame's length to imitate a short write.
    size_t writeLimit = SIZE_MAX;

    std::vector<std::string> calls;
    std::string openedSerial;
    uint32_t readQueue = 0;
    uint32_t writeQueue = 0;
    platform::FtCommTimeouts timeouts;
    platform::FtDcb stateSet;
    std::vector<Bytes> writes;
    std::deque<uint8_t> queue;
    // Given each written frame; what it returns arrives in the queue.
    std::function<Bytes(const Bytes&)> responder;
    int indexOpens = 0;
    int indexCloses = 0;

    void Queue(const Bytes& bytes) { queue.insert(queue.end(), bytes.begin(), bytes.end()); }

    platform::FtStatus ListDevices(uint32_t* n, void*, uint32_t flags) override {
        calls.push_back("ListDevices");
        // Only the plain count query is supported; any other flags fail like a broken list.
        if (listFails || flags != platform::kFtListNumberOnly) return platform::kFtIoError;
        *n = static_cast<uint32_t>(devices.size());
        return platform::kFtOk;
    }
    platform::FtStatus Open(int index, platform::FtHandle* handle) override {
        // The sign is checked first, because a negative index cast to size_t would become a huge
        // number.
        if (index < 0 || static_cast<size_t>(index) >= devices.size() ||
            !devices[static_cast<size_t>(index)].openByIndex) {
            return platform::kFtDeviceNotOpened;
        }
        // Opening and closing by index are counted rather than put in calls, so a test can compare
        // the two counts to find a handle left open. Handles start at 1: index 0 gives handle 1.
        ++indexOpens;
        *handle = static_cast<platform::FtHandle>(index + 1);
        return platform::kFtOk;
    }
    platform::FtStatus GetDeviceInfo(platform::FtHandle handle, uint32_t* type, uint32_t* id,
                                     char* serial, char* description, void*) override {
        const FakeDevice* found = nullptr;
        // The handle from W32CreateFile carries no index, so its device is looked up by the serial
        // remembered at opening.
        if (handle == kOpenedHandle) {
            for (const FakeDevice& d : devices) {
                if (d.serial == openedSerial) found = &d;
            }
        } else if (handle >= 1 && handle <= devices.size()) {
            found = &devices[handle - 1];
        }
        if (found == nullptr) return platform::kFtInvalidHandle;
        const FakeDevice& d = *found;
        if (!d.infoOk) return platform::kFtIoError;
        *type = d.simulated ? platform::kFtDeviceSimulated : 5;
        *id = 0x04036001;
        // The vendor's buffer holds 16 bytes; a 16-character serial fills it without a NUL.
        std::memset(serial, 0, platform::kFtSerialNumberSize);
        // Copies no more than the buffer holds, so a full-length serial has no terminator and the
        // caller must limit its own reading.
        std::memcpy(serial, d.serial.data(),
                    std::min(d.serial.size(), platform::kFtSerialNumberSize));
        std::strcpy(description, "fake");
        return platform::kFtOk;
    }
    platform::FtStatus Close(platform::FtHandle) override {
        ++indexCloses;
        return platform::kFtOk;
    }

    platform::FtHandle W32CreateFile(const char* name, uint32_t access, uint32_t share, void*,
                                     uint32_t creation, uint32_t flags,
                                     platform::FtHandle) override {
        calls.push_back("CreateFile");
        // The arguments are kept before any failure is decided, so they can be checked for a
        // refused open too.
        createAccess = access;
        createShare = share;
        createCreation = creation;
        createFlags = flags;
        if (failAt == OpenStep::Create) return platform::kInvalidHandleValue;
        for (const FakeDevice& d : devices) {
            if (d.serial == name) {
                openedSerial = name;
                return kOpenedHandle;
            }
        }
        return platform::kInvalidHandleValue;
    }
    bool W32CloseHandle(platform::FtHandle) override {
        calls.push_back("CloseHandle");
        // From here on kOpenedHandle no longer leads GetDeviceInfo to the device that was open.
        openedSerial.clear();
        return true;
    }
    bool W32SetupComm(platform::FtHandle, uint32_t r, uint32_t w) override {
        calls.push_back("SetupComm");
        readQueue = r;
        writeQueue = w;
        return failAt != OpenStep::Setup;
    }
    bool W32SetCommTimeouts(platform::FtHandle, const platform::FtCommTimeouts* t) override {
        calls.push_back("SetCommTimeouts");
        timeouts = *t;
        return failAt != OpenStep::Timeouts;
    }
    bool W32GetCommState(platform::FtHandle, platform::FtDcb* dcb) override {
        calls.push_back("GetCommState");
        *dcb = stateRead;
        return failAt != OpenStep::GetState;
    }
    bool W32SetCommState(platform::FtHandle, const platform::FtDcb* dcb) override {
        calls.push_back("SetCommState");
        stateSet = *dcb;
        return failAt != OpenStep::SetState;
    }
    bool W32PurgeComm(platform::FtHandle, uint32_t flags) override {
        // The flags become part of the record in decimal, so flags of 8 are logged as PurgeComm:8
        // and a test can check both the order and the kind of purge.
        calls.push_back("PurgeComm:" + std::to_string(flags));
        // Drops replies still waiting, so bytes queued before a receive purge are never read; a
        // reply meant to survive must be queued afterwards or come from the responder.
        if ((flags & platform::kPurgeRxClear) != 0) queue.clear();
        return failAt != OpenStep::Purge;
    }
    bool W32EscapeCommFunction(platform::FtHandle, uint32_t function) override {
        calls.push_back("Escape:" + std::to_string(function));
        return true;
    }
    bool W32ClearCommError(platform::FtHandle, uint32_t* errors,
                           platform::FtComStat* stat) override {
        calls.push_back("ClearCommError");
        *errors = 0;
        stat->inQueue = static_cast<uint32_t>(queue.size());
        stat->outQueue = 0;
        return true;
    }
    bool W32WriteFile(platform::FtHandle, const void* buffer, uint32_t count, uint32_t* written,
                      void*) override {
        calls.push_back("WriteFile");
        const auto* p = static_cast<const uint8_t*>(buffer);
        // With a limit of 4, a 10-byte write records 4 bytes and reports 4 written, yet still
        // returns true; the caller has to compare the counts.
        const size_t n = std::min<size_t>(count, writeLimit);
        writes.emplace_back(p, p + n);
        *written = static_cast<uint32_t>(n);
        // The reply is queued before the write returns, so the next ClearCommError already counts
        // it. The responder sees just the bytes that were accepted, which may be a cut frame.
        if (responder) Queue(responder(writes.back()));
        return true;
    }
    bool W32ReadFile(platform::FtHandle, void* buffer, uint32_t count, uint32_t* read,
                     void*) override {
        calls.push_back("ReadFile");
        auto* p = static_cast<uint8_t*>(buffer);
        uint32_t n = 0;
        // Never waits: an empty queue gives a successful read of 0 bytes, which is how a silent
        // device looks to the caller.
        while (n < count && !queue.empty()) {
            p[n++] = queue.front();
            queue.pop_front();
        }
        *read = n;
        return true;
    }

    uint32_t createAccess = 0;
    // Starts at a value other than 0, so a test can tell an open that asked for no sharing from no
    // open at all.
    uint32_t createShare = 0xFFFFFFFF;
    uint32_t createCreation = 0;
    uint32_t createFlags = 0;
};

// The payload of a frame as this link writes it (opening 0xC0, escapes, closing 0xC0);
// test-local so that the tool's own decoder is not used to judge its own requests.
inline Bytes Unframe(const Bytes& frame) {
    Bytes out;
    // Skips the opening 0xC0 without checking it; decoding ends at the next 0xC0 or at the end of
    // the data.
    size_t i = 1;
    for (; i < frame.size() && frame[i] != 0xC0; ++i) {
        // DB DC stands for C0, and DB followed by anything else for DB: C0 01 DB DC DB DD C0 gives
        // 01 C0 DB. A DB that is the very last byte is copied as it is.
        if (frame[i] == 0xDB && i + 1 < frame.size()) {
            ++i;
            out.push_back(frame[i] == 0xDC ? 0xC0 : 0xDB);
        } else {
            out.push_back(frame[i]);
        }
    }
    return out;
}

// A reply as the programmer frames it.
inline Bytes Frame(const Bytes& packet) {
    // Leaves room for every payload byte to double through escaping, plus 7 more; the resize then
    // cuts the frame to the length the encoder returns.
    Bytes frame(2 * packet.size() + 7);
    frame.resize(
        link::EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()), frame.data()));
    return frame;
}

// Low byte first: 0x1234 is stored as 34 12. Both positions must already exist in b.
inline void PutWord(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// An 11-byte program reply with its checksum over bytes 0-8.
inline Bytes ProgramReply(uint8_t status, uint16_t dataLength = 1) {
    Bytes r = {0xB7, 0x00, 0x20, 0x00, 0x0A, 0x0F, 0, 0, status, 0, 0};
    // Must come before the checksum, which covers bytes 6 and 7 as well.
    PutWord(r, 6, dataLength);
    PutWord(r, 9, link::PacketChecksum(r.data(), 0, 8));
    return r;
}

// A 28-byte verify reply carrying the two sums in the four places.
inline Bytes VerifyReply(uint16_t sum1, uint16_t sum2) {
    Bytes r(28, 0);
    r[0] = 0xBA;
    PutWord(r, 6, 20);
    // The sums stand in opposite order in the two places: for 0x1234 and 0x5678, bytes 8-11 are 78
    // 56 34 12 and bytes 24-27 are 34 12 78 56.
    PutWord(r, 8, sum2);
    PutWord(r, 10, sum1);
    PutWord(r, 24, sum1);
    PutWord(r, 26, sum2);
    return r;
}

// An identify reply: kernel identity at 5-25, description from 27 with L = size - 1.
inline Bytes IdentifyReply(const std::string& kernel, const std::string& description) {
    Bytes r(27, 0);
    r[0] = 0xA3;
    r[1] = 0xA5;
    r[2] = 0x35;
    // A longer kernel text is cut at 21 characters and a shorter one is padded with zeros; byte 26
    // stays 0 either way.
    for (size_t i = 0; i < 21 && i < kernel.size(); ++i) r[5 + i] = static_cast<uint8_t>(kernel[i]);
    if (description.empty()) {
        // An empty text cannot be stored as size - 1, so it is sent as one zero byte with L = 0,
        // the same length as a one-character description.
        r[3] = 0;
        r.push_back(0);
    } else {
        // For "abc" L is 2, the text takes bytes 27-29 and the reply is 32 bytes long. L is a
        // single byte, so the text may have at most 256 characters.
        r[3] = static_cast<uint8_t>(description.size() - 1);
        r.insert(r.end(), description.begin(), description.end());
    }
    r.push_back(0x12);  // checksum bytes: not examined
    r.push_back(0x34);
    return r;
}

}  // namespace kelvor::upgrade::testing

#pragma once

// The upgrade tool's link to the programmer: lists the USB-serial devices by serial number,
// opens one with the programmer link's line settings, frames and writes requests, reads raw
// reply bytes and decodes the first frame among them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/UpgradeResult.h"

namespace kelvor::upgrade {

inline constexpr size_t kFrameBufferSize = 4004;
inline constexpr size_t kReceiveBufferSize = 4004;
// The shared frame encoder's worst case (every byte escaped, with its trailer).
inline constexpr size_t kSendBufferSize = 2 * kFrameBufferSize + 7;
inline constexpr size_t kUpgradeTrailer = 4;  // 0xFF bytes behind the closing delimiter
inline constexpr size_t kMaxListedDevices = 64;
inline constexpr size_t kSerialTextSize = 64;  // a typed serial may be longer than a real one

inline constexpr uint32_t kQueueSize = 600;
inline constexpr uint32_t kReadIntervalMs = 10;
inline constexpr uint32_t kReadMultiplierMs = 10;
inline constexpr uint32_t kReadConstantMs = 50;
inline constexpr uint32_t kWriteConstantMs = 1000;  // bounds a write the device never takes
inline constexpr uint32_t kLinkBaud = 1000000;
inline constexpr uint32_t kPurgeAll = platform::kPurgeTxAbort | platform::kPurgeRxAbort |
                                      platform::kPurgeTxClear | platform::kPurgeRxClear;
inline constexpr uint32_t kPurgeReceive = platform::kPurgeRxAbort | platform::kPurgeRxClear;

// Decodes the first frame among n received bytes into out (capacity bytes at most; the rest
// of a longer frame is dropped). Gives 0, 37 (no frame start, or nothing after it) or 39 (an
// escape followed by a byte other than 0xDC or 0xDD, which is stored as it is). A missing
// closing delimiter is not an error.
[[nodiscard]] UpgradeResult DecodeUpgradeFrame(const uint8_t* received, uint16_t n, uint8_t* out,
                                               size_t capacity, uint16_t* length);

class UpgradeLink {
  public:
    explicit UpgradeLink(platform::UsbSerialDevices& devices);
    ~UpgradeLink();
    UpgradeLink(const UpgradeLink&) = delete;
    UpgradeLink& operator=(const UpgradeLink&) = delete;

    // Fills the list with the serial numbers of the devices that can be opened, sorted.
    void ListDevices();
    void ClearDevices() { deviceCount_ = 0; }
    [[nodiscard]] size_t DeviceCount() const { return deviceCount_; }
    // The serial number at index, or "" beyond the list.
    [[nodiscard]] const char* DeviceSerial(size_t index) const;

    void CloseDevice();
    [[nodiscard]] UpgradeResult OpenDevice(std::string_view serial);
    UpgradeResult RefreshAndOpenFirst();

    // Frames n payload bytes (n at most kFrameBufferSize), drops unread reply bytes and
    // writes the frame; true when every byte was written.
    bool SendFrame(const uint8_t* payload, uint16_t n);
    // Reads every queued byte into the receive buffer when at least minimum are queued;
    // gives the count read, 0 when nothing was read.
    [[nodiscard]] uint16_t ReceiveRaw(uint16_t minimum);
    // Decodes the first frame of the received bytes into the frame buffer.
    [[nodiscard]] UpgradeResult DecodeFrame(const uint8_t* received, uint16_t n, uint16_t* length);

    [[nodiscard]] bool IsOpen() const { return handle_ != 0; }
    // The open device is a simulated upgrade device (never true for real hardware).
    [[nodiscard]] bool IsSimulated() const { return simulated_; }
    [[nodiscard]] const char* Serial() const { return serial_.data(); }
    void SetSerial(std::string_view serial);

    [[nodiscard]] uint8_t* FrameBuffer() { return frameBuffer_.data(); }
    [[nodiscard]] const uint8_t* FrameBuffer() const { return frameBuffer_.data(); }
    [[nodiscard]] const uint8_t* ReceiveBuffer() const { return receiveBuffer_.data(); }

  private:
    using SerialText = std::array<char, platform::kFtSerialNumberSize + 1>;

    platform::UsbSerialDevices& devices_;
    platform::FtHandle handle_ = 0;
    bool simulated_ = false;
    std::array<char, kSerialTextSize> serial_{};
    std::array<SerialText, kMaxListedDevices> devicesList_{};
    size_t deviceCount_ = 0;
    std::array<uint8_t, kFrameBufferSize> frameBuffer_{};
    std::array<uint8_t, kSendBufferSize> sendBuffer_{};
    std::array<uint8_t, kReceiveBufferSize> receiveBuffer_{};
};

}  // namespace kelvor::upgrade

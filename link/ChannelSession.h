#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvor::link {

class GaugeModel;
class SerialPort;

using ChannelIndex = uint8_t;  // 1 to 4
inline constexpr ChannelIndex kChannelCount = 4;

inline constexpr size_t kRxBufferSize = 15360;
// The largest request is the Si4010 block of 5,146 bytes; the largest reply 4,106.
inline constexpr size_t kPacketBufferSize = 5146;
inline constexpr size_t kTxFrameSize = 2 * kPacketBufferSize + 7;

// Link and operation state of one channel. Every field is touched on the user-interface
// thread only; the buffers live here for the whole run.
struct ChannelSession {
    ChannelIndex Index = 1;
    SerialPort* Port = nullptr;  // bound by the start-up; null means not bound
    std::string PortName;        // the port list entry the port was opened by
    std::string Identity;        // the identity text the programmer answered with
    GaugeModel* Gauge = nullptr;
    std::array<uint8_t, kRxBufferSize> RxBuffer{};
    uint16_t RxCount = 0;
    // How far the frame scan has looked into RxBuffer, and one past the opening delimiter it
    // found there (0: none yet), so that each receive event looks at its new bytes only.
    uint16_t RxScanned = 0;
    uint16_t RxFrameOpen = 0;
    std::array<uint8_t, kPacketBufferSize> PacketBuffer{};
    uint16_t PacketLength = 0;  // length of the last decoded reply in PacketBuffer
    std::array<uint8_t, kTxFrameSize> TxFrame{};
    bool Connected = false;
    uint8_t Operation = 0;
    bool Busy = false;
    // Command byte of the request awaiting its reply; 0 when none is (no request has 0).
    uint8_t OutstandingCommand = 0;
    bool AutoMode = false;
    uint16_t TimeoutTicks = 0;
    bool TransferStarted = false;
    uint16_t BlockIndex = 0;
    uint16_t BlockLimit = 0;
    // This programmer's share of the programmer-side serial numbers, which its download's
    // settings block carries in place of the job's start and gain (set by the Download command).
    bool SerialShared = false;
    uint32_t SerialStart = 0;
    uint16_t SerialGain = 0;
    // The on-line serial number the program blocks of this channel carry (and its verify
    // expects) in place of the image's bytes at SNAddress (set by the Program command).
    bool OnlineSerialSet = false;
    uint32_t OnlineSerial = 0;
    // The checksums of the image this channel sends (its own number in it), which its
    // common blocks carry in place of the job's.
    uint16_t OnlineCrc = 0;
    uint16_t OnlineAcc = 0;
};

}  // namespace kelvor::link

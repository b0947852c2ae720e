#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <QObject>
#include <QSerialPort>

#include "link/SerialPort.h"

namespace kelvor::platform {

// The programmer's serial component over QSerialPort: 1,000,000 baud, 8 data bits, no parity,
// 2 stop bits, no flow control, DTR and RTS held inactive, 4,096-byte read buffer.
// Received bytes reach OnReceive in chunks of at most 2,048 bytes; a read, write or resource
// error on the open port closes it at once and raises OnHangup (queued, once per open).
// The port is opened exclusively: a second open of a port that is held fails.
class QtSerialPort : public QObject, public link::SerialPort {
    Q_OBJECT
  public:
    static constexpr qint32 kBaudRate = 1000000;
    static constexpr qint64 kReadBufferSize = 4096;
    static constexpr size_t kMaxChunk = 2048;

    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    [[nodiscard]] bool Open(const std::string& name, std::string* error) override;
    [[nodiscard]] bool IsOpen() const override;
    void Close() override;
    bool Write(const uint8_t* bytes, size_t count) override;
    [[nodiscard]] bool NeedsSettling() const override { return !pseudoTerminal_; }

    // The window binds these to the receive and hang-up entries of its channel.
    std::function<void(const uint8_t* bytes, size_t count)> OnReceive;
    std::function<void()> OnHangup;

    // The settings the port is opened with, for inspection.
    [[nodiscard]] const QSerialPort& Port() const { return port_; }

  private:
    void ReadAvailable();
    void ErrorOccurred(QSerialPort::SerialPortError error);

    QSerialPort port_;
    std::array<uint8_t, kMaxChunk> chunk_{};
    uint32_t openCount_ = 0;  // tells a hang-up of an earlier open from the current one
    bool configuring_ = false;
    bool pseudoTerminal_ = false;  // the open port is a pseudo-terminal
};

}  // namespace kelvor::platform

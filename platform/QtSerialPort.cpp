#include "platform/QtSerialPort.h"

#include <QMetaObject>

#ifndef _WIN32
#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PortLock.h"
#endif

namespace kelvor::platform {

#ifndef _WIN32
namespace {

// Qt keeps a lock file of its own for each port (LCK.. and the device's path with '_' for
// '/'). A run killed while it writes one leaves it empty, and Qt takes an empty one for held
// for half a minute. Two runs are kept apart by the lock on the device itself, which the
// kernel lets go with its holder, so an empty file of this user's is cleared instead.
bool ClearEmptyQtLockFile(const std::string& name) {
    std::string location = name.find('/') == std::string::npos ? "/dev/" + name : name;
    std::replace(location.begin(), location.end(), '/', '_');
    bool cleared = false;
    for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                               "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        const std::string path = std::string(folder) + "/LCK.." + location;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
            st.st_uid == ::getuid() && ::unlink(path.c_str()) == 0) {
            cleared = true;
        }
    }
    return cleared;
}

}  // namespace
#endif

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent), port_(this) {
    port_.setBaudRate(kBaudRate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::TwoStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kReadBufferSize);
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialPort::ReadAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::ErrorOccurred);
}

QtSerialPort::~QtSerialPort() {
    // No hang-up for a port that goes away with its owner.
    OnHangup = nullptr;
    Close();
}

bool QtSerialPort::Open(const std::string& name, std::string* error) {
    configuring_ = true;
    // An open port keeps its name; opening it again fails with Qt's own message.
    if (!port_.isOpen()) port_.setPortName(QString::fromStdString(name));
    bool opened = !port_.isOpen() && port_.open(QIODevice::ReadWrite);
    std::string refusal;
#ifndef _WIN32
    const std::string device = name.find('/') == std::string::npos ? "/dev/" + name : name;
    if (!opened && !port_.isOpen() && port_.error() == QSerialPort::PermissionError &&
        !PortLockHeld(device) && ClearEmptyQtLockFile(name)) {
        port_.clearError();
        opened = port_.open(QIODevice::ReadWrite);
    }
    if (opened) {
        // Whatever name led here, the device itself must be one to send to, and free.
        const int fd = static_cast<int>(port_.handle());
        const char* fault = OpenedPortFault(fd);
        pseudoTerminal_ = IsPseudoTerminal(fd);
        refusal = fault != nullptr ? fault : LockOpenedPort(fd) ? "" : kPortHeldReason;
        if (!refusal.empty()) {
            port_.close();
            opened = false;
        }
    } else if (!port_.isOpen() && port_.error() == QSerialPort::PermissionError &&
               PortLockHeld(device)) {
        // Held by another run under this very name: the same words as under another name.
        refusal = kPortHeldReason;
    }
#endif
    if (opened) {
        // Pseudo-terminals have no modem lines; such a refusal is no reason to fail.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
        port_.clear();
        port_.clearError();
        ++openCount_;
    }
    configuring_ = false;
    if (!opened) {
        if (error != nullptr) {
            *error = !refusal.empty() ? refusal
                     : port_.isOpen() ? QSerialPort::tr("Device is already open").toStdString()
                                      : port_.errorString().toStdString();
        }
        port_.clearError();
        return false;
    }
    return true;
}

bool QtSerialPort::IsOpen() const {
    return port_.isOpen();
}

void QtSerialPort::Close() {
    if (!port_.isOpen()) return;
    port_.close();
    ++openCount_;
}

bool QtSerialPort::Write(const uint8_t* bytes, size_t count) {
    if (count == 0 || bytes == nullptr || !port_.isOpen()) return false;
    const auto size = static_cast<qint64>(count);
    return port_.write(reinterpret_cast<const char*>(bytes), size) == size;
}

void QtSerialPort::ReadAvailable() {
    const uint32_t openedAs = openCount_;
    while (port_.isOpen() && openCount_ == openedAs) {
        const qint64 got =
            port_.read(reinterpret_cast<char*>(chunk_.data()), static_cast<qint64>(chunk_.size()));
        if (got <= 0) return;
        // The handler may close or reopen the port; the loop then stops.
        if (OnReceive) OnReceive(chunk_.data(), static_cast<size_t>(got));
    }
}

void QtSerialPort::ErrorOccurred(QSerialPort::SerialPortError error) {
    if (configuring_) return;
    if (error != QSerialPort::ReadError && error != QSerialPort::WriteError &&
        error != QSerialPort::ResourceError) {
        return;
    }
    if (!port_.isOpen()) return;
    // A vanished far end reports its error over and over until the port is closed.
    Close();
    const uint32_t closedAs = openCount_;
    QMetaObject::invokeMethod(
        this,
        [this, closedAs] {
            // A port reopened in the meantime is a new connection: this hang-up is stale.
            if (openCount_ != closedAs || port_.isOpen()) return;
            if (OnHangup) OnHangup();
        },
        Qt::QueuedConnection);
}

}  // namespace kelvor::platform

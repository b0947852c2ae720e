#include "platform/PortWatcher.h"

#include <QDir>
#include <QSerialPortInfo>

#include <utility>

#ifndef _WIN32
#include "platform/RuntimeDir.h"
#endif

namespace kelvor::platform {

namespace {

// The runtime folder as the port list trusts it; empty when there is none to trust.
QString TrustedFolder() {
#ifdef _WIN32
    return {};
#else
    std::string ignored;
    return QString::fromStdString(RuntimeDir(false, &ignored));
#endif
}

}  // namespace

PortWatcher::PortWatcher(QObject* parent, int intervalMs, QString ttyClassFolder)
    : QObject(parent), ttyClassFolder_(std::move(ttyClassFolder)) {
    seen_ = Snapshot();
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &PortWatcher::Look);
    timer_.start();
}

QStringList PortWatcher::Snapshot() const {
    // Listing the terminal devices' folder costs a fraction of a millisecond; enumerating the
    // ports through the device database costs 15 ms each second.
    QStringList names;
    const QDir ttys(ttyClassFolder_);
    if (!ttyClassFolder_.isEmpty() && ttys.exists()) {
        names = ttys.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    } else {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            names << info.systemLocation();
        }
    }
    const QString folder = TrustedFolder();
    if (!folder.isEmpty()) {
        names << QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }
    return names;
}

void PortWatcher::Look() {
    QStringList now = Snapshot();
    if (now == seen_) return;
    seen_ = std::move(now);
    emit PortsChanged();
}

}  // namespace kelvor::platform

#include "platform/PortWatcher.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>

#include <utility>

#ifndef _WIN32
#include <sys/stat.h>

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

// The folder's entries, each with the identity of the entry itself (not of what a link leads
// to): a link removed and made again is a new file, though its name and target are the same.
QStringList EntriesOf(const QString& folder) {
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
#ifndef _WIN32
    for (QString& entry : entries) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + entry);
        if (::lstat(path.constData(), &st) != 0) continue;
        entry += QStringLiteral("\t%1.%2.%3")
                     .arg(st.st_ino)
                     .arg(st.st_ctim.tv_sec)
                     .arg(st.st_ctim.tv_nsec);
    }
#endif
    return entries;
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
        names = EntriesOf(ttyClassFolder_);
    } else {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            names << info.systemLocation();
        }
    }
    const QString folder = TrustedFolder();
    if (!folder.isEmpty()) names << EntriesOf(folder);
    return names;
}

void PortWatcher::Look() {
    QStringList now = Snapshot();
    if (now == seen_ && !tellNext_) return;
    tellNext_ = false;
    seen_ = std::move(now);
    emit PortsChanged();
}

}  // namespace kelvor::platform

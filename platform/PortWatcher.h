#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace kelvor::platform {

// Tells when the set of serial ports or of simulated programmers may have changed: the
// system's serial ports and the trusted runtime folder's links are looked at once a second
// (a folder watch would be one more descriptor in every turn of the event loop, a cost paid
// with every reply). An entry is told by its name and its file's identity, so that a
// programmer unplugged and plugged back between two looks still counts as a change. Nothing
// is opened or probed here.
class PortWatcher : public QObject {
    Q_OBJECT

  public:
    // ttyClassFolder: the system's folder of terminal devices, in which a serial port that
    // comes or goes adds or removes an entry; without it the ports are enumerated.
    explicit PortWatcher(QObject* parent = nullptr, int intervalMs = 1000,
                         QString ttyClassFolder = QStringLiteral("/sys/class/tty"));

    // What is seen now: the system's terminal devices and the runtime folder's entries, each
    // as its name and, where the system tells it, the identity of the entry itself.
    [[nodiscard]] QStringList Snapshot() const;

    // The next look tells a change even when it sees none: a port that hung up may have come
    // back before the list took it off.
    void LookAgain() { tellNext_ = true; }

  signals:
    void PortsChanged();

  private:
    void Look();

    QString ttyClassFolder_;
    QTimer timer_;
    QStringList seen_;
    bool tellNext_ = false;
};

}  // namespace kelvor::platform

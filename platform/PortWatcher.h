#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kelvor::platform {

// Tells when the set of serial ports or of simulated programmers may have changed: the
// system's serial ports are looked at once a second, and the trusted runtime folder is
// watched for links coming and going. Nothing is opened or probed here.
class PortWatcher : public QObject {
    Q_OBJECT

  public:
    explicit PortWatcher(QObject* parent = nullptr, int intervalMs = 1000);

    // The names seen now: the system's serial ports and the runtime folder's entries.
    [[nodiscard]] static QStringList Snapshot();

  signals:
    void PortsChanged();

  private:
    void Look();

    QTimer timer_;
    QFileSystemWatcher folder_;
    QStringList seen_;
};

}  // namespace kelvor::platform

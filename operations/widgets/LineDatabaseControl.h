#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QTimer;

namespace kelvor::production {
class LineStation;
class ProductionRecorder;
}  // namespace kelvor::production

namespace kelvor::ops {

// The window's line database: the File menu's entry and its dialog, the station behind the
// production recorder, and the state in the status bar (connected, records waiting).
// Its owner deletes it before the recorder it plugs into.
class LineDatabaseControl : public QObject {
    Q_OBJECT
  public:
    LineDatabaseControl(QMainWindow& window, QMenu* fileMenu, QAction* insertBefore,
                        production::ProductionRecorder& recorder);
    ~LineDatabaseControl() override;

    QAction* LineDatabase1 = nullptr;
    QLabel* State = nullptr;

    void OpenDialog();
    // The settings as saved now (after the dialog's OK): a new station behind the recorder.
    void UseSettings();
    // Connects again when down and shows how the station stands.
    void Refresh();

  private:
    void Show();

    QMainWindow& window_;
    production::ProductionRecorder& recorder_;
    std::unique_ptr<production::LineStation> station_;
    QString folder_;  // the log the station sends from
    QTimer* timer_ = nullptr;
};

}  // namespace kelvor::ops

#include "operations/widgets/LineDatabaseControl.h"

#include <string>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

#include "editions/LineDbTexts.h"
#include "linedb/StationSettings.h"
#include "operations/widgets/LineDatabaseDialog.h"
#include "production/LineStation.h"
#include "production/ProductionRecorder.h"

namespace kelvor::ops {

namespace {

// How often a station whose server was lost tries again and counts what waits.
constexpr int kRefreshMs = 5000;

}  // namespace

LineDatabaseControl::LineDatabaseControl(QMainWindow& window, QMenu* fileMenu,
                                         QAction* insertBefore,
                                         production::ProductionRecorder& recorder)
    : QObject(&window), window_(window), recorder_(recorder) {
    const auto& t = editions::lineDbTexts();
    LineDatabase1 = new QAction(QString::fromUtf8(t.MenuLineDatabase), fileMenu);
    LineDatabase1->setObjectName(QStringLiteral("LineDatabase1"));
    fileMenu->insertAction(insertBefore, LineDatabase1);
    connect(LineDatabase1, &QAction::triggered, this, &LineDatabaseControl::OpenDialog);
    State = new QLabel(&window);
    State->setObjectName(QStringLiteral("LineDatabaseState"));
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &LineDatabaseControl::Refresh);
    UseSettings();
}

// The window deletes it before the job controls that own the recorder.
LineDatabaseControl::~LineDatabaseControl() {
    recorder_.Line = nullptr;
}

void LineDatabaseControl::UseSettings() {
    recorder_.Line = nullptr;
    station_.reset();
    const linedb::StationSettings settings = linedb::LoadStationSettings();
    // The records name the station as the line database knows it.
    recorder_.SetStation(linedb::StationName(settings).toStdString());
    if (settings.Uri.isEmpty()) {
        // Without a database the window is as it was: no status bar, no timer.
        timer_->stop();
        State->hide();
        return;
    }
    folder_ = recorder_.Log().Folder();
    station_ = production::LineStation::Local(settings, folder_);
    recorder_.Line = station_.get();
    station_->Changed = [this] { Show(); };
    if (State->parentWidget() != window_.statusBar())
        window_.statusBar()->addPermanentWidget(State);
    State->show();
    station_->ConnectSoon();
    timer_->start();
    Refresh();
}

void LineDatabaseControl::Refresh() {
    if (!station_) return;
    // The log moved to another folder: its records are sent from there.
    if (recorder_.Log().Folder() != folder_) {
        UseSettings();
        return;
    }
    // Sends what waits, connecting again first when the server was lost; the state is shown
    // when that step is done.
    station_->FlushSoon();
    Show();
}

void LineDatabaseControl::Show() {
    if (!station_) return;
    const auto& t = editions::lineDbTexts();
    const uint64_t waiting = station_->Waiting();
    QString text;
    if (!station_->Connected()) {
        text = QString::fromUtf8(t.StateDown).arg(waiting);
    } else if (waiting > 0) {
        text = QString::fromUtf8(t.StateWaiting).arg(waiting);
    } else {
        text = QString::fromUtf8(t.StateConnected);
    }
    State->setText(text);
    State->setToolTip(QString::fromStdString(station_->Problem()));
}

void LineDatabaseControl::OpenDialog() {
    LineDatabaseDialog dialog(linedb::LoadStationSettings(), &window_);
    if (dialog.exec() == QDialog::Accepted) UseSettings();
}

}  // namespace kelvor::ops

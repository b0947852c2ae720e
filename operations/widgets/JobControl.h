#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include "job/JobRecord.h"

class QAction;
class QMenu;

namespace kelvor::production {
class ProductionRecorder;
}

namespace kelvor::ops {

class TSilabProgrammer;

// The main window's jobs: the File menu's job entries and recent list, "Save Log...", files
// dropped on the window, the title with the job's name, the last job at start and the watch
// over the loaded object file.
class JobControl : public QObject {
    Q_OBJECT
  public:
    // Adds the job entries to fileMenu before insertBefore, and "Save Log..." to logMenu;
    // plugs the production records into the window's logic.
    JobControl(TSilabProgrammer& window, QMenu* fileMenu, QAction* insertBefore, QMenu* logMenu);
    ~JobControl() override;

    // Opens a job as the operator would by hand; false when it was refused (the reason is
    // shown) or declined. The current job is untouched when the file is bad.
    bool OpenJob(const QString& path);
    // Writes the job as the window shows it now; false when refused or failed (shown).
    bool SaveJob(const QString& path);
    bool SaveLog(const QString& path);
    // Opens the job the window had when it was last closed, saying so in the log.
    void RestoreLastJob();
    // Opens a job (.kjob) or loads an object file, as when the file is dropped on the window.
    void OpenDropped(const QString& path);

    // To be called after each Load: starts watching the file that was read.
    void ObjectFileLoaded();
    // Before Download, Program and Auto: false when the image is older than its file and the
    // operator would not use it.
    [[nodiscard]] bool ConfirmFreshImage();

    [[nodiscard]] const QString& JobPath() const { return jobPath_; }
    [[nodiscard]] QStringList RecentJobs() const;

    // The production log's folder (kept in the settings).
    [[nodiscard]] QString LogFolder() const;
    void SetLogFolder(const QString& folder);
    [[nodiscard]] production::ProductionRecorder& Recorder() { return *recorder_; }

    // The yes/no question box and the folder dialog; tests replace them.
    std::function<bool(const QString&)> Ask;
    std::function<QString(const QString& current)> ChooseFolder;

    QAction* OpenJob1 = nullptr;
    QAction* SaveJob1 = nullptr;
    QAction* SaveJobAs1 = nullptr;
    QMenu* RecentJobs1 = nullptr;
    QAction* SaveLog1 = nullptr;
    QAction* LogFolder1 = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenJobClicked();
    void SaveJobClicked();
    void SaveJobAsClicked();
    void SaveLogClicked();
    void LogFolderClicked();
    void ShowCountedToday();
    void UseJob(const QString& path, const job::JobRecord& record);
    void SetJobPath(const QString& path);
    void RebuildRecentMenu();
    void Log(const QString& line);
    void FileChanged(const QString& path);

    TSilabProgrammer& window_;
    QString caption_;
    QString jobPath_;
    std::unique_ptr<production::ProductionRecorder> recorder_;
    QFileSystemWatcher watcher_;
    QString watched_;
    bool stale_ = false;
};

}  // namespace kelvor::ops

#include "operations/widgets/JobControl.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QUrl>

#include "editions/JobFileTexts.h"
#include "job/JobOptions.h"
#include "linedb/StationSettings.h"
#include "operations/AppContext.h"
#include "operations/JobApply.h"
#include "operations/OperationTimer.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/JobFile.h"
#include "production/ProductionRecorder.h"
#include "production/SerialSource.h"
#include "production/SyncedSave.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::ops {

namespace {

constexpr int kRecentJobs = 5;
const char* const kRecentKey = "jobs/recent";
const char* const kLastKey = "jobs/last";
const char* const kLogFolderKey = "log/folder";
const char* const kJobSuffix = "kjob";

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

const editions::JobFileTexts& Texts() {
    return editions::jobFileTexts();
}

class AskingQuestion : public ChangedFileQuestion {
  public:
    explicit AskingQuestion(const std::function<bool(const QString&)>& ask) : ask_(ask) {}
    bool UseChangedFile(const std::string& text) override {
        return ask_ && ask_(QString::fromStdString(text));
    }

  private:
    const std::function<bool(const QString&)>& ask_;
};

std::optional<job::ObjectFileStamp> StampOf(const std::string& path) {
    job::ObjectFileStamp stamp;
    if (path.empty() || !production::StampObjectFile(QString::fromStdString(path), &stamp)) {
        return std::nullopt;
    }
    return stamp;
}

QString LocalFileOf(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

JobControl::JobControl(TSilabProgrammer& window, QMenu* fileMenu, QAction* insertBefore,
                       QMenu* logMenu)
    : QObject(&window), window_(window), caption_(window.windowTitle()) {
    const auto& t = Texts();
    Ask = [this](const QString& text) {
        return QMessageBox::question(&window_, window_.windowTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    auto add = [&](const char* name, const char* caption, void (JobControl::*slot)()) {
        auto* a = new QAction(Q(caption), fileMenu);
        a->setObjectName(QString::fromLatin1(name));
        fileMenu->insertAction(insertBefore, a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    OpenJob1 = add("OpenJob1", t.MenuOpenJob, &JobControl::OpenJobClicked);
    SaveJob1 = add("SaveJob1", t.MenuSaveJob, &JobControl::SaveJobClicked);
    SaveJobAs1 = add("SaveJobAs1", t.MenuSaveJobAs, &JobControl::SaveJobAsClicked);
    RecentJobs1 = new QMenu(Q(t.MenuRecentJobs), fileMenu);
    RecentJobs1->setObjectName(QStringLiteral("RecentJobs1"));
    fileMenu->insertMenu(insertBefore, RecentJobs1);
    LogFolder1 = add("LogFolder1", t.MenuLogFolder, &JobControl::LogFolderClicked);
    fileMenu->insertSeparator(insertBefore);
    RebuildRecentMenu();

    SaveLog1 = logMenu->addAction(Q(t.MenuSaveLog));
    SaveLog1->setObjectName(QStringLiteral("SaveLog1"));
    connect(SaveLog1, &QAction::triggered, this, &JobControl::SaveLogClicked);

    ChooseFolder = [this](const QString& current) {
        return QFileDialog::getExistingDirectory(&window_, Q(Texts().MenuLogFolder), current);
    };
    AppContext& ctx = window_.Context();
    recorder_ = std::make_unique<production::ProductionRecorder>(ctx, LogFolder());
    recorder_->NextSerialChanged = [this](uint32_t next) {
        AppContext& c = window_.Context();
        if (c.Options == nullptr) return;
        c.Options->SetSerialText(job::SerialEditText(next, c.Options->ReadOptions().ChkBoxSNDP));
    };
    recorder_->Problem = [this](const std::string& line) {
        if (window_.Context().Boxes) window_.Context().Boxes->Error(line);
    };
    recorder_->Note = [this](const std::string& line) { Log(QString::fromStdString(line)); };
    // The station the line knows this computer by, in every record.
    recorder_->SetStation(linedb::StationName(linedb::LoadStationSettings()).toStdString());
    ctx.Observer = recorder_.get();

    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &JobControl::FileChanged);
}

// The window's logic is gone by the time its children are deleted: nothing to unplug.
JobControl::~JobControl() = default;

QString JobControl::LogFolder() const {
    const QString folder = QSettings().value(QLatin1String(kLogFolderKey)).toString();
    return folder.isEmpty() ? production::DefaultLogFolder() : folder;
}

void JobControl::SetLogFolder(const QString& folder) {
    QSettings().setValue(QLatin1String(kLogFolderKey), folder);
    recorder_->SetLogFolder(folder);
    ShowCountedToday();
}

bool JobControl::OpenJob(const QString& path) {
    AppContext& ctx = window_.Context();
    job::JobRecord record;
    production::JobFileProblem problem;
    if (!production::ReadJobFile(path, &record, &problem)) {
        if (ctx.Boxes) ctx.Boxes->Error(production::DescribeProblem(path.toStdString(), problem));
        return false;
    }
    AskingQuestion question(Ask);
    const JobApplyResult result = ApplyJob(ctx, record, StampOf(record.Object.Path), question);
    if (result != JobApplyResult::Applied) return false;
    // The edit goes on from the job's next number, never from the one first typed.
    if (record.Options.CheckBoxSN) {
        ctx.Options->SetSerialText(
            job::SerialEditText(record.Serial.NextSerial, record.Options.ChkBoxSNDP));
    }
    UseJob(path, record);
    ObjectFileLoaded();
    Log(Q(Texts().JobOpened).arg(QFileInfo(path).fileName()));
    return true;
}

bool JobControl::SaveJob(const QString& path) {
    AppContext& ctx = window_.Context();
    if (!ctx.Job.ChipSelected || !ctx.Job.ImageLoaded) {
        if (ctx.Boxes) ctx.Boxes->Information(Texts().JobNeedsChipAndFile);
        return false;
    }
    job::SerialState serial = recorder_->Serial();
    if (recorder_->JobPath().isEmpty()) serial = {};
    const job::OptionState options = ctx.Options ? ctx.Options->ReadOptions() : job::OptionState{};
    uint32_t typed = 0;
    if (options.CheckBoxSN && job::ParseInteger32(options.SNEdit, &typed))
        serial.NextSerial = typed;
    const job::JobRecord record = CaptureJob(ctx, StampOf(ctx.Job.ImagePath), serial);
    // Saved again, a job keeps its series; saved as another job, it starts one of its own.
    const bool sameJob = !jobPath_.isEmpty() && QFileInfo(path).absoluteFilePath() == jobPath_;
    std::string reason;
    if (!production::SaveJobWithSeries(path, record, sameJob, &reason)) {
        if (ctx.Boxes) ctx.Boxes->Error(reason);
        return false;
    }
    job::JobRecord saved;
    production::JobFileProblem problem;
    if (!production::ReadJobFile(path, &saved, &problem)) saved = record;
    UseJob(path, saved);
    Log(Q(Texts().JobSaved).arg(QFileInfo(path).fileName()));
    return true;
}

bool JobControl::SaveLog(const QString& path) {
    std::string reason;
    const QByteArray text = window_.LogText().toUtf8() + '\n';
    if (!production::SaveSynced(path, text, &reason)) {
        if (window_.Context().Boxes) {
            window_.Context().Boxes->Error(
                Q(Texts().LogNotSaved).arg(path, QString::fromStdString(reason)).toStdString());
        }
        return false;
    }
    Log(Q(Texts().LogSaved).arg(QFileInfo(path).fileName()));
    return true;
}

void JobControl::RestoreLastJob() {
    const QString last = QSettings().value(QLatin1String(kLastKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isFile() && OpenJob(last)) {
        Log(Q(Texts().LastJobOpened).arg(QFileInfo(last).fileName()));
        return;
    }
    ShowCountedToday();
}

void JobControl::UseJob(const QString& path, const job::JobRecord& record) {
    SetJobPath(path);
    recorder_->UseJob(jobPath_, record);
    ShowCountedToday();
}

void JobControl::ShowCountedToday() {
    SetProgrammedCount(window_.Context(), recorder_->CountedToday());
}

void JobControl::LogFolderClicked() {
    if (!ChooseFolder) return;
    const QString folder = ChooseFolder(LogFolder());
    if (folder.isEmpty()) return;
    SetLogFolder(folder);
    Log(Q(Texts().LogFolderChosen).arg(QDir::toNativeSeparators(folder)));
}

void JobControl::ObjectFileLoaded() {
    if (!watched_.isEmpty()) watcher_.removePath(watched_);
    watched_.clear();
    stale_ = false;
    const AppContext& ctx = window_.Context();
    if (!ctx.Job.ImageLoaded || ctx.Job.ImagePath.empty()) return;
    watched_ = QString::fromStdString(ctx.Job.ImagePath);
    watcher_.addPath(watched_);
}

bool JobControl::ConfirmFreshImage() {
    if (!stale_) return true;
    if (Ask && Ask(Q(Texts().StaleImageQuestion))) return true;
    Log(Q(Texts().StaleImageRefused));
    return false;
}

QStringList JobControl::RecentJobs() const {
    return QSettings().value(QLatin1String(kRecentKey)).toStringList();
}

bool JobControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!LocalFileOf(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = LocalFileOf(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                OpenDropped(path);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void JobControl::OpenJobClicked() {
    std::string path;
    AppContext& ctx = window_.Context();
    if (ctx.Boxes == nullptr || !ctx.Boxes->OpenFileName(Texts().JobFilter, 1, &path)) return;
    (void)OpenJob(QString::fromStdString(path));
}

void JobControl::SaveJobClicked() {
    if (jobPath_.isEmpty()) {
        SaveJobAsClicked();
        return;
    }
    (void)SaveJob(jobPath_);
}

void JobControl::SaveJobAsClicked() {
    std::string chosen;
    AppContext& ctx = window_.Context();
    if (ctx.Boxes == nullptr || !ctx.Boxes->SaveFileName(Texts().JobFilter, 1, &chosen)) return;
    QString path = QString::fromStdString(chosen);
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + QLatin1String(kJobSuffix);
    (void)SaveJob(path);
}

void JobControl::SaveLogClicked() {
    std::string path;
    AppContext& ctx = window_.Context();
    if (ctx.Boxes == nullptr || !ctx.Boxes->SaveFileName(Texts().LogFilter, 1, &path)) return;
    (void)SaveLog(QString::fromStdString(path));
}

void JobControl::OpenDropped(const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String(kJobSuffix), Qt::CaseInsensitive) == 0) {
        (void)OpenJob(path);
        return;
    }
    LoadObjectFileFrom(window_.Context(), path.toStdString());
    ObjectFileLoaded();
}

void JobControl::SetJobPath(const QString& path) {
    jobPath_ = QFileInfo(path).absoluteFilePath();
    window_.setWindowTitle(Q(Texts().TitleWithJob).arg(caption_, QFileInfo(path).fileName()));
    QSettings settings;
    settings.setValue(QLatin1String(kLastKey), jobPath_);
    QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
    recent.removeAll(jobPath_);
    recent.prepend(jobPath_);
    while (recent.size() > kRecentJobs) recent.removeLast();
    settings.setValue(QLatin1String(kRecentKey), recent);
    RebuildRecentMenu();
}

void JobControl::RebuildRecentMenu() {
    RecentJobs1->clear();
    const QStringList recent = RecentJobs();
    for (const QString& path : recent) {
        QAction* a = RecentJobs1->addAction(QFileInfo(path).fileName());
        a->setToolTip(path);
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { (void)OpenJob(path); });
    }
    RecentJobs1->setEnabled(!recent.isEmpty());
}

void JobControl::Log(const QString& line) {
    if (window_.Context().Log) window_.Context().Log->AppendLine(line.toStdString());
}

void JobControl::FileChanged(const QString& path) {
    if (path != watched_) return;
    // Editors replace a file by renaming a new one over it: watch the new one too.
    if (QFileInfo::exists(path) && !watcher_.files().contains(path)) watcher_.addPath(path);
    if (stale_) return;
    stale_ = true;
    Log(Q(Texts().ObjectFileChangedOnDisk).arg(QFileInfo(path).fileName()));
}

}  // namespace kelvor::ops

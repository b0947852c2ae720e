// The window's job controls: Save Job As and Open Job through the File menu, the recent
// list and the last job at start, a bad job file refused without touching the window, Save
// Log, files dropped on the window, and a stale image asked about before it is used.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/AppContext.h"
#include "operations/JobApply.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/ProductionLog.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

// Builds a 64-byte Intel HEX file of four data records and the end record. Another seed changes
// the bytes but not the length, so two such files differ in content and not in size.
std::string HexText(unsigned seed) {
    std::string text;
    char line[64];
    for (unsigned at = 0; at < 64; at += 16) {
        // The checksum covers the byte count, the address and the data; the high address byte and
        // the record type are zero here and add nothing. For seed 1 the first record sums to 16 +
        // 136 = 0x98, so it ends in 68.
        unsigned sum = 16 + (at & 0xFF);
        std::string data;
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned b = (seed + at + i) & 0xFF;
            std::snprintf(line, sizeof line, "%02X", b);
            data += line;
            sum += b;
        }
        // The buffer is shared with the data loop, so the record's head is written only after the
        // data has been collected.
        std::snprintf(line, sizeof line, ":10%04X00", at);
        text += line + data;
        // The outer mask turns 0x100 into 00 when the sum's low byte is zero.
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\r\n";
}

class JobControlTest : public ::testing::Test {
  protected:
    // The path must be set before the first window opens its settings, since QSettings applies it
    // to objects made afterwards. The windows of one test share this store, which is how a second
    // window finds the first one's last job and log folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Keep the settings of the recent list inside the test's own folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
        QSettings().clear();
        object = dir.filePath("image.hex");
        std::ofstream(object.toStdString(), std::ios::binary) << HexText(1);
    }

    // A window whose dialogs and questions are answered by the test. The window is declared after
    // the fakes, so it is destroyed first and its pointer to boxes stays good to the end.
    struct Window {
        testing::SimProcess noSim;
        testing::FakeDialogs boxes;
        TSilabProgrammer w;
        std::vector<QString> asked;
        bool answer = false;
        Window() {
            w.Context().Boxes = &boxes;
            // Captures this, so a Window must stay where it was built.
            w.Jobs->Ask = [this](const QString& text) {
                asked.push_back(text);
                return answer;
            };
            w.show();
            QCoreApplication::processEvents();
        }
        std::string Log() const { return w.LogText().toStdString(); }
    };

    // Sets up a window by hand: chip, file, one option.
    void SetUpByHand(Window& win) {
        job::JobRecord chip;
        chip.Chip = "C8051F340-GQ";
        chip.Options = win.w.Context().Options->ReadOptions();
        chip.Object.Path = object.toStdString();
        struct Yes : ChangedFileQuestion {
            bool UseChangedFile(const std::string&) override { return true; }
        } yes;
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_EQ(ApplyJob(win.w.Context(), chip, std::nullopt, yes), JobApplyResult::Applied);
        // Typed after the job was applied, so 420 exists only in the edit field until a job is
        // saved.
        win.w.GroupBoxCfg->SpinEditPow->setText("420");
    }

    QTemporaryDir dir;
    QString object;
};

TEST_F(JobControlTest, SaveAsThenOpenInAFreshWindow) {
    // Given without an extension; Save As appends .kjob.
    const QString jobPath = dir.filePath("line");
    {
        Window a;
        SetUpByHand(a);
        a.boxes.savePath = jobPath.toStdString();
        a.w.Jobs->SaveJobAs1->trigger();
        EXPECT_TRUE(QFile::exists(jobPath + ".kjob"));
        EXPECT_TRUE(a.w.windowTitle().endsWith(QStringLiteral("line.kjob")));
        EXPECT_EQ(a.w.Jobs->RecentJobs().value(0), jobPath + ".kjob");
    }
    Window b;
    b.boxes.openPaths.push_back((jobPath + ".kjob").toStdString());
    b.w.Jobs->OpenJob1->trigger();
    EXPECT_EQ(b.w.GroupBox1->MCUNameEdit->text(), QStringLiteral("C8051F340-GQ"));
    EXPECT_EQ(b.w.GroupBoxCfg->SpinEditPow->text(), QStringLiteral("420"));
    EXPECT_TRUE(b.w.Context().Job.ImageLoaded);
    EXPECT_NE(b.Log().find("> Job line.kjob opened."), std::string::npos);
    ASSERT_EQ(b.w.Jobs->RecentJobs1->actions().size(), 1);
    EXPECT_EQ(b.w.Jobs->RecentJobs1->actions()[0]->text(), QStringLiteral("line.kjob"));
}

TEST_F(JobControlTest, TheLastJobIsOpenedAgainAtStartAndSaysSo) {
    const QString jobPath = dir.filePath("last.kjob");
    {
        Window a;
        SetUpByHand(a);
        // Saving is enough to make a job the last one; it need not have been opened.
        ASSERT_TRUE(a.w.Jobs->SaveJob(jobPath));
    }
    Window b;
    b.w.Jobs->RestoreLastJob();
    EXPECT_NE(b.Log().find("> Last job last.kjob opened again."), std::string::npos) << b.Log();
    EXPECT_TRUE(b.w.windowTitle().endsWith(QStringLiteral("last.kjob")));
    EXPECT_EQ(b.w.GroupBoxCfg->SpinEditPow->text(), QStringLiteral("420"));
}

TEST_F(JobControlTest, SavingNeedsAChipAndAFile) {
    Window a;
    // A path is ready, so the file's absence below is due to the missing chip and image, not to a
    // cancelled dialog.
    a.boxes.savePath = dir.filePath("empty.kjob").toStdString();
    a.w.Jobs->SaveJobAs1->trigger();
    EXPECT_EQ(a.boxes.infos.size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.kjob")));
}

TEST_F(JobControlTest, ABadJobFileChangesNothing) {
    const QString bad = dir.filePath("bad.kjob");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Valid JSON with a chip but no objectFile, the field the error must name.
        f.write(R"({"format":"kelvor840gpx-job","version":1,"chip":"C8051F340-GQ"})");
    }
    Window a;
    SetUpByHand(a);
    // Differs from the 420 of the set-up, so options reset or reloaded by the refused job would
    // show.
    a.w.GroupBoxCfg->SpinEditPow->setText("777");
    const QString title = a.w.windowTitle();
    EXPECT_FALSE(a.w.Jobs->OpenJob(bad));
    ASSERT_EQ(a.boxes.errors.size(), 1u);
    EXPECT_NE(a.boxes.errors[0].find("objectFile"), std::string::npos) << a.boxes.errors[0];
    EXPECT_EQ(a.w.GroupBoxCfg->SpinEditPow->text(), QStringLiteral("777"));
    EXPECT_EQ(a.w.windowTitle(), title);
    // The set-up applied a record and no job file, so the list was empty before, and a refused
    // file must not enter it.
    EXPECT_TRUE(a.w.Jobs->RecentJobs().isEmpty());
}

TEST_F(JobControlTest, SaveLogWritesTheInformationLog) {
    Window a;
    a.w.AppendLine("> first line");
    a.w.AppendLine("> second line");
    const QString path = dir.filePath("log.txt");
    a.boxes.savePath = path.toStdString();
    a.w.Jobs->SaveLog1->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("> first line\n> second line")));
}

// Plays a drag as the window sees it: an enter event, which must be accepted for a drop to follow,
// then the drop. sendEvent() delivers at once, so the mime data on the stack outlives both.
void Drop(TSilabProgrammer& w, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
}

TEST_F(JobControlTest, DroppedFilesLoadAsTheyWouldThroughTheMenus) {
    const QString jobPath = dir.filePath("dropped.kjob");
    {
        Window a;
        SetUpByHand(a);
        ASSERT_TRUE(a.w.Jobs->SaveJob(jobPath));
    }
    Window b;
    Drop(b.w, jobPath);
    EXPECT_EQ(b.w.GroupBox1->MCUNameEdit->text(), QStringLiteral("C8051F340-GQ"));
    EXPECT_TRUE(b.w.Context().Job.ImageLoaded);

    const QString other = dir.filePath("other.hex");
    std::ofstream(other.toStdString(), std::ios::binary) << HexText(7);
    Drop(b.w, other);
    EXPECT_EQ(b.w.Context().Job.ImagePath, other.toStdString());
    EXPECT_TRUE(b.w.Context().Job.ImageLoaded);
}

TEST_F(JobControlTest, AStaleImageIsAskedAboutBeforeItIsUsed) {
    Window a;
    SetUpByHand(a);
    // The set-up loaded the file without going through the window's menu, so the test reports the
    // load itself before it asks about freshness.
    a.w.Jobs->ObjectFileLoaded();
    EXPECT_TRUE(a.w.Jobs->ConfirmFreshImage());
    // Same length, other bytes: the size cannot give the change away.
    std::ofstream(object.toStdString(), std::ios::binary | std::ios::trunc) << HexText(2);
    // The change is noticed while events run, so event handling and short sleeps alternate. The
    // loop gives up after 100 rounds, which take at least one second.
    for (int i = 0; i < 100 && a.Log().find("has changed on disk") == std::string::npos; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_NE(a.Log().find("> Object file image.hex has changed on disk"), std::string::npos);
    a.answer = false;
    a.w.SpdBtnDownLoad->click();
    EXPECT_EQ(a.asked.size(), 1u);
    EXPECT_NE(a.Log().find("> Not run: the loaded image is older"), std::string::npos);
    a.answer = true;
    // The image is still stale, so the question comes a second time; a yes lets the caller go on.
    EXPECT_TRUE(a.w.Jobs->ConfirmFreshImage());
    EXPECT_EQ(a.asked.size(), 2u);
    // Loading again makes it fresh.
    LoadObjectFileFrom(a.w.Context(), object.toStdString());
    a.w.Jobs->ObjectFileLoaded();
    EXPECT_TRUE(a.w.Jobs->ConfirmFreshImage());
    EXPECT_EQ(a.asked.size(), 2u);
}

TEST_F(JobControlTest, TheCounterShowsTodaysPartsOfTheJobFromTheLog) {
    const QString jobPath = dir.filePath("count.kjob");
    const QString logs = dir.filePath("logs");
    {
        Window a;
        a.w.Jobs->ChooseFolder = [&](const QString&) { return logs; };
        a.w.Jobs->LogFolder1->trigger();
        EXPECT_EQ(a.w.Jobs->LogFolder(), logs);
        SetUpByHand(a);
        ASSERT_TRUE(a.w.Jobs->SaveJob(jobPath));
        // Two parts of this job and one of another were made today.
        const production::ProductionLog log(logs);
        std::string reason;
        for (const char* job : {"count", "count", "other"}) {
            production::ProductionRecord r;
            r.Time = QDateTime::currentDateTime();
            // The absolute path is what the window's job path is compared with, so the entry is
            // written in the same form.
            r.JobFile = QFileInfo(dir.filePath(QString::fromLatin1(job) + ".kjob"))
                            .absoluteFilePath()
                            .toStdString();
            // Set on all three records, so the job path alone decides which two count.
            r.Counted = true;
            ASSERT_TRUE(log.Append(r, &reason)) << reason;
        }
    }
    Window b;
    EXPECT_EQ(b.w.Jobs->LogFolder(), logs);
    b.w.Jobs->RestoreLastJob();
    // The new window counts from the log on disk: two entries for count.kjob, while the third
    // belongs to another job.
    EXPECT_EQ(b.w.Context().ProgrammedCount, 2u);
    EXPECT_EQ(b.w.StatusPanels[5]->text().toStdString(), "Counter: 2");
}

// The window started with a file, as the file manager starts it: that job or object file is
// opened instead of the last job; without one the last job is.
TEST_F(JobControlTest, AFileGivenAtStartIsOpenedInsteadOfTheLastJob) {
    const QString last = dir.filePath("last.kjob");
    const QString given = dir.filePath("given.kjob");
    {
        Window a;
        SetUpByHand(a);
        ASSERT_TRUE(a.w.Jobs->SaveJob(given));
        ASSERT_TRUE(a.w.Jobs->SaveJob(last));  // the last one the window had
    }
    struct Case {
        const char* name;
        QStringList files;
        QString jobPath;      // the job the window has after the start
        bool imageFromGiven;  // the object file given was loaded
    };
    // The case without a file comes first, while last.kjob is still the last job; the next one
    // opens another job.
    const Case cases[] = {
        {"nothing given", {}, last, false},
        {"a job given", {given}, given, false},
        {"an object file given", {object}, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        OpenAtStart(w.w, c.files);
        EXPECT_EQ(w.w.Jobs->JobPath(),
                  c.jobPath.isEmpty() ? QString() : QFileInfo(c.jobPath).absoluteFilePath());
        // Reads as an implication: the image must be loaded if an object file was given; for the
        // other cases nothing is checked here.
        EXPECT_TRUE(w.w.Context().Job.ImageLoaded || !c.imageFromGiven);
        if (c.imageFromGiven) {
            EXPECT_EQ(w.w.Context().Job.ImagePath, object.toStdString());
            // The settings still hold a last job, so its absence from the log shows that it was
            // passed over.
            EXPECT_EQ(w.Log().find("Last job"), std::string::npos) << w.Log();
        }
    }
    // A file that is not there is refused in a box; the window goes on.
    Window missing;
    OpenAtStart(missing.w, {dir.filePath("gone.kjob")});
    EXPECT_FALSE(missing.boxes.errors.empty());
    // The empty path also shows that a failed open does not fall back to the last job.
    EXPECT_TRUE(missing.w.Jobs->JobPath().isEmpty());
}

}  // namespace
}  // namespace kelvor::ops

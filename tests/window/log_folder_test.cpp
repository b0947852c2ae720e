// The production log's folder: the window's folder dialog keeps a folder typed into its name
// field and confirmed with Enter (absolute or relative to the folder shown), Cancel chooses
// nothing, and a chosen folder is named in the log.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

// Acts on the folder dialog once it is open; closes it if the action left it open. Every wait
// is bounded: the look for the dialog ends after ten seconds, and so does the dialog.
void WhenTheDialogOpens(const std::function<void(QFileDialog&)>& act) {
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr && clock->elapsed() < 10000) return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (dialog == nullptr) return;
        QTimer::singleShot(10000, dialog, [dialog] { dialog->reject(); });
        // As an operator would: once the dialog has listed its folder (its name field then
        // completes what is typed).
        QTest::qWait(300);
        act(*dialog);
        QTimer::singleShot(200, dialog, [dialog] {
            if (dialog->isVisible()) dialog->reject();  // the action did not end it
        });
    });
    poll->start(10);
}

void TypeAndEnter(QFileDialog& dialog, const QString& text) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(LogFolder, TheDialogKeepsTheTypedFolder) {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ASSERT_TRUE(QDir(base.path()).mkpath(QStringLiteral("logs/line 2")));
    const QString logs = QDir(base.path()).absoluteFilePath(QStringLiteral("logs"));
    struct Case {
        const char* name;
        QString typed;
        QString chosen;
    };
    const Case cases[] = {
        {"relative", QStringLiteral("logs"), logs},
        {"relative, two deep", QStringLiteral("logs/line 2"), logs + QStringLiteral("/line 2")},
        {"absolute", logs, logs},
        {"with a trailing slash", QStringLiteral("logs/"), logs},
    };
    // Each case twice: the second dialog finds the folder's listing made.
    for (const Case& c : {cases[0], cases[0], cases[1], cases[2], cases[3]}) {
        SCOPED_TRACE(c.name);
        WhenTheDialogOpens([&](QFileDialog& d) { TypeAndEnter(d, c.typed); });
        EXPECT_EQ(w.Jobs->ChooseFolder(base.path()), c.chosen);
    }
    WhenTheDialogOpens([](QFileDialog& d) { d.reject(); });
    EXPECT_TRUE(w.Jobs->ChooseFolder(base.path()).isEmpty());
}

TEST(LogFolder, AChosenFolderIsNamedInTheLog) {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString logs = base.filePath(QStringLiteral("logs"));
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    const QString before = w.Jobs->LogFolder();
    w.Jobs->ChooseFolder = [&](const QString&) { return QString(); };
    w.Jobs->LogFolder1->trigger();
    EXPECT_FALSE(w.LogText().contains(QStringLiteral("Production log folder")));
    EXPECT_EQ(w.Jobs->LogFolder(), before);
    w.Jobs->ChooseFolder = [&](const QString&) { return logs; };
    w.Jobs->LogFolder1->trigger();
    EXPECT_TRUE(
        w.LogText()
            .split(QLatin1Char('\n'))
            .contains(QStringLiteral("> Production log folder: ") + QDir::toNativeSeparators(logs)))
        << w.LogText().toStdString();
    w.Jobs->SetLogFolder(before);
}

}  // namespace
}  // namespace kelvor::ops

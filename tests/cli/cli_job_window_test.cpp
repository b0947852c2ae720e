// One job file for the window and the command line: a job the command line saved opens in
// the real window (offscreen) with its chip, image and options, and a job the window saved
// drives the command line's run.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "cli/cli_support.h"
#include "job/JobOptions.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/AppContext.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/JobFile.h"
#include "support/Fakes.h"

namespace kelvor::testing::cli {
namespace {

struct Window {
    SimProcess noSim;  // a runtime folder of its own: no programmer to find
    FakeDialogs boxes;
    ops::TSilabProgrammer w;
    Window() {
        w.Context().Boxes = &boxes;
        w.show();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] std::string Log() const { return w.LogText().toStdString(); }
};

TEST(CliJobWindow, AJobSavedByTheCommandLineOpensInTheWindow) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("line.kjob")).toStdString();
    const CliRun saved = RunCli({"--chip", kChip, "--file", Sample(), "--voltage", "5",
                                 "--lock-byte", "0x5A", "--sn-start", "0x1234", "--sn-online",
                                 "--quantity", "100", "--power-on-ms", "200", "save-job", path});
    ASSERT_EQ(saved.Exit, 0) << saved.Err;
    production::JobFile job;
    production::JobFileProblem problem;
    ASSERT_TRUE(production::ReadJobFile(QString::fromStdString(path), &job, &problem));

    Window win;
    ASSERT_TRUE(win.w.Jobs->OpenJob(QString::fromStdString(path))) << win.Log();
    const ops::AppContext& ctx = win.w.Context();
    EXPECT_EQ(win.w.GroupBox1->MCUNameEdit->text().toStdString(), kChip);
    EXPECT_TRUE(ctx.Job.ImageLoaded);
    EXPECT_EQ(ctx.Job.ImageCrc, job.Object.Crc);
    EXPECT_EQ(ctx.Job.ImageAcc, job.Object.Acc);
    // The controls show the job's options, the serial edit at the job's next number.
    job::OptionState expected = job.Options;
    expected.SNEdit = job::SerialEditText(job.Serial.NextSerial, expected.ChkBoxSNDP);
    EXPECT_EQ(ctx.Options->ReadOptions(), expected);
    EXPECT_EQ(win.w.GroupBoxCfg->SpinEditPow->text(), QStringLiteral("200"));
    EXPECT_EQ(win.w.GroupBoxCfg->SNEdit->text(), QStringLiteral("0x00001234"));
    EXPECT_EQ(ctx.Options->ReadOptions().RdLock[1], "1");  // 0x5A: bits 1, 3, 4, 6
    EXPECT_EQ(ctx.Options->ReadOptions().RdLock[0], "0");
    EXPECT_NE(win.Log().find("> Job line.kjob opened."), std::string::npos) << win.Log();
    EXPECT_TRUE(win.boxes.errors.empty());
}

TEST(CliJobWindow, AJobSavedByTheWindowDrivesTheCommandLine) {
    QTemporaryDir dir;
    const std::string first = dir.filePath(QStringLiteral("first.kjob")).toStdString();
    ASSERT_EQ(RunCli({"--chip", kChip, "--file", Sample(), "save-job", first}).Exit, 0);
    const QString second = dir.filePath(QStringLiteral("second.kjob"));
    {
        Window win;
        ASSERT_TRUE(win.w.Jobs->OpenJob(QString::fromStdString(first)));
        // The operator changes options by hand and saves the job again.
        win.w.GroupBoxCfg->SpinEditPow->setText(QStringLiteral("420"));
        win.w.GroupBoxCfg->CheckBoxSN->setChecked(true);
        win.w.GroupBoxCfg->SNEdit->setText(QStringLiteral("0x00000777"));
        ASSERT_TRUE(win.w.Jobs->SaveJob(second)) << win.Log();
    }
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("CLIJW1"));
    const CliRun run = RunCli({"--port", sim.Port(), "--job", second.toStdString(), "download"});
    ASSERT_EQ(run.Exit, 0) << run.Out << run.Err;
    sim::SettingsRecord s;
    ASSERT_TRUE(LoggedSettings(sim.Log, &s));
    EXPECT_EQ(s.Common.PowerOnTime, 42);
    EXPECT_EQ(s.SNEnabled, 0x0F);
    EXPECT_EQ(s.SNValue, 0x777u);
}

}  // namespace
}  // namespace kelvor::testing::cli

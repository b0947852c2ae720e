// The main window offscreen: Timer1 rests while no tick has work and runs whenever a
// countdown is armed or a channel is busy; a hang-up with two programmers listed takes only
// the hung-up programmer's entry off the port list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>

#include "editions/OperationTexts.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::ops {
namespace {

const std::string kSamplePath = std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex";

using testing::WaitUntil;

int LogCount(const TSilabProgrammer& w, const char* line) {
    const QStringList lines = w.LogText().split(QLatin1Char('\n'));
    return static_cast<int>(lines.count(QString::fromUtf8(line)));
}

TEST(MainWindowTimer, RestsWhileIdleAndRunsForAnArmedCountdown) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.Timer1->isActive()) << "ticking with nothing to do";
    // Bytes on the idle channel arm its countdown; it still ends with its time-out line.
    const uint8_t noise[] = {1, 2, 3};
    w.Comm1ReceiveData(noise, sizeof noise);
    EXPECT_TRUE(w.Timer1->isActive());
    w.Context().Channel(1).TimeoutTicks = 3;
    const char* timeout = editions::operationTexts().TimeoutChannel1Idle;
    ASSERT_TRUE(WaitUntil([&] { return LogCount(w, timeout) == 1; }));
    EXPECT_FALSE(w.Timer1->isActive());
    QTest::qWait(50);
    EXPECT_EQ(LogCount(w, timeout), 1);
}

TEST(MainWindowTimer, RunsWhileACommandKeepsTheChannelBusy) {
    testing::SimProcess sim;
    ASSERT_TRUE(sim.Start("SIM1", {"--ignore-stdin"}));
    TSilabProgrammer w;
    testing::FakeDialogs boxes;
    w.Context().Boxes = &boxes;
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return w.Context().FoundDeviceCount > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !w.Timer1->isActive(); }));
    const job::ChipEntry* entry = job::FindChipEntry("C8051F340-GQ");
    ASSERT_NE(entry, nullptr);
    job::ChipEntryClick(w.Context(), static_cast<size_t>(entry - job::ChipEntries().data()));
    w.Context().Job.ChipVariantFlags = job::ChipVariantFlagsOf(w.Context().Job.FamilyCode);
    boxes.openPaths.push_back(kSamplePath);
    w.SpdBtnOpen->click();
    ASSERT_TRUE(w.Context().Job.ImageLoaded);

    w.SpdBtnBlankChk->click();
    ASSERT_TRUE(w.Context().Channel(1).Busy);
    EXPECT_TRUE(w.Timer1->isActive());
    ASSERT_TRUE(WaitUntil([&] { return !w.Context().Channel(1).Busy; }));
    EXPECT_TRUE(WaitUntil([&] { return !w.Timer1->isActive(); }));
    EXPECT_TRUE(boxes.errors.empty());
}

TEST(MainWindowPorts, HangupOfOneOfTwoListedProgrammersKeepsTheOther) {
    testing::SimProcess first;
    ASSERT_TRUE(first.Start("SIM1", {"--ignore-stdin"}));
    // A second simulator in the same runtime folder.
    QProcess second;
    second.start(QStringLiteral(KELVOR_SIM_PATH), {QStringLiteral("--name"), QStringLiteral("SIM2"),
                                                   QStringLiteral("--ignore-stdin")});
    const std::string secondPath = first.AnnounceFolder() + "/SIM2";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::is_symlink(secondPath); }));

    TSilabProgrammer w;
    w.show();
    // Find Device identifies both, in list order: SIM1 on channel 1, SIM2 on channel 2.
    ASSERT_TRUE(WaitUntil([&] { return w.Context().FoundDeviceCount == 2; }));
    ASSERT_EQ(w.ComboBoxCOM->count(), 2);
    ASSERT_EQ(w.Context().Channel(1).PortName, first.PortPath());
    ASSERT_EQ(w.Context().Channel(2).PortName, secondPath);

    second.terminate();
    ASSERT_TRUE(second.waitForFinished(5000));
    ASSERT_TRUE(WaitUntil([&] { return !w.Context().Channel(2).Connected; }));
    ASSERT_EQ(w.ComboBoxCOM->count(), 1);
    EXPECT_EQ(w.Entry(0), first.PortPath());
    EXPECT_TRUE(w.Context().Channel(1).Connected);
}

TEST(MainWindowPorts, RemovesAnEntryByItsNameAndKeepsTheText) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.AddEntry("SIM2");
    w.AddEntry("SIM1");
    w.SetText("SIM2");
    w.RemoveEntry("SIM9");
    ASSERT_EQ(w.EntryCount(), 2u);
    w.RemoveEntry("SIM2");
    ASSERT_EQ(w.EntryCount(), 1u);
    EXPECT_EQ(w.Entry(0), "SIM1");
    EXPECT_EQ(w.Text(), "SIM2");
}

}  // namespace
}  // namespace kelvor::ops

// The main window offscreen: start-up, the log's pop-up, key preview, and identification
// of a simulated programmer over a real pseudo-terminal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"
#include "support/WaitUntil.h"

namespace kelvor::ops {
namespace {

using testing::WaitUntil;

QStringList LogLines(const TSilabProgrammer& w) {
    return w.LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(MainWindow, StartsQuietWithoutProgrammer) {
    testing::SimProcess noSim;  // empty private runtime folder, no simulator started
    TSilabProgrammer w;
    w.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(LogLines(w).isEmpty());
    EXPECT_EQ(w.InfoPanel->text(), QStringLiteral("Device = ??????"));
    EXPECT_EQ(w.ComboBoxCOM->count(), 0);
    EXPECT_EQ(w.ComboBoxCOM->currentText(), QStringLiteral("Please Connect Device......."));
    EXPECT_EQ(w.Context().FoundDeviceCount, 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kelvor840GPX Programmer Wizard"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(716, 584));
    const char* panels[] = {"File Sum: ",   "Chip Sum: ",  "Has Burned: --",
                            "the Rest: --", "Max Num: --", "Counter : 0"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(w.StatusPanels[i]->text().toStdString(), panels[i]);
}

TEST(MainWindow, ClearInformationEmptiesTheLog) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    w.AppendLine("> one");
    w.AppendLine("> two");
    ASSERT_EQ(LogLines(w).size(), 2);
    w.ClearInformation1->trigger();
    EXPECT_TRUE(LogLines(w).isEmpty());
}

TEST(MainWindow, SpaceAndEnterRunAutoAndStillReachTheEdit) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    testing::FakeDialogs boxes;  // Auto refuses without a chip; its box must not block
    w.Context().Boxes = &boxes;
    w.show();
    int autoRuns = 0;
    QObject::connect(w.AutoSpdBtn, &QToolButton::clicked, [&] { ++autoRuns; });
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.VerEdit->show();
    w.VerEdit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.VerEdit);
    w.VerEdit->clear();
    QTest::keyClick(w.VerEdit, Qt::Key_Space);
    QTest::keyClick(w.VerEdit, Qt::Key_Return);
    QTest::keyClick(w.VerEdit, Qt::Key_A);
    EXPECT_EQ(autoRuns, 2);
    EXPECT_EQ(boxes.infos.size(), 2u);
    EXPECT_EQ(w.VerEdit->text(), QStringLiteral(" a"));  // the space reached the edit too

    w.AutoSpdBtn->setEnabled(false);
    QTest::keyClick(w.VerEdit, Qt::Key_Space);
    EXPECT_EQ(autoRuns, 2);
}

TEST(MainWindow, StartUpIdentifiesTheSimulatedProgrammer) {
    testing::SimProcess sim;
    ASSERT_TRUE(sim.Start("SIM1", {"--identity", "Kelvor840GPX V4.1 test"}));
    TSilabProgrammer w;
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return w.Context().FoundDeviceCount > 0; }));
    const QStringList lines = LogLines(w);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("> Find Device............"));
    EXPECT_EQ(lines[1], QStringLiteral("> Found Device 1: Kelvor840GPX V4.1 test!"));
    EXPECT_EQ(w.InfoPanel->text(), QStringLiteral("Kelvor840GPX V4.1 test"));
    EXPECT_TRUE(w.Context().ProgrammerV4);
    EXPECT_EQ(w.ComboBoxCOM->count(), 1);
    // The list shows the simulated programmer's link name; the full path is what is opened.
    EXPECT_EQ(w.ComboBoxCOM->currentText(), QStringLiteral("SIM1"));
    EXPECT_EQ(w.ComboBoxCOM->itemText(0), QStringLiteral("SIM1"));
    EXPECT_EQ(w.ComboBoxCOM->itemData(0).toString().toStdString(), sim.PortPath());
    EXPECT_EQ(w.ComboBoxCOM->itemData(0, Qt::ToolTipRole).toString().toStdString(), sim.PortPath());
    EXPECT_EQ(w.ComboBoxCOM->toolTip().toStdString(), sim.PortPath());
    EXPECT_EQ(w.Context().SelectedPortName, sim.PortPath());
    EXPECT_EQ(w.Context().Channel(1).PortName, sim.PortPath());
}

TEST(MainWindow, LosingTheProgrammerEmptiesThePortList) {
    testing::SimProcess sim;
    ASSERT_TRUE(sim.Start("SIM1"));
    TSilabProgrammer w;
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return w.Context().FoundDeviceCount > 0; }));
    sim.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !w.Context().Channel(1).Connected; }));
    EXPECT_EQ(w.ComboBoxCOM->count(), 0);
    EXPECT_EQ(w.ComboBoxCOM->currentText(), QStringLiteral("Please Connect Device......"));
}

}  // namespace
}  // namespace kelvor::ops

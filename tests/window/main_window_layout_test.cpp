// The main window's toolbar and menus: captions, hints, places and shortcuts.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

struct ButtonCase {
    const char* name;
    int left, width;
    const char* caption;
    const char* hint;
};

TEST(MainWindowLayout, ToolbarButtonsInOrder) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    const ButtonCase cases[] = {
        {"SpdBtnExit", 3, 70, "E&xit", "Exit Application"},
        {"SpdBtnOpen", 72, 70, "&Load", "Load Object File"},
        {"SpdBtnSave", 142, 70, "Save", "Save as Binary File"},
        {"SpdBtnDownLoad", 216, 97, "&Download", "Download all data to programmer"},
        {"AutoSpdBtn", 320, 89, "&Auto", "Auto Programming"},
        {"SpdBtnBlankChk", 420, 70, "&Blank", "Chip Blank Check"},
        {"SpdBtnErase", 492, 70, "&Erase", "Erase Chip Flash"},
        {"SpdBtnProg", 564, 70, "&Prog", "Programming Chip"},
        {"SpdBtnVerify", 637, 76, "&Veridy", "Verify chip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = w.findChild<QToolButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), QRect(c.left, 2, c.width, 32));
        EXPECT_EQ(b->text().toStdString(), c.caption);
        EXPECT_EQ(b->toolTip().toStdString(), c.hint);
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

struct EntryCase {
    const char* name;
    const char* caption;
    const char* shortcut;
};

TEST(MainWindowLayout, MenuEntriesAndShortcuts) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    const EntryCase cases[] = {
        {"LoadFile1", "&Load File", "Ctrl+L"},
        {"SaveFile1", "&Save File", "Ctrl+S"},
        {"Exit1", "E&xit", "Ctrl+X"},
        {"Download1", "&Download", "Ctrl+D"},
        {"BlankCheck1", "&Blank Check", "Ctrl+B"},
        {"EraseChip1", "&Erase Chip", "Ctrl+E"},
        {"Programming1", "&Programming", "Ctrl+P"},
        {"VeriufyProg1", "&Verification", "Ctrl+V"},
        {"AutoProgram1", "&Auto Program", "Ctrl+A"},
        {"ReadChipMemory1", "Read Chip Memory", "Ctrl+R"},
        {"About1", "About", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* a = w.findChild<QAction*>(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), c.caption);
        EXPECT_EQ(a->shortcut().toString().toStdString(), c.shortcut);
    }
    const auto menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Commands"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("&Help"));
    // "&Commands": Download, separator, four operations, separator, Auto, separator, Read.
    const auto entries = w.MenuCommands->actions();
    ASSERT_EQ(entries.size(), 10);
    for (int i : {1, 6, 8}) EXPECT_TRUE(entries[i]->isSeparator()) << i;
}

TEST(MainWindowLayout, FixedSizeAndPlaces) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    EXPECT_EQ(w.centralWidget()->size(), QSize(716, 584));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // not resizable
    EXPECT_EQ(w.ViewPageCtrl->geometry(), QRect(0, 38, 713, 515));
    EXPECT_EQ(w.EditFile->geometry(), QRect(244, 39, 469, 19));
    EXPECT_TRUE(w.EditFile->isReadOnly());
    EXPECT_EQ(w.InfoMemo->geometry(), QRect(366, 32, 339, 313));
    const int gaugeTops[4] = {370, 399, 428, 458};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(w.Gauges[i]->geometry().top(), gaugeTops[i]);
    EXPECT_EQ(w.ViewPageCtrl->tabText(0), QStringLiteral("Chip Setting"));
    EXPECT_EQ(w.ViewPageCtrl->tabText(1), QStringLiteral("Main Flash"));
}

}  // namespace
}  // namespace kelvor::ops

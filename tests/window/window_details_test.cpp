// Details of the main window an operator sees: captions shown whole, the file-format label
// clear of the lock captions, the hex grid inside its page, the verify-difference box, the
// Auto keys only where Auto is offered, and the window's place and icon on the desktop.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "editions/WindowTexts.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/HexViewer.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"
#include "window/CaptionChecks.h"

namespace kelvor::ops {
namespace {

// The zero timer is queued before the click because the click blocks in the chip form's own event
// loop, and the lambda runs inside that loop. It captures the locals by reference, so it relies on
// the form staying open until it has run. The result tells only whether the form has an entry with
// this caption, so callers assert it before they check anything family-specific.
bool PickChip(TSilabProgrammer& w, const char* caption) {
    bool found = false;
    QTimer::singleShot(0, [&] {
        QAction* entry = w.ChipSelectForm->EntryAction(QString::fromLatin1(caption));
        found = entry != nullptr;
        if (entry != nullptr) {
            entry->trigger();
        } else {
            // An unknown caption must still close the form, or the click below would never return
            // and the test would hang.
            w.ChipSelectForm->reject();
        }
    });
    w.GroupBox1->DevButton->click();
    return found;
}

// Widgets with different parents have positions in different coordinates; mapping both into the
// window makes their rectangles comparable. The window must be an ancestor of the widget, as mapTo
// requires.
QRect InWindow(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

TEST(WindowDetails, CaptionsShowTheirWholeTextInEveryFamily) {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    w.show();
    // Pending show and layout events are handled first, so that the captions are measured at their
    // final sizes.
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("at start");
        testing::ExpectCaptionsWhole(w);
    }
    // Each family shows its own lock captions.
    for (const char* chip : {"C8051F340-GQ", "Si4010xx", "SiM3U167-B-Gx"}) {
        SCOPED_TRACE(chip);
        // One window goes through all the families in turn, so each is measured after a switch and
        // not only in a fresh window.
        ASSERT_TRUE(PickChip(w, chip));
        testing::ExpectCaptionsWhole(w);
    }
}

TEST(WindowDetails, FileFormatLabelStaysClearOfTheLockCaptions) {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    w.show();
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The content is a well-formed Intel HEX end record; the extension is the odd part, and it
    // brings up the label under test.
    const QString odd = dir.filePath(QStringLiteral("image.abc"));
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(":00000001FF\n");
    file.close();
    boxes.openPaths.push_back(odd.toStdString());
    w.SpdBtnOpen->click();
    // The label's rectangle means something only while the message is up, so a different text ends
    // the test here.
    ASSERT_EQ(w.FileLabel->text(), QStringLiteral("Invalid file format!"));

    const QRect label = InWindow(*w.FileLabel, w);
    // Staying clear of a caption that is hidden would prove little.
    ASSERT_FALSE(w.GroupBox1->SecuLabel->isHidden());
    EXPECT_FALSE(label.intersects(InWindow(*w.GroupBox1->SecuLabel, w)));
    EXPECT_FALSE(label.intersects(InWindow(*w.GroupBox1->PanelLA, w)));
    EXPECT_FALSE(label.intersects(InWindow(*w.GroupBox1->ChkBoxLockSiM3x, w)));
    EXPECT_FALSE(label.intersects(InWindow(*w.GroupBox1->RdLkLabel, w)));
    EXPECT_FALSE(label.intersects(InWindow(*w.GroupBox1->EnSecuChkBox, w)));
    // Still at its place and painted above the pages, where the operator sees it.
    EXPECT_EQ(w.FileLabel->pos(), QPoint(0, 193));
    const QObjectList& top = w.centralWidget()->children();
    // Among siblings a later child is painted over an earlier one, so a higher index in the child
    // list means the label lies on top of the pages.
    EXPECT_GT(top.indexOf(w.FileLabel), top.indexOf(w.ViewPageCtrl));
    // With its background filled, the page underneath does not show through the text.
    EXPECT_TRUE(w.FileLabel->autoFillBackground());
}

TEST(WindowDetails, HexGridFillsItsPageWithTheScrollBarInside) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    // A tab page gets its final size once it is the current one, so the switch comes before the
    // events are processed and the page is measured.
    w.ViewPageCtrl->setCurrentWidget(w.TabSheetFlash);
    QCoreApplication::processEvents();
    const QRect page = w.TabSheetFlash->rect();
    EXPECT_EQ(w.HexViewer->geometry(), page);
    const QScrollBar* bar = w.HexViewer->verticalScrollBar();
    EXPECT_TRUE(page.contains(QRect(bar->mapTo(w.TabSheetFlash, QPoint(0, 0)), bar->size())));
}

struct BoxCase {
    QMessageBox::StandardButton press;
    seam::VerifyAnswer expected;
};

// VerifyDifference blocks until its box is answered, so a repeating timer works from inside the
// box's event loop: it notes what the box looks like, then presses the case's button. The notes
// are copied to locals and compared only after the call has returned.
TEST(WindowDetails, VerifyDifferenceIsAnErrorBoxWithYesAndAbort) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    const BoxCase cases[] = {{QMessageBox::Yes, seam::VerifyAnswer::Yes},
                             {QMessageBox::Abort, seam::VerifyAnswer::Abort}};
    for (const BoxCase& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton preset = QMessageBox::NoButton;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A tick may come before the box is up; the timer keeps running and the next tick
            // looks again.
            if (box == nullptr) return;
            // Stopped before the click, so that no later tick handles a box that is already
            // closing.
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            // The default button comes as a widget; this turns it back into its standard button
            // value for the comparison below.
            preset = box->standardButton(box->defaultButton());
            box->button(c.press)->click();
        });
        poll.start(10);
        const seam::VerifyAnswer answer =
            w.VerifyDifference("Buffer Address 0x00000010 = 0x12, Chip = 0x34");
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, QStringLiteral("Error"));
        EXPECT_EQ(text, QStringLiteral("Buffer Address 0x00000010 = 0x12, Chip = 0x34"));
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::Abort);
        EXPECT_EQ(preset, QMessageBox::Yes);
    }
}

TEST(WindowDetails, SpaceRunsAutoOnlyWhereTheFamilyOffersAuto) {
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    w.show();
    // Key focus belongs to the active window, so the window is made active before any key is sent.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    int autoRuns = 0;
    QObject::connect(w.AutoSpdBtn, &QToolButton::clicked, [&] { ++autoRuns; });
    struct Case {
        const char* chip;
        int runs;
    };
    // The Si4010 comes both before and after the C8051F340, so the keys must also stop working
    // when the operator switches back.
    const Case cases[] = {{"Si4010xx", 0}, {"C8051F340-GQ", 1}, {"Si4010xx", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        ASSERT_TRUE(PickChip(w, c.chip));
        EXPECT_TRUE(w.AutoSpdBtn->isEnabled());  // hidden for the Si4010, never disabled
        w.VerEdit->show();
        // The keys go to an edit and not to the Auto button, so a counted run comes from the
        // window acting on the key, not from a focused button's own handling of Space.
        w.VerEdit->setFocus();
        autoRuns = 0;
        QTest::keyClick(w.VerEdit, Qt::Key_Space);
        QTest::keyClick(w.VerEdit, Qt::Key_Return);
        // Space and Return each start one run where Auto is offered: 2 clicks for the C8051F340, 0
        // for the Si4010.
        EXPECT_EQ(autoRuns, 2 * c.runs);
    }
}

TEST(WindowDetails, StartsCentredWithTheProgrammersIcon) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w.show();
    QCoreApplication::processEvents();
    const QPoint offset = w.frameGeometry().center() - screen.center();
    // Centres are whole pixels, so an odd and an even size may differ by one; the sum of both
    // offsets may be 1 at most.
    EXPECT_LE(offset.manhattanLength(), 1) << offset.x() << "," << offset.y();

    EXPECT_FALSE(w.windowIcon().isNull());
    // An icon object can be non-null and still draw nothing, so a pixmap is rendered as well.
    EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull()) << "the SVG icon does not render";
    for (const char* icon : {":/icons/kelvor840gpx.svg", ":/icons/kelvor840gpx-fwup.svg"}) {
        EXPECT_FALSE(QIcon(QString::fromLatin1(icon)).pixmap(48, 48).isNull()) << icon;
    }
}

// The desktop matches a window to its entry by the desktop file name and the window class.
TEST(WindowDetails, DesktopEntriesNameTheirProgramsWindows) {
    struct Entry {
        const char* file;
        const char* program;
    };
    const Entry entries[] = {{"kelvor840gpx-en", "Kelvor840GPX_En"},
                             {"kelvor840gpx-zh", "Kelvor840GPX"},
                             {"kelvor840gpx-fwup", "Kelvor840GPX_FwUpV3"}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        const QString path = QStringLiteral(KELVOR_SOURCE_DIR "/resources/desktop/") +
                             QString::fromLatin1(e.file) + QStringLiteral(".desktop");
        // QSettings reads a missing file as an empty one without complaint, so its existence is
        // checked first.
        ASSERT_TRUE(QFile::exists(path));
        // A desktop entry has groups and key=value lines, which the INI reader understands.
        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        // The programmer's entries pass the file the file manager opens (%f).
        EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString().section(QLatin1Char(' '), 0, 0),
                  QString::fromLatin1(e.program));
        EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")).toString(),
                  QString::fromLatin1(e.program));
    }
    EXPECT_STREQ(editions::windowTexts().DesktopFileName, "kelvor840gpx-en");
}

TEST(WindowDetails, PortListDropDownIsWideEnoughForItsEntries) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    QCoreApplication::processEvents();
    const std::string simulated = "/run/user/1000/kelvor840gpx/SIM-line-3";
    w.AddEntry("/dev/ttyUSB0");
    w.AddEntry(simulated);
    w.SetText(simulated);
    // The list is given its drop-down width when it opens, so it is measured while open.
    w.ComboBoxCOM->showPopup();
    QCoreApplication::processEvents();
    const QAbstractItemView* list = w.ComboBoxCOM->view();
    const int needed =
        QFontMetrics(list->font()).horizontalAdvance(QString::fromStdString(simulated));
    // The viewport leaves out the frame and any scroll bar, so this is the width the text really
    // has.
    EXPECT_GE(list->viewport()->width(), needed);
    w.ComboBoxCOM->hidePopup();
    // The field is only 129 pixels wide, so the tool tip carries the whole path.
    EXPECT_EQ(w.ComboBoxCOM->toolTip().toStdString(), simulated);
    EXPECT_EQ(w.ComboBoxCOM->geometry(), QRect(80, 20, 129, 21));  // the field keeps its place
}

}  // namespace
}  // namespace kelvor::ops

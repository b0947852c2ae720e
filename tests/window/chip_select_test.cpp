/*
 * Checks the chip choice from menu to job. The catalog's flat list must come out as the nested Qt
 * menu; triggering an entry must then send the signal, fill the job in the context, update the
 * fake view and close the window. Each test gets a new view, context and form, wired in that
 * order, and reads its results from the context and from what the view recorded. The last test
 * covers where window and menu open and which clicks bring the menu back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/catalog_fakes.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/AppContext.h"

namespace kelvor::job {
namespace {

using testing::catalog::FakeChipView;

// One line per menu item, indented by depth: "-" for a separator, "+caption" for a submenu.
void Flatten(const QMenu* menu, int depth, std::vector<std::string>* out) {
    for (QAction* action : menu->actions()) {
        const std::string indent(static_cast<size_t>(depth) * 2, ' ');
        if (action->isSeparator()) {
            out->push_back(indent + "-");
        } else if (action->menu() != nullptr) {
            out->push_back(indent + "+" + action->text().toStdString());
            // The submenu's items follow its own line, two blanks deeper, which gives the same
            // order as a flat list with depths.
            Flatten(action->menu(), depth + 1, out);
        } else {
            out->push_back(indent + action->text().toStdString());
        }
    }
}

class ChipSelectFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = std::make_unique<ops::AppContext>();
        ctx->Chip = &view;
        InitJobSetup(*ctx);
        form = std::make_unique<TChipSelectForm>(*ctx);
    }
    void TearDown() override {
        // gtest calls this even after a failed SetUp, when form may still be null. A menu left
        // open by a test must not stay up over the next one.
        if (form) form->PopupMenuSilab()->hide();
    }

    // Destroyed in reverse: the form goes before the context it was built on, and the context
    // before the view it points to.
    FakeChipView view;
    std::unique_ptr<ops::AppContext> ctx;
    std::unique_ptr<TChipSelectForm> form;
};

TEST_F(ChipSelectFormTest, CaptionAndLabel) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Chip Select"));
    auto* label = form->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Click to Select Chip"));
    ASSERT_NE(form->findChild<QMenu*>(QStringLiteral("PopupMenuSilab")), nullptr);
    EXPECT_EQ(form->findChild<QMenu*>(QStringLiteral("PopupMenuSilab")), form->PopupMenuSilab());
}

// The Qt menu holds exactly the catalog's menu, nesting, order and separators included.
TEST_F(ChipSelectFormTest, MenuIsBuiltFromTheCatalog) {
    // Written in the form Flatten() gives, so that one comparison catches missing, extra,
    // misplaced and wrongly nested items.
    std::vector<std::string> expected;
    for (const ChipMenuItem& item : ChipMenuItems()) {
        const std::string indent(item.Depth * 2u, ' ');
        switch (item.Kind) {
            case ChipMenuItemKind::Separator:
                expected.push_back(indent + "-");
                break;
            case ChipMenuItemKind::Group:
                expected.push_back(indent + "+" + std::string(CaptionOf(item)));
                break;
            case ChipMenuItemKind::Entry:
                expected.push_back(indent + std::string(CaptionOf(item)));
                break;
        }
    }
    std::vector<std::string> actual;
    Flatten(form->PopupMenuSilab(), 0, &actual);
    EXPECT_EQ(actual, expected);

    // The top level as the operator sees it.
    std::vector<std::string> top;
    for (QAction* action : form->PopupMenuSilab()->actions()) {
        top.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    // Spelled out by hand: the comparison above takes its expectation from the catalog and would
    // follow a wrong change there, this one would not.
    const std::vector<std::string> expectedTop = {
        "Si4010xx",        "Si10xx RF MCUs",  "-",           "SiM3C1xxx Chips",
        "SiM3L1xxx Chips", "SiM3U1xxx Chips", "-",           "C8051F0xxxx",
        "C8051F1xxxx",     "C8051F3xxxx",     "C8051F4xxxx", "C8051F5xxxx",
        "C8051F8xxxx",     "C8051F9xxxx",     "-",           "CPTxxx Series",
    };
    EXPECT_EQ(top, expectedTop);
}

TEST_F(ChipSelectFormTest, TriggeringAnEntryReportsItAndSetsTheJob) {
    struct Case {
        const char* caption;
        int family;
        int flashKB;
        int reserved;
        const char* label;
        // The last flash address follows from flashKB: 64 * 1024 - 1 = 0xFFFF. Reserved pages do
        // not lower it, as the first case shows with 4 of them.
        uint32_t flashEnd;
    };
    // The CPT case has 1 KB in the job but 512 Bytes on the label, so the label cannot be worked
    // out from the size. Si1024xx has family 0 as its real code, so ChipSelected, not a nonzero
    // family, tells that a chip was chosen.
    const Case cases[] = {
        {"C8051F340-GQ", 71, 64, 4, "64 KB.", 0xFFFF},
        {"SiM3L134-C-Gx", 249, 32, 0, "32 KB.", 0x7FFF},
        {"SiM3U167-B-Gx", 250, 256, 0, "256 KB.", 0x3FFFF},
        {"CPT212B-A01-GM", 224, 1, 0, "512 Bytes", 0x3FF},
        {"Si4010xx", 240, 8, 0, "8 KB.", 0x1FFF},
        {"Si1024xx", 0, 128, 0, "128 KB.", 0x1FFFF},
        {"C8051F413-GM", 80, 16, 0, "16 KB.", 0x3FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QAction* action = form->EntryAction(QString::fromUtf8(c.caption));
        ASSERT_NE(action, nullptr);
        QSignalSpy chosen(form.get(), &TChipSelectForm::chipChosen);
        const size_t setupsBefore = view.setups.size();

        // Shown first, or the check that choosing closes the window would prove nothing.
        form->show();
        ASSERT_TRUE(form->isVisible());
        // The event loop is not turned after this, so signal, job, view and closing must all be
        // done when trigger() returns.
        action->trigger();

        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).toString(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(ctx->Job.FamilyCode, c.family);
        EXPECT_EQ(ctx->Job.FlashSizeKB, c.flashKB);
        EXPECT_EQ(ctx->Job.ReservedPages, c.reserved);
        EXPECT_EQ(ctx->Job.ChipCode, 0);
        EXPECT_EQ(ctx->Job.FlashEnd, c.flashEnd);
        EXPECT_TRUE(ctx->Job.ChipSelected);
        EXPECT_EQ(ctx->Job.ChipName, c.caption);
        EXPECT_EQ(view.editText, c.caption);
        EXPECT_EQ(view.flashLabel, c.label);
        ASSERT_EQ(view.setups.size(), setupsBefore + 1);
        EXPECT_EQ(view.setups.back(), FamilySetupFor(static_cast<uint8_t>(c.family)));
    }
}

// Choosing the entry already shown reports it and rewrites the fields, but runs no set-up.
TEST_F(ChipSelectFormTest, TriggeringTheShownEntryAgain) {
    QAction* action = form->EntryAction(QStringLiteral("Si4010xx"));
    ASSERT_NE(action, nullptr);
    QSignalSpy chosen(form.get(), &TChipSelectForm::chipChosen);
    action->trigger();
    // Values the entry does not have, so that the second choice is seen to write them back to 8
    // and 0.
    ctx->Job.FlashSizeKB = 10;
    ctx->Job.ReservedPages = 2;
    action->trigger();
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(ctx->Job.FlashSizeKB, 8);
    EXPECT_EQ(ctx->Job.ReservedPages, 0);
    EXPECT_EQ(view.setups.size(), 1u);
    // The second choice does not write the flash label again either.
    EXPECT_EQ(view.flashLabelWrites, 1);
}

// Shown, the window stands beside the menu point and the menu opens there; a left click on
// the window or its label opens a dismissed menu again, a right click does not.
TEST_F(ChipSelectFormTest, ShowAndClickOpenTheMenu) {
    QMenu* menu = form->PopupMenuSilab();
    form->SetMenuPosition(120, 80);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The window stands 5 to the right of the menu point and 10 below it, the menu exactly on it.
    EXPECT_EQ(form->pos(), QPoint(125, 90));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(120, 80));

    auto* label = form->findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    struct Click {
        QWidget* target;
        Qt::MouseButton button;
        bool opens;
    };
    const Click clicks[] = {
        {label, Qt::LeftButton, true},
        {form.get(), Qt::LeftButton, true},
        {label, Qt::RightButton, false},
        {form.get(), Qt::RightButton, false},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(std::string(click.target == label ? "label" : "window") +
                     (click.button == Qt::LeftButton ? " left" : " right"));
        // Hidden before each click, so that a visible menu afterwards was opened by that click.
        menu->hide();
        ASSERT_FALSE(menu->isVisible());
        // A press names its button among those held, a release no longer does. sendEvent()
        // delivers at once and does not take the events over, so they can live on the stack.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          click.target->mapToGlobal(QPointF(5, 5)), click.button, click.button,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                            click.target->mapToGlobal(QPointF(5, 5)), click.button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(click.target, &press);
        QApplication::sendEvent(click.target, &release);
        EXPECT_EQ(menu->isVisible(), click.opens);
    }
    menu->hide();
    form->reject();
    // Closing without a choice leaves the job alone.
    EXPECT_FALSE(ctx->Job.ChipSelected);
    EXPECT_EQ(ctx->Job.FlashSizeKB, 16);
}

}  // namespace
}  // namespace kelvor::job

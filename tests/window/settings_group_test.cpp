/*
 * Exercises the chip and programming option groups as real Qt controls, with no main window around
 * them. The fixture puts both groups on one host widget, wraps them in a view and binds the view's
 * handlers to an application context. Tests then work the controls by mouse, keyboard or direct
 * calls, and read the outcome from the controls, from the view's option state or from the job
 * settings the context collects. Much of the behaviour hangs on the difference between an
 * operator's click, which runs a handler, and a value set by the program, which does not. Tests
 * that type or move the focus must call Activate first, and must tick the box that enables a field
 * before typing into it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "job/ChipView.h"
#include "job/JobOptions.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/OptionViewWidgets.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "operations/AppContext.h"
#include "support/Fakes.h"

namespace kelvor::job {
namespace {

// Holds both groups, the view over them and the context the handlers work on, built afresh for
// each test, so no ticked box or typed text carries over from one test to the next.
class SettingsGroupTest : public ::testing::Test {
  protected:
    // Both groups are created with the host as their parent, so Qt deletes them with it and
    // nothing here frees them. The context gets its view and its dialogs before the handlers are
    // bound to it.
    SettingsGroupTest()
        : chip(new ChipSettingGroup(&host)),
          program(new ProgramSettingGroup(&host)),
          view(*chip, *program),
          ctx(std::make_unique<ops::AppContext>()) {
        // High enough for both groups: the lower one starts at 184 and is 241 high, so it ends at
        // 425.
        host.resize(361, 430);
        ctx->Options = &view;
        ctx->Boxes = &boxes;
        view.BindHandlers(*ctx);
    }
    // Shows the page and makes it the active window, so the focus can move between fields.
    void Activate() {
        // A widget gets the keyboard focus only inside a shown, active window. Without both calls
        // setFocus would not deliver the focus events that the clamping tests depend on.
        host.show();
        QApplication::setActiveWindow(&host);
    }
    template <typename W = QWidget>
    W* Find(const char* name) {
        // The search covers both groups, since they are children of the host. It matches name and
        // type together, so a control of another class also comes back as null.
        auto* w = host.findChild<W*>(QString::fromLatin1(name));
        // An ASSERT can't be used in a function that returns a value, so a miss is recorded here
        // and null is returned. Callers have to check before they use the pointer, or the test
        // crashes instead of failing.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Cells() const {  // b7 .. b0
        QString shown;
        // The array is indexed by bit number, so counting down gives the text in reading order:
        // with only bit 0 cleared the result is "11111110".
        for (int bit = 7; bit >= 0; --bit) shown += chip->RdLock[bit]->text();
        return shown;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // context goes before the view and dialogs it points to, and the view goes before the host
    // that deletes the groups.
    QWidget host;
    ChipSettingGroup* chip;
    ProgramSettingGroup* program;
    OptionViewWidgets view;
    testing::FakeDialogs boxes;
    std::unique_ptr<ops::AppContext> ctx;
};

// ---- Defaults ---------------------------------------------------------------------------

TEST_F(SettingsGroupTest, FreshGroupsReadAsTheDefaultOptionState) {
    // Compares a whole state read from untouched controls with a default-constructed one, so a
    // default changed on one side only shows up here.
    EXPECT_TRUE(view.ReadOptions() == OptionState{});
}

TEST_F(SettingsGroupTest, DefaultsOfEveryControl) {
    struct ControlCase {
        const char* name;
        const char* text;  // nullptr: not checked
        int checked;       // -1: no check box
        bool enabled;
        bool hidden;
    };
    // The serial number fields and the quantity and stable time edits start disabled because the
    // boxes that enable them start unticked. Controls used only by some chip families start
    // hidden.
    const ControlCase cases[] = {
        {"SNEdit", "0x00000000", -1, false, false},
        {"GainEdit", "0x01", -1, false, false},
        {"AddrEdit", "0x0000FFF0", -1, false, false},
        {"CheckBoxSN", "Enable S/N Function", 0, true, false},
        {"ChkBoxPCSN", "Enable On-Line S/N", 0, false, false},
        {"ChkBoxSnOrd", "Big Endian Mode", 0, true, false},
        {"ChkBoxSNDP", "Show Decimal Value", 0, true, false},
        {"SpinEditNum", "0", -1, false, false},
        {"CheckBoxCtrl", "Enable Quantity Control", 0, true, false},
        {"SpinEditPow", "100", -1, true, false},
        {"ChkBoxAuto", "Auto-Chip Detection", 0, true, false},
        {"SpinEditIn", "500", -1, false, false},
        {"SpinEditOut", "500", -1, false, false},
        {"CheckBox1", "Shut Power Out after Programmed", 1, true, false},
        {"CheckBoxPIO", "Use PIO2/PIO3 to Check", 0, true, true},
        {"LabelSNC", "Initial S/N : ", -1, true, false},
        {"LabelSnGain", "S/N Gain:", -1, true, false},
        {"LabelSNAddr", "S/N Address:", -1, true, false},
        {"LabelMaxNum", "Quantity Limited: ", -1, true, false},
        {"Label1", "Power On Time(ms):", -1, true, false},
        {"LabelTimIn", "In Stable Time(ms)： ", -1, true, false},
        {"LabelTimOut", "Off Stable Time(ms)：  ", -1, true, false},
        {"MCUNameEdit", "Please Select Chip Type...", -1, true, false},
        {"Label5", "Select Chip Type:", -1, true, false},
        {"Label8", "Flash Size: ", -1, true, false},
        {"lbFlashSize", nullptr, -1, true, true},
        {"EnSecuChkBox", "Write Security Lock Byte After Verify!", 1, true, false},
        {"ChkBoxLockSiM3x", "Lock Chip to prevent Read/Write", 0, true, true},
        {"SecuLabel", "Security Lock Byte:", -1, true, false},
        {"RdLkLabel", "Read Lock Bits:", -1, true, true},
        {"WrEsLabel", "Write/Erase Lock Bits:", -1, true, true},
        {"LabelNote", "Note: Double Click to change!  ", -1, true, false},
        {"PanelLA", nullptr, -1, true, false},
        {"PanelLB", nullptr, -1, true, true},
        {"RdLockB7", "1", -1, true, false},
        {"RdLockB0", "1", -1, true, false},
        {"WtErsLockB7", "1", -1, true, true},
        {"WtErsLockB0", "1", -1, true, true},
    };
    for (const auto& c : cases) {
        QWidget* w = Find(c.name);
        if (w == nullptr) continue;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
        // isHidden tells whether the control itself was hidden, not whether it can be seen. That
        // is why the check works although the host is not shown in this test.
        EXPECT_EQ(w->isHidden(), c.hidden) << c.name;
        if (c.text != nullptr) {
            // At most one of the casts below succeeds, as the three classes are not derived from
            // each other. A control of some other kind leaves the text empty and fails the
            // comparison, so panels are listed with a null text.
            QString text;
            if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
            if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
            EXPECT_EQ(text.toStdString(), c.text) << c.name;
        }
        if (c.checked >= 0) {
            auto* b = qobject_cast<QCheckBox*>(w);
            // Stops the test when a row gives a tick state for something that is not a check box,
            // since the next line uses the pointer.
            ASSERT_NE(b, nullptr) << c.name;
            EXPECT_EQ(b->isChecked(), c.checked == 1) << c.name;
        }
    }
    // The chip name field belongs to the chip group. Find looks through both groups and could not
    // tell if it had moved to the other one.
    EXPECT_EQ(program->findChild<QLineEdit*>(QStringLiteral("MCUNameEdit")), nullptr);
    EXPECT_TRUE(Find<QLineEdit>("MCUNameEdit")->isReadOnly());
    EXPECT_EQ(chip->RadioGroupIF->ItemIndex(), kInterfaceC2);
    EXPECT_EQ(chip->RadioGpVolt->ItemIndex(), kVoltage33);
    EXPECT_EQ(chip->RadioGroupIF->Item(1)->text().toStdString(), "JTAG/SWD");
    EXPECT_EQ(chip->RadioGpVolt->Item(1)->text().toStdString(), "5.0V");
    EXPECT_EQ(chip->RdLock[3]->toolTip().toStdString(), "Double Click to change the setting.");
    EXPECT_EQ(program->CheckBoxSN->toolTip().toStdString(), "序列号只存储于Flash区域！");
    EXPECT_EQ(program->AddrEdit->toolTip().toStdString(),
              "For SI4010, Hi-Order word define the File No.");
}

TEST_F(SettingsGroupTest, GroupsAndPlacedControls) {
    struct PlaceCase {
        const char* name;
        QRect rect;
    };
    // Positions are relative to the parent: the two group boxes are placed on the host, the other
    // controls inside their group.
    const PlaceCase cases[] = {
        {"GroupBox1", {0, 0, 361, 177}},       {"GroupBoxCfg", {0, 184, 361, 241}},
        {"MCUNameEdit", {112, 24, 201, 24}},   {"Label8", {8, 52, 54, 13}},
        {"Label1", {8, 154, 95, 13}},          {"SpinEditPow", {112, 147, 89, 22}},
        {"CheckBoxCtrl", {215, 111, 138, 17}}, {"LabelTimIn", {8, 214, 102, 13}},
        {"LabelTimOut", {184, 214, 110, 13}},
    };
    for (const auto& c : cases) {
        QWidget* w = Find(c.name);
        if (w == nullptr) continue;
        if (qobject_cast<QLabel*>(w) != nullptr) {
            // A caption keeps its place and grows, where the face in use is wider than the
            // one the layout was drawn for, to show its whole text.
            EXPECT_EQ(w->pos(), c.rect.topLeft()) << c.name;
            EXPECT_EQ(w->height(), c.rect.height()) << c.name;
            EXPECT_GE(w->width(), c.rect.width()) << c.name;
        } else {
            EXPECT_EQ(w->geometry(), c.rect) << c.name;
        }
    }
    // For the spin edits only the corner is checked, not the size.
    EXPECT_EQ(Find("SpinEditNum")->pos(), QPoint(95, 110));
    EXPECT_EQ(Find("SpinEditIn")->pos(), QPoint(106, 210));
    // Every control lies inside its group.
    for (QGroupBox* group : {static_cast<QGroupBox*>(chip), static_cast<QGroupBox*>(program)}) {
        // Geometry is relative to the direct parent, so only direct children can be compared with
        // the group's own rectangle. A lock cell inside a panel has coordinates of that panel.
        for (auto* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(QRect(QPoint(0, 0), group->size()).contains(w->geometry()))
                << w->objectName().toStdString();
        }
    }
    // The lock cells run from b7 on the left to b0 on the right.
    for (int bit = 7; bit > 0; --bit) {
        EXPECT_LT(chip->RdLock[bit]->x(), chip->RdLock[bit - 1]->x()) << bit;
    }
}

// ---- Enabling rules ---------------------------------------------------------------------

TEST_F(SettingsGroupTest, CheckBoxesEnableTheirControls) {
    // One check box, the controls that follow it, and the job setting its handler writes. The
    // setting is a pointer to member, so one loop can check different fields.
    struct Rule {
        const char* box;
        std::vector<const char*> controls;
        uint8_t JobSettings::*field;  // nullptr: none kept
    };
    const Rule rules[] = {
        {"CheckBoxSN", {"AddrEdit", "SNEdit", "GainEdit", "ChkBoxPCSN"}, &JobSettings::SNEnabled},
        {"CheckBoxCtrl", {"SpinEditNum"}, &JobSettings::QuantityControl},
        {"ChkBoxAuto", {"SpinEditIn", "SpinEditOut"}, nullptr},
    };
    Activate();
    for (const auto& r : rules) {
        auto* box = Find<QCheckBox>(r.box);
        ASSERT_NE(box, nullptr);
        // The box starts unticked, so the first click ticks it and the second unticks it. Both
        // directions are checked, and the box ends as it began.
        for (const bool ticked : {true, false}) {
            QTest::mouseClick(box, Qt::LeftButton);
            ASSERT_EQ(box->isChecked(), ticked) << r.box;
            for (const char* name : r.controls) {
                EXPECT_EQ(Find(name)->isEnabled(), ticked) << r.box << " " << name;
            }
            if (r.field != nullptr) {
                // The job keeps 0x0F for a ticked box, not 1, so code that compares the field with
                // 1 would miss it.
                EXPECT_EQ(ctx->Job.*(r.field), ticked ? 0x0F : 0) << r.box;
            }
        }
        // A box ticked by the program, not by the operator, runs no handler.
        box->setChecked(true);
        // The controls were left disabled by the second click. They stay so with the box ticked,
        // which shows that the enabling comes from the click and not from the change of state.
        for (const char* name : r.controls) EXPECT_FALSE(Find(name)->isEnabled()) << name;
        box->setChecked(false);
    }
}

TEST_F(SettingsGroupTest, FamilySetupReachesTheGroups) {
    FamilySetup siM3;
    siM3.RadioGroupIFIndex = kInterfaceJtagSwd;
    siM3.RadioGroupIFEnabled = false;
    siM3.RadioGpVoltIndex = kVoltage33;
    siM3.ChkBoxSnOrdTicked = true;
    siM3.SecuLabelVisible = false;
    siM3.PanelLAVisible = false;
    siM3.LabelNoteVisible = false;
    siM3.ChkBoxLockSiM3xVisible = true;
    // The voltage and the PIO box are first moved away from their defaults. Otherwise the checks
    // could not tell a value that was set or kept from one that had been there from the start.
    chip->RadioGpVolt->SetItemIndex(kVoltage50);
    program->CheckBoxPIO->setChecked(true);
    chip->ApplyFamilySetup(siM3);
    program->ApplyFamilySetup(siM3);
    EXPECT_EQ(chip->RadioGroupIF->ItemIndex(), kInterfaceJtagSwd);
    EXPECT_FALSE(chip->RadioGroupIF->isEnabled());
    EXPECT_EQ(chip->RadioGpVolt->ItemIndex(), kVoltage33);
    EXPECT_TRUE(program->ChkBoxSnOrd->isChecked());
    EXPECT_TRUE(program->CheckBoxPIO->isChecked());  // not asked to untick
    EXPECT_TRUE(chip->PanelLA->isHidden());
    EXPECT_TRUE(chip->SecuLabel->isHidden());
    EXPECT_TRUE(chip->LabelNote->isHidden());
    EXPECT_FALSE(chip->ChkBoxLockSiM3x->isHidden());

    // Applied on top of the first setup with no reset between, so it must also undo what that one
    // did: the byte order box is unticked again and the SiM3 lock box is hidden again.
    FamilySetup c8051;  // C8051F: lock values only from the image
    c8051.RadioGroupIFIndex = kInterfaceJtagSwd;
    c8051.SecuLabelVisible = false;
    c8051.PanelLAVisible = false;
    c8051.RdLkLabelVisible = true;
    c8051.WrEsLabelVisible = true;
    c8051.PanelLBVisible = true;
    c8051.CheckBoxPIOUntick = true;
    // This setup names no voltage. With 5.0V chosen beforehand, a setup that fell back to 3.3V
    // would be caught.
    chip->RadioGpVolt->SetItemIndex(kVoltage50);
    chip->ApplyFamilySetup(c8051);
    program->ApplyFamilySetup(c8051);
    EXPECT_EQ(chip->RadioGpVolt->ItemIndex(), kVoltage50);  // kept
    EXPECT_FALSE(program->ChkBoxSnOrd->isChecked());
    EXPECT_FALSE(program->CheckBoxPIO->isChecked());
    EXPECT_FALSE(chip->PanelLB->isHidden());
    EXPECT_FALSE(chip->RdLkLabel->isHidden());
    EXPECT_TRUE(chip->ChkBoxLockSiM3x->isHidden());
    for (auto* cell : chip->WtErsLock) EXPECT_TRUE(cell->isHidden());  // never shown
}

// ---- AddrEdit key filter ----------------------------------------------------------------

TEST_F(SettingsGroupTest, AddrEditLetsHexDigitsAndOnePrefixThrough) {
    // Text as typed, key by key, and what the field holds afterwards.
    struct TypeCase {
        const char* typed;
        const char* result;
    };
    // The prefix is taken as the integer conversion reads it, once, at the start.
    const TypeCase cases[] = {
        {"0x1g2F", "0x12F"}, {"FFF0", "FFF0"},
        {"$12 -+", "$12"},   {"abcdefABCDEF", "abcdefABCD"},  // at most 10 characters
        {"xXyYzZ", "x"},     {"0123456789", "0123456789"},
        {"10x5", "105"},     {"0X0x", "0X0"},
    };
    Activate();
    // The address field is disabled until this box is clicked, and a disabled field takes neither
    // focus nor keys.
    program->CheckBoxSN->click();
    for (const auto& c : cases) {
        program->AddrEdit->clear();
        program->AddrEdit->setFocus();
        // Each character is sent as a key press, because the filter works on keys; setText would
        // not go through it. In "0x1g2F" the g is dropped and the rest kept, while in "10x5" the x
        // is dropped because it does not follow a leading zero.
        QTest::keyClicks(program->AddrEdit, QString::fromLatin1(c.typed));
        EXPECT_EQ(program->AddrEdit->text().toStdString(), c.result) << c.typed;
    }
    // Control keys still work.
    program->AddrEdit->setText(QStringLiteral("12AB"));
    // Puts the cursor at the end without selecting anything, so Backspace removes just the B.
    program->AddrEdit->end(false);
    QTest::keyClick(program->AddrEdit, Qt::Key_Backspace);
    EXPECT_EQ(program->AddrEdit->text().toStdString(), "12A");
    // A deleted "0x" is typed back where it was.
    program->AddrEdit->setText(QStringLiteral("0x0000FFF0"));
    // With the cursor at the start, two Delete presses remove "0" and then "x", and the cursor
    // stays in front of the remaining eight digits.
    program->AddrEdit->home(false);
    QTest::keyClick(program->AddrEdit, Qt::Key_Delete);
    QTest::keyClick(program->AddrEdit, Qt::Key_Delete);
    ASSERT_EQ(program->AddrEdit->text().toStdString(), "0000FFF0");
    // The filter has to judge the x by the cursor position, not by the length of the text. The 0
    // goes in first and gives nine characters, then the x lands right behind it and fills the
    // field to its limit of ten.
    QTest::keyClicks(program->AddrEdit, QStringLiteral("0x"));
    EXPECT_EQ(program->AddrEdit->text().toStdString(), "0x0000FFF0");
    // Typed over a selection, the selection is what the prefix replaces.
    program->AddrEdit->selectAll();
    // The first key replaces the whole selected text, so the x that follows finds only a "0"
    // before it.
    QTest::keyClicks(program->AddrEdit, QStringLiteral("0x100"));
    EXPECT_EQ(program->AddrEdit->text().toStdString(), "0x100");
}

// ---- Spin edits -------------------------------------------------------------------------

TEST_F(SettingsGroupTest, SpinEditsClampWhenTheFocusLeaves) {
    struct FocusCase {
        const char* spin;
        const char* typed;
        int32_t readWhileFocused;
        const char* afterLeave;
    };
    // The limits show in the results: 10 to 1000 for the power on time, 300 to 1500 for both
    // stable times. Text that is no number reads as the minimum, 10, but is left in the field as
    // typed.
    const FocusCase cases[] = {
        {"SpinEditPow", "5", 5, "10"},
        {"SpinEditPow", "5000", 5000, "1000"},
        {"SpinEditPow", "-20", -20, "10"},
        {"SpinEditPow", "250", 250, "250"},
        {"SpinEditPow", "abc", 10, "abc"},
        {"SpinEditIn", "20000", 20000, "1500"},
        {"SpinEditOut", "1", 1, "300"},
        {"SpinEditNum", "123456789", 12345678, "12345678"},  // 8 typed characters at most
    };
    Activate();
    // Without these two clicks the quantity and stable time edits are disabled and could not take
    // the focus.
    program->CheckBoxCtrl->click();
    program->ChkBoxAuto->click();
    for (const auto& c : cases) {
        auto* spin = Find<SpinEdit>(c.spin);
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        ASSERT_TRUE(spin->hasFocus()) << c.spin;
        spin->clear();
        QTest::keyClicks(spin, QString::fromLatin1(c.typed));
        // While the field has the focus its value is read as typed, even outside the limits, so
        // -20 reads as -20.
        EXPECT_EQ(spin->Value(), c.readWhileFocused) << c.spin << " " << c.typed;
        // Moving the focus is what triggers the clamp, and the read-only chip name field can take
        // it.
        chip->MCUNameEdit->setFocus();  // any other control
        ASSERT_FALSE(spin->hasFocus()) << c.spin;
        EXPECT_EQ(spin->text().toStdString(), c.afterLeave) << c.spin << " " << c.typed;
    }
}

// Shows the consequence of clamping late: a command started while the cursor is still in the field
// works with the value before the clamp.
TEST_F(SettingsGroupTest, ACommandReadsTheTypedValueUntilTheFocusLeaves) {
    Activate();
    program->SpinEditPow->setFocus();
    program->SpinEditPow->clear();
    QTest::keyClicks(program->SpinEditPow, QStringLiteral("5000"));
    ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok);
    // The job holds the time in steps of 10 ms: 5000 gives 500, which is 0x1F4, and the low byte
    // is 0xF4. Once the focus has left, the text is 1000 and the job gets 100.
    EXPECT_EQ(ctx->Job.PowerOnTime, 0xF4);  // 500 in 8 bits
    chip->MCUNameEdit->setFocus();
    ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok);
    EXPECT_EQ(ctx->Job.PowerOnTime, 100);
}

TEST_F(SettingsGroupTest, WindowLosingActivationDoesNotClamp) {
    program->SpinEditPow->setText(QStringLiteral("5000"));
    // Switching to another window or opening a popup also sends a focus-out event, but the
    // operator has not finished with the field, so the text must stay. The events are built by
    // hand, so no active window is needed.
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(program->SpinEditPow, &out);
        EXPECT_EQ(program->SpinEditPow->text().toStdString(), "5000") << reason;
    }
    // The same event with the Tab key as its reason does clamp, which shows that the reason alone
    // makes the difference.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(program->SpinEditPow, &out);
    EXPECT_EQ(program->SpinEditPow->text().toStdString(), "1000");
}

TEST_F(SettingsGroupTest, SpinButtonsAndArrowKeysStep) {
    struct StepCase {
        const char* spin;
        const char* start;
        const char* action;  // "up", "down", "key-up", "key-down"
        const char* result;
    };
    // The step is taken first and the limits applied after it: 5000 down is 4990, cut to 1000,
    // where clamping first would give 990. "abc" counts as the minimum 10, so one step up gives
    // 20. The quantity moves by 100 and stops at 999999999.
    const StepCase cases[] = {
        {"SpinEditPow", "100", "up", "110"},
        {"SpinEditPow", "100", "down", "90"},
        {"SpinEditPow", "1000", "up", "1000"},
        {"SpinEditPow", "10", "down", "10"},
        {"SpinEditPow", "5000", "down", "1000"},
        {"SpinEditPow", "abc", "up", "20"},
        {"SpinEditIn", "500", "key-up", "510"},
        {"SpinEditOut", "500", "key-down", "490"},
        // A step may give more digits than can be typed.
        {"SpinEditNum", "99999950", "up", "100000050"},
        {"SpinEditNum", "999999950", "up", "999999999"},
    };
    Activate();
    program->CheckBoxCtrl->click();
    program->ChkBoxAuto->click();
    for (const auto& c : cases) {
        auto* spin = Find<SpinEdit>(c.spin);
        ASSERT_NE(spin, nullptr);
        spin->setText(QString::fromLatin1(c.start));
        // Held as a string so that the comparisons below look at the characters and not at
        // pointers.
        const std::string action = c.action;
        if (action == "up") {
            QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
        } else if (action == "down") {
            QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        } else {
            // The arrow keys go to the field itself, so it needs the focus; the buttons are
            // clicked directly.
            spin->setFocus();
            QTest::keyClick(spin, action == "key-up" ? Qt::Key_Up : Qt::Key_Down);
        }
        EXPECT_EQ(spin->text().toStdString(), c.result)
            << c.spin << " " << c.start << " " << c.action;
    }
}

// ---- Notation switch and lock cells through the real controls ---------------------------

TEST_F(SettingsGroupTest, ShowDecimalClickRewritesTheSerialText) {
    Activate();
    program->CheckBoxSN->click();
    // Set as text rather than typed, since only the rewriting on a click matters here.
    program->SNEdit->setText(QStringLiteral("0x0000FFFF"));
    QTest::mouseClick(program->ChkBoxSNDP, Qt::LeftButton);
    EXPECT_EQ(program->SNEdit->text().toStdString(), "65535");
    QTest::mouseClick(program->ChkBoxSNDP, Qt::LeftButton);
    // Back in hexadecimal the number is padded to eight digits, so a round trip gives the same
    // text.
    EXPECT_EQ(program->SNEdit->text().toStdString(), "0x0000FFFF");
    // Ticked by the program: the text keeps its notation.
    program->ChkBoxSNDP->setChecked(true);
    EXPECT_EQ(program->SNEdit->text().toStdString(), "0x0000FFFF");
    program->SNEdit->setText(QStringLiteral("zz"));
    // Unticks the box without running the handler, so that the next click is a tick and asks for
    // the decimal form.
    program->ChkBoxSNDP->setChecked(false);
    QTest::mouseClick(program->ChkBoxSNDP, Qt::LeftButton);
    // Text that can't be converted is left alone for the operator to correct, and one error box
    // names it.
    EXPECT_EQ(program->SNEdit->text().toStdString(), "zz");
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], "'zz' is not a valid integer value");
}

TEST_F(SettingsGroupTest, LockCellsToggleOnASingleClick) {
    Activate();
    struct ClickCase {
        int bit;
        bool doubleClick;
        const char* cells;  // b7 .. b0 afterwards
    };
    // The clicks build on each other, so each row shows the result of all the rows before it, and
    // the order can't be changed.
    const ClickCase clicks[] = {
        {7, false, "01111111"},
        {0, false, "01111110"},
        {7, false, "11111110"},
        {3, true, "11110110"},  // a double click toggles once
    };
    for (const auto& c : clicks) {
        LockCell* cell = chip->RdLock[c.bit];
        QTest::mouseClick(cell, Qt::LeftButton);
        // The plain click has already toggled the cell. The double click sent after it must not
        // toggle it back, or bit 3 would read 1 again.
        if (c.doubleClick) QTest::mouseDClick(cell, Qt::LeftButton);
        EXPECT_EQ(Cells().toStdString(), c.cells) << c.bit;
    }
    // What the cells show is what the lock step reads.
    ctx->Job.FamilyCode = 0;
    ASSERT_EQ(CollectJobSettings(*ctx), OptionResult::Ok);
    // The cells end as 11110110, which is 0xF6. With family code 0 the second lock byte gets the
    // same value, although no write/erase cell was clicked.
    EXPECT_EQ(ctx->Job.LockByte1, 0xF6);
    EXPECT_EQ(ctx->Job.LockByte2, 0xF6);
}

TEST_F(SettingsGroupTest, ViewWritesReachTheControls) {
    // Writes go through the view here, the opposite direction to the tests above, and are then
    // read back through it.
    view.SetLockCaption(LockPanel::Read, 5, "0");
    view.SetLockCaption(LockPanel::WriteErase, 1, "0");
    view.SetLockCaption(LockPanel::Read, 9, "0");  // no such cell
    view.SetLockSiM3Checked(true);
    view.SetSerialText("123");
    const OptionState s = view.ReadOptions();
    EXPECT_EQ(s.RdLock[5], "0");
    // Looks at the control itself as well, so a view that merely remembered what it was told would
    // not pass.
    EXPECT_EQ(chip->RdLock[5]->text().toStdString(), "0");
    EXPECT_EQ(s.WtErsLock[1], "0");
    EXPECT_TRUE(s.ChkBoxLockSiM3x);
    EXPECT_EQ(s.SNEdit, "123");
    // Starts from the defaults and changes just the four written values. The full comparison then
    // also proves that the write to cell 9 touched nothing else.
    OptionState expected;
    expected.RdLock[5] = "0";
    expected.WtErsLock[1] = "0";
    expected.ChkBoxLockSiM3x = true;
    expected.SNEdit = "123";
    EXPECT_TRUE(s == expected);
}

}  // namespace
}  // namespace kelvor::job

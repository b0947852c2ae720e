// The chip menu through the main window: picking an entry from the menu that the chip
// button pops up sets MCUNameEdit, the flash size label and the family's controls.

#include <gtest/gtest.h>

#include <cctype>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "support/Fakes.h"
#include "support/SimProcess.h"

namespace kelvor::ops {
namespace {

// Presses the chip button and picks the entry from the menu the chip window pops up.
bool PickChip(TSilabProgrammer& w, const QString& caption) {
    bool found = false;
    QTimer::singleShot(0, [&] {
        QAction* entry = w.ChipSelectForm->EntryAction(caption);
        found = entry != nullptr;
        if (entry) {
            entry->trigger();
        } else {
            w.ChipSelectForm->reject();
        }
    });
    w.GroupBox1->DevButton->click();
    return found;
}

struct ChipCase {
    const char* caption;
    const char* sizeLabel;
    bool eraseShown;      // SpdBtnErase
    bool eraseMenuShown;  // "&Erase Chip"
    bool verifyShown;
    bool lockCellsShown;   // PanelLA, the Si10xx security byte cells
    bool lockLabelsShown;  // RdLkLabel / WrEsLabel, the C8051F families
    bool sim3LockShown;
    int interfaceItem;  // 0 "C2", 1 "JTAG/SWD"
    bool interfaceEnabled;
    uint8_t variantFlags;
};

class MainWindowChip : public ::testing::TestWithParam<ChipCase> {};

TEST_P(MainWindowChip, MenuEntrySetsNameSizeAndFamilyControls) {
    const ChipCase& c = GetParam();
    testing::SimProcess noSim;
    testing::FakeDialogs boxes;
    TSilabProgrammer w;
    w.Context().Boxes = &boxes;
    w.show();
    QCoreApplication::processEvents();

    ASSERT_TRUE(PickChip(w, QString::fromLatin1(c.caption)));
    const auto* chip = w.GroupBox1;
    EXPECT_EQ(chip->MCUNameEdit->text().toStdString(), c.caption);
    EXPECT_EQ(chip->lbFlashSize->text().toStdString(), c.sizeLabel);
    EXPECT_FALSE(chip->lbFlashSize->isHidden());
    EXPECT_EQ(!w.SpdBtnErase->isHidden(), c.eraseShown);
    EXPECT_EQ(w.EraseChip1->isVisible(), c.eraseMenuShown);
    EXPECT_EQ(!w.SpdBtnVerify->isHidden(), c.verifyShown);
    EXPECT_EQ(!w.AutoSpdBtn->isHidden(), c.verifyShown);
    EXPECT_EQ(!chip->PanelLA->isHidden(), c.lockCellsShown);
    EXPECT_EQ(!chip->RdLkLabel->isHidden(), c.lockLabelsShown);
    EXPECT_EQ(!chip->ChkBoxLockSiM3x->isHidden(), c.sim3LockShown);
    EXPECT_EQ(chip->RadioGroupIF->ItemIndex(), c.interfaceItem);
    EXPECT_EQ(chip->RadioGroupIF->isEnabled(), c.interfaceEnabled);
    EXPECT_TRUE(w.Context().Job.ChipSelected);
    EXPECT_EQ(w.Context().Job.ChipVariantFlags, c.variantFlags);
    EXPECT_TRUE(boxes.infos.empty() && boxes.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Families, MainWindowChip,
    ::testing::Values(
        ChipCase{"C8051F340-GQ", "64 KB.", true, true, true, false, true, false, 1, true, 0x01},
        ChipCase{"Si1000xx", "64 KB.", true, true, true, true, false, false, 0, true, 0},
        ChipCase{"CPT112S-A02-GM", "512 Bytes", false, false, true, false, false, false, 0, true,
                 0x40},
        ChipCase{"Si4010xx", "8 KB.", false, true, false, false, false, false, 0, false, 0},
        ChipCase{"SiM3U167-B-Gx", "256 KB.", true, true, true, false, false, true, 1, false, 0}),
    [](const ::testing::TestParamInfo<ChipCase>& param) {
        std::string name = param.param.caption;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(MainWindowChipMenu, DismissingTheMenuKeepsTheChip) {
    testing::SimProcess noSim;
    TSilabProgrammer w;
    w.show();
    ASSERT_TRUE(PickChip(w, QStringLiteral("C8051F340-GQ")));
    QTimer::singleShot(0, [&] { w.ChipSelectForm->reject(); });
    w.GroupBox1->DevButton->click();
    EXPECT_EQ(w.GroupBox1->MCUNameEdit->text(), QStringLiteral("C8051F340-GQ"));
    EXPECT_EQ(w.Context().Job.FamilyCode, 71);
    EXPECT_EQ(w.Context().Job.FlashSizeKB, 64);
}

}  // namespace
}  // namespace kelvor::ops

#include "job/widgets/ChipSettingGroup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>

#include "editions/OptionTexts.h"
#include "job/ChipView.h"
#include "job/widgets/WidgetPlacement.h"

namespace kelvor::job {

namespace {

QString CellName(const char* prefix, int bit) {
    return QString::fromLatin1(prefix) + QString::number(bit);
}

// Cells left to right from b7 to b0, between their two bit labels.
constexpr int kCellLeft = 20;
constexpr int kCellPitch = 18;
constexpr int kCellSize = 16;

}  // namespace

RadioGroup::RadioGroup(const QString& title, const std::vector<QString>& items, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
    const int pitch = items.empty() ? 0 : 160 / static_cast<int>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setGeometry(10 + static_cast<int>(i) * pitch, 18, pitch - 4, 17);
        buttons_->addButton(b, static_cast<int>(i));
        items_.push_back(b);
    }
    connect(buttons_, &QButtonGroup::idClicked, this, &RadioGroup::Clicked);
}

int RadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        items_[index]->setChecked(true);
        return;
    }
    // None chosen: an exclusive group keeps one button checked, so lift that for a moment.
    buttons_->setExclusive(false);
    for (auto* b : items_) b->setChecked(false);
    buttons_->setExclusive(true);
}

LockCell::LockCell(QWidget* parent) : QLabel(QStringLiteral("1"), parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAlignment(Qt::AlignCenter);
    setToolTip(Q(editions::optionTexts().LockCellHint));
}

void LockCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit Clicked();
    event->accept();
}

void LockCell::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

ChipSettingGroup::ChipSettingGroup(QWidget* parent)
    : QGroupBox(Q(editions::optionTexts().GroupChipSetting), parent) {
    const auto& t = editions::optionTexts();
    setObjectName(QStringLiteral("GroupBox1"));
    setGeometry(0, 0, 361, 177);

    Label5 = Place(new QLabel(Q(t.SelectChipType), this), "Label5", 8, 28, 100, 13);
    MCUNameEdit = Place(new QLineEdit(Q(t.ChipNameInitial), this), "MCUNameEdit", t.ChipNameRect);
    MCUNameEdit->setReadOnly(true);
    MCUNameEdit->setMaxLength(32);
    DevButton = Place(new QToolButton(this), "DevButton", 316, 24, 25, 24);
    DevButton->setText(Q(t.DevButtonCaption));
    DevButton->setToolTip(Q(t.DevButtonHint));
    DevButton->setAutoRaise(true);

    Label8 = Place(new QLabel(Q(t.FlashSize), this), "Label8", t.FlashSizeRect);
    const int sizeLeft = t.FlashSizeRect.left + t.FlashSizeRect.width + 4;
    lbFlashSize = Place(new QLabel(this), "lbFlashSize", sizeLeft, 52, 100, 13);
    lbFlashSize->hide();  // shown once a chip is chosen
    LabelNote = Place(new QLabel(Q(t.LockNote), this), "LabelNote", 180, 52, 175, 13);

    RadioGroupIF = Place(
        new RadioGroup(Q(t.InterfaceGroup), {Q(t.InterfaceItems[0]), Q(t.InterfaceItems[1])}, this),
        "RadioGroupIF", 8, 68, 170, 44);
    RadioGroupIF->SetItemIndex(kInterfaceC2);
    RadioGpVolt =
        Place(new RadioGroup(Q(t.VoltageGroup), {Q(t.VoltageItems[0]), Q(t.VoltageItems[1])}, this),
              "RadioGpVolt", 184, 68, 170, 44);
    RadioGpVolt->SetItemIndex(kVoltage33);

    // The lock row sits right under the radio groups: the window's file-format label, at a
    // fixed place of the window, crosses this group just below it.
    SecuLabel = Place(new QLabel(Q(t.SecurityLockByte), this), "SecuLabel", 8, 116, 112, 13);
    RdLkLabel = Place(new QLabel(Q(t.ReadLockBits), this), "RdLkLabel", 8, 116, 112, 13);
    WrEsLabel = Place(new QLabel(Q(t.WriteEraseLockBits), this), "WrEsLabel", 8, 137, 112, 13);
    RdLkLabel->hide();
    WrEsLabel->hide();
    ChkBoxLockSiM3x = Place(new QCheckBox(Q(t.LockSiM3), this), "ChkBoxLockSiM3x", 8, 113, 300, 17);
    ChkBoxLockSiM3x->hide();

    PanelLA = Place(new QFrame(this), "PanelLA", 122, 113, 186, 20);
    PanelLB = Place(new QFrame(this), "PanelLB", 122, 134, 186, 20);
    PanelLB->hide();
    struct Row {
        QFrame* panel;
        std::array<LockCell*, kLockCellCount>* cells;
        std::array<QLabel*, 2>* bits;
        const char* prefix;
        LockPanel which;
    };
    for (const Row& row :
         {Row{PanelLA, &RdLock, &PanelLABits, "RdLockB", LockPanel::Read},
          Row{PanelLB, &WtErsLock, &PanelLBBits, "WtErsLockB", LockPanel::WriteErase}}) {
        (*row.bits)[0] = new QLabel(Q(t.LockHighBit), row.panel);
        (*row.bits)[0]->setGeometry(2, 3, 16, 13);
        (*row.bits)[1] = new QLabel(Q(t.LockLowBit), row.panel);
        (*row.bits)[1]->setGeometry(kCellLeft + kLockCellCount * kCellPitch + 2, 3, 16, 13);
        for (int bit = kLockCellCount - 1; bit >= 0; --bit) {
            auto* cell = new LockCell(row.panel);
            cell->setObjectName(CellName(row.prefix, bit));
            cell->setGeometry(kCellLeft + (kLockCellCount - 1 - bit) * kCellPitch, 2, kCellSize,
                              kCellSize);
            (*row.cells)[bit] = cell;
            const LockPanel which = row.which;
            connect(cell, &LockCell::Clicked, this,
                    [this, which, bit] { emit LockCellClicked(which, bit); });
        }
    }
    // The write/erase cells and their bit labels are never shown: they always read "1".
    for (auto* cell : WtErsLock) cell->hide();
    for (auto* label : PanelLBBits) label->hide();

    EnSecuChkBox =
        Place(new QCheckBox(Q(t.WriteSecurityLock), this), "EnSecuChkBox", 8, 157, 300, 17);
    EnSecuChkBox->setChecked(true);

    FitCaption(Label5, MCUNameEdit->x());
    FitCaption(Label8, lbFlashSize->x());
    FitCaption(LabelNote, width() - 4);
    for (QLabel* lock : {SecuLabel, RdLkLabel}) FitCaption(lock, PanelLA->x());
    FitCaption(WrEsLabel, PanelLB->x());
}

void ChipSettingGroup::ReadState(OptionState& state) const {
    state.InterfaceIndex = RadioGroupIF->ItemIndex();
    state.VoltageIndex = RadioGpVolt->ItemIndex();
    state.EnSecuChkBox = EnSecuChkBox->isChecked();
    state.ChkBoxLockSiM3x = ChkBoxLockSiM3x->isChecked();
    for (uint8_t bit = 0; bit < kLockCellCount; ++bit) {
        state.RdLock[bit] = RdLock[bit]->text().toStdString();
        state.WtErsLock[bit] = WtErsLock[bit]->text().toStdString();
    }
}

void ChipSettingGroup::ShowState(const OptionState& state) {
    RadioGroupIF->SetItemIndex(state.InterfaceIndex);
    RadioGpVolt->SetItemIndex(state.VoltageIndex);
    EnSecuChkBox->setChecked(state.EnSecuChkBox);
    ChkBoxLockSiM3x->setChecked(state.ChkBoxLockSiM3x);
    for (uint8_t bit = 0; bit < kLockCellCount; ++bit) {
        RdLock[bit]->setText(QString::fromStdString(state.RdLock[bit]));
        WtErsLock[bit]->setText(QString::fromStdString(state.WtErsLock[bit]));
    }
}

void ChipSettingGroup::SetLockCaption(LockPanel panel, uint8_t bit, const QString& caption) {
    if (bit >= kLockCellCount) return;
    (panel == LockPanel::Read ? RdLock : WtErsLock)[bit]->setText(caption);
}

void ChipSettingGroup::ApplyFamilySetup(const FamilySetup& setup) {
    RadioGroupIF->SetItemIndex(setup.RadioGroupIFIndex);
    RadioGroupIF->setEnabled(setup.RadioGroupIFEnabled);
    if (setup.RadioGpVoltIndex != kKeepVoltage) RadioGpVolt->SetItemIndex(setup.RadioGpVoltIndex);
    RadioGpVolt->setEnabled(setup.RadioGpVoltEnabled);
    EnSecuChkBox->setVisible(setup.EnSecuChkBoxVisible);
    SecuLabel->setVisible(setup.SecuLabelVisible);
    PanelLA->setVisible(setup.PanelLAVisible);
    RdLkLabel->setVisible(setup.RdLkLabelVisible);
    WrEsLabel->setVisible(setup.WrEsLabelVisible);
    PanelLB->setVisible(setup.PanelLBVisible);
    LabelNote->setVisible(setup.LabelNoteVisible);
    ChkBoxLockSiM3x->setVisible(setup.ChkBoxLockSiM3xVisible);
}

}  // namespace kelvor::job

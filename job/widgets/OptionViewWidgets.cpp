#include "job/widgets/OptionViewWidgets.h"

#include <QCheckBox>

#include "job/JobContext.h"
#include "job/JobOptions.h"
#include "job/LockBytes.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/ProgramSettingGroup.h"

namespace kelvor::job {

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

OptionState OptionViewWidgets::ReadOptions() const {
    OptionState state;
    chip_.ReadState(state);
    program_.ReadState(state);
    return state;
}

bool OptionViewWidgets::LockAfterVerify() const {
    return chip_.EnSecuChkBox->isChecked();
}

void OptionViewWidgets::SetSerialText(std::string_view text) {
    program_.SNEdit->setText(Q(text));
}

void OptionViewWidgets::SetLockCaption(LockPanel panel, uint8_t bit, std::string_view caption) {
    chip_.SetLockCaption(panel, bit, Q(caption));
}

void OptionViewWidgets::SetLockSiM3Checked(bool checked) {
    chip_.ChkBoxLockSiM3x->setChecked(checked);
}

void OptionViewWidgets::SetSerialControlsEnabled(bool enabled) {
    program_.AddrEdit->setEnabled(enabled);
    program_.SNEdit->setEnabled(enabled);
    program_.GainEdit->setEnabled(enabled);
    program_.ChkBoxPCSN->setEnabled(enabled);
}

void OptionViewWidgets::SetQuantityLimitEnabled(bool enabled) {
    program_.SpinEditNum->setEnabled(enabled);
}

void OptionViewWidgets::SetStableTimesEnabled(bool enabled) {
    program_.SpinEditIn->setEnabled(enabled);
    program_.SpinEditOut->setEnabled(enabled);
}

bool OptionViewWidgets::ShowOptions(const OptionState& state) {
    chip_.ShowState(state);
    program_.ShowState(state);
    return true;
}

void OptionViewWidgets::BindHandlers(JobContext& ctx) {
    JobContext* c = &ctx;
    QObject::connect(program_.CheckBoxSN, &QCheckBox::clicked, &program_,
                     [c] { CheckBoxSNClick(*c); });
    QObject::connect(program_.CheckBoxCtrl, &QCheckBox::clicked, &program_,
                     [c] { CheckBoxCtrlClick(*c); });
    QObject::connect(program_.ChkBoxAuto, &QCheckBox::clicked, &program_,
                     [c] { ChkBoxAutoClick(*c); });
    QObject::connect(program_.ChkBoxSNDP, &QCheckBox::clicked, &program_,
                     [c] { (void)ChkBoxSNDPClick(*c); });
    QObject::connect(
        &chip_, &ChipSettingGroup::LockCellClicked, &chip_,
        [c](LockPanel panel, int bit) { ToggleLockCell(*c, panel, static_cast<uint8_t>(bit)); });
}

}  // namespace kelvor::job

#pragma once

#include <QGroupBox>
#include <QLineEdit>

#include "job/JobOptions.h"
#include "job/OptionView.h"

class QCheckBox;
class QLabel;
class QToolButton;

namespace kelvor::job {

struct FamilySetup;

// A spin edit whose text is read as it stands: a number typed beyond the limits stays until
// the focus leaves the field, which then puts it back within the limits. The up and down
// buttons and the arrow keys step by the limits' step, within the limits.
class SpinEdit : public QLineEdit {
    Q_OBJECT
  public:
    SpinEdit(const SpinLimits& limits, int32_t value, QWidget* parent);

    [[nodiscard]] const SpinLimits& Limits() const { return limits_; }
    // The value a command reads now.
    [[nodiscard]] int32_t Value() const;
    void StepBy(int direction);
    [[nodiscard]] QToolButton* UpButton() const { return up_; }
    [[nodiscard]] QToolButton* DownButton() const { return down_; }

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    SpinLimits limits_;
    QToolButton* up_;
    QToolButton* down_;
};

// AddrEdit: only hexadecimal digits and control keys can be typed.
class HexKeyEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The "Program Setting" group (GroupBoxCfg): serial number, quantity limit, power-on time and
// automatic chip detection. Controls are public and carry their names as object names.
class ProgramSettingGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit ProgramSettingGroup(QWidget* parent = nullptr);

    // The program-setting part of the option state.
    void ReadState(OptionState& state) const;
    void ShowState(const OptionState& state);
    // What the chosen family enables and ticks here.
    void ApplyFamilySetup(const FamilySetup& setup);

    QLabel* LabelSNC = nullptr;  // "Initial S/N : "
    QLineEdit* SNEdit = nullptr;
    QLabel* LabelSnGain = nullptr;  // "S/N Gain:"
    QLineEdit* GainEdit = nullptr;
    QLabel* LabelSNAddr = nullptr;  // "S/N Address:"
    HexKeyEdit* AddrEdit = nullptr;
    QCheckBox* CheckBoxSN = nullptr;
    QCheckBox* ChkBoxPCSN = nullptr;
    QCheckBox* ChkBoxSnOrd = nullptr;
    QCheckBox* ChkBoxSNDP = nullptr;
    QLabel* LabelMaxNum = nullptr;  // "Quantity Limited: "
    SpinEdit* SpinEditNum = nullptr;
    QCheckBox* CheckBoxCtrl = nullptr;
    QLabel* Label1 = nullptr;  // "Power On Time(ms):"
    SpinEdit* SpinEditPow = nullptr;
    QCheckBox* ChkBoxAuto = nullptr;
    QLabel* LabelTimIn = nullptr;
    SpinEdit* SpinEditIn = nullptr;
    QLabel* LabelTimOut = nullptr;
    SpinEdit* SpinEditOut = nullptr;
    QCheckBox* CheckBox1 = nullptr;    // "Shut Power Out after Programmed"
    QCheckBox* CheckBoxPIO = nullptr;  // never shown
};

}  // namespace kelvor::job

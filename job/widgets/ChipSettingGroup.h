#pragma once

#include <QGroupBox>
#include <QLabel>

#include <array>
#include <vector>

#include "job/OptionView.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace kelvor::job {

struct FamilySetup;

// A titled row of radio buttons, one chosen at a time; ItemIndex -1 means none.
class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QString& title, const std::vector<QString>& items, QWidget* parent);
    [[nodiscard]] int ItemIndex() const;
    void SetItemIndex(int index);
    [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] QRadioButton* Item(int index) const { return items_.at(index); }

  signals:
    // The operator chose an item.
    void Clicked(int index);

  private:
    QButtonGroup* buttons_;
    std::vector<QRadioButton*> items_;
};

// One lock bit: a small bordered cell showing "1" or "0". A single click reports itself; a
// double click toggles once, with its first click.
class LockCell : public QLabel {
    Q_OBJECT
  public:
    explicit LockCell(QWidget* parent);

  signals:
    void Clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The "Chip Setting" group (GroupBox1): chip type, flash size, interface and voltage, and
// the lock controls. Controls are public and carry their names as object names.
class ChipSettingGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit ChipSettingGroup(QWidget* parent = nullptr);

    // The chip-setting part of the option state.
    void ReadState(OptionState& state) const;
    void ShowState(const OptionState& state);
    void SetLockCaption(LockPanel panel, uint8_t bit, const QString& caption);
    // What the chosen family shows, hides, enables and chooses here.
    void ApplyFamilySetup(const FamilySetup& setup);

    QLabel* Label5 = nullptr;  // "Select Chip Type:"
    QLineEdit* MCUNameEdit = nullptr;
    QToolButton* DevButton = nullptr;
    QLabel* Label8 = nullptr;  // "Flash Size: "
    QLabel* lbFlashSize = nullptr;
    RadioGroup* RadioGroupIF = nullptr;
    RadioGroup* RadioGpVolt = nullptr;
    QLabel* SecuLabel = nullptr;
    QLabel* RdLkLabel = nullptr;
    QLabel* WrEsLabel = nullptr;
    QLabel* LabelNote = nullptr;
    QFrame* PanelLA = nullptr;
    QFrame* PanelLB = nullptr;
    // Indexed by bit: RdLock[7] is RdLockB7, the leftmost cell.
    std::array<LockCell*, kLockCellCount> RdLock{};
    std::array<LockCell*, kLockCellCount> WtErsLock{};
    std::array<QLabel*, 2> PanelLABits{};  // "b7", "b0"
    std::array<QLabel*, 2> PanelLBBits{};
    QCheckBox* EnSecuChkBox = nullptr;
    QCheckBox* ChkBoxLockSiM3x = nullptr;

  signals:
    // A single click on a lock cell; bit 0..7.
    void LockCellClicked(kelvor::job::LockPanel panel, int bit);
};

}  // namespace kelvor::job

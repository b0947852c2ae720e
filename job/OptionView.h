#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor::job {

// Choices of the two radio groups, as item indexes.
inline constexpr int kInterfaceC2 = 0;       // RadioGroupIF "C2"
inline constexpr int kInterfaceJtagSwd = 1;  // RadioGroupIF "JTAG/SWD"
inline constexpr int kVoltage33 = 0;         // RadioGpVolt "3.3V"
inline constexpr int kVoltage50 = 1;         // RadioGpVolt "5.0V"

inline constexpr uint8_t kLockCellCount = 8;

// The two rows of lock cells: PanelLA (RdLockB7..B0) and PanelLB (WtErsLockB7..B0).
enum class LockPanel : uint8_t { Read, WriteErase };

// Everything of the "Chip Setting" and "Program Setting" groups that the logic reads, as
// plain values. Defaults are the window's state at start-up (English edition).
struct OptionState {
    // "Chip Setting"
    int InterfaceIndex = kInterfaceC2;  // RadioGroupIF
    int VoltageIndex = kVoltage33;      // RadioGpVolt
    bool EnSecuChkBox = true;           // "Write Security Lock Byte After Verify!"
    bool ChkBoxLockSiM3x = false;       // "Lock Chip to prevent Read/Write"
    // Captions of the lock cells, indexed by bit: [0] is RdLockB0, [7] is RdLockB7.
    std::array<std::string, kLockCellCount> RdLock{"1", "1", "1", "1", "1", "1", "1", "1"};
    std::array<std::string, kLockCellCount> WtErsLock{"1", "1", "1", "1", "1", "1", "1", "1"};

    // "Program Setting": edit texts as they stand, spin edits as their raw text.
    std::string SNEdit = "0x00000000";
    std::string GainEdit = "0x01";
    std::string AddrEdit = "0x0000FFF0";
    bool CheckBoxSN = false;   // "Enable S/N Function"
    bool ChkBoxPCSN = false;   // "Enable On-Line S/N"
    bool ChkBoxSnOrd = false;  // "Big Endian Mode"
    bool ChkBoxSNDP = false;   // "Show Decimal Value"
    std::string SpinEditNum = "0";
    bool CheckBoxCtrl = false;  // "Enable Quantity Control"
    std::string SpinEditPow = "100";
    bool ChkBoxAuto = false;  // "Auto-Chip Detection"
    std::string SpinEditIn = "500";
    std::string SpinEditOut = "500";
    bool CheckBox1 = true;     // "Shut Power Out after Programmed" (carried by no job field)
    bool CheckBoxPIO = false;  // "Use PIO2/PIO3 to Check"

    bool operator==(const OptionState&) const = default;
};

// The window's side of the option seam: the logic reads the whole state at once and writes
// back only what it decides itself.
class OptionView {
  public:
    virtual ~OptionView() = default;

    [[nodiscard]] virtual OptionState ReadOptions() const = 0;
    // "Write Security Lock Byte After Verify!" alone: asked as the verify ends.
    [[nodiscard]] virtual bool LockAfterVerify() const { return ReadOptions().EnSecuChkBox; }

    // Text of SNEdit (after the notation switch).
    virtual void SetSerialText(std::string_view text) = 0;
    // Caption of one lock cell; bit 0..7.
    virtual void SetLockCaption(LockPanel panel, uint8_t bit, std::string_view caption) = 0;
    virtual void SetLockSiM3Checked(bool checked) = 0;

    // AddrEdit, SNEdit, GainEdit and ChkBoxPCSN.
    virtual void SetSerialControlsEnabled(bool enabled) = 0;
    // SpinEditNum.
    virtual void SetQuantityLimitEnabled(bool enabled) = 0;
    // SpinEditIn and SpinEditOut.
    virtual void SetStableTimesEnabled(bool enabled) = 0;

    // Puts a whole saved state into the controls (opening a job), as if typed and clicked;
    // runs no handler. Returns false when this view cannot show one.
    virtual bool ShowOptions(const OptionState& state) {
        (void)state;
        return false;
    }
};

}  // namespace kelvor::job

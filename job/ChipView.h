#pragma once

#include <cstdint>
#include <string_view>

#include "job/OptionView.h"

namespace kelvor::job {

// RadioGpVolt is left as the operator set it.
inline constexpr int kKeepVoltage = -1;

// What the chosen chip's family makes of the main window: every control the family set-up
// touches, with the state it ends in. The window applies all of it at once.
struct FamilySetup {
    // Commands: toolbar buttons and their "&Commands" menu entries.
    bool SpdBtnEraseVisible = true;
    bool EraseChip1Visible = true;   // "&Erase Chip"
    bool BlankCheck1Visible = true;  // "&Blank Check"
    bool SpdBtnBlankChkVisible = true;
    bool SpdBtnVerifyVisible = true;
    bool VeriufyProg1Visible = true;  // "&Verification"
    bool AutoSpdBtnVisible = true;
    bool AutoProgram1Visible = true;  // "&Auto Program"
    bool AutoSpdBtnEnabled = true;
    bool SpdBtnBlankChkEnabled = true;
    bool SpdBtnVerifyEnabled = true;

    // Options.
    int RadioGroupIFIndex = kInterfaceC2;  // item to choose
    bool RadioGroupIFEnabled = true;
    int RadioGpVoltIndex = kKeepVoltage;  // item to choose, or kKeepVoltage
    bool RadioGpVoltEnabled = true;
    bool CheckBoxSNEnabled = true;
    bool ChkBoxSnOrdTicked = false;  // "Big Endian Mode"
    bool CheckBoxPIOVisible = false;
    bool CheckBoxPIOUntick = false;  // untick it; otherwise its tick is left alone

    // Lock settings.
    bool EnSecuChkBoxVisible = true;
    bool SecuLabelVisible = true;  // "Security Lock Byte:"
    bool PanelLAVisible = true;    // the security lock byte cells
    bool RdLkLabelVisible = false;
    bool WrEsLabelVisible = false;
    bool PanelLBVisible = false;
    bool LabelNoteVisible = true;
    bool ChkBoxLockSiM3xVisible = false;

    bool operator==(const FamilySetup&) const = default;
};

// A screen point in pixels.
struct ChipMenuPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const ChipMenuPoint&) const = default;
};

// Where the chip menu opens is worked out from the main window's geometry, in pixels.
struct ChipMenuGeometry {
    int32_t WindowLeft = 0;      // main window's left edge on the screen
    int32_t WindowTop = 0;       // main window's top edge on the screen
    int32_t DevButtonLeft = 0;   // DevButton, as placed in its parent
    int32_t DevButtonWidth = 0;  //
    int32_t PageControlTop = 0;  // ViewPageCtrl, as placed in the window
};

// The main window's side of the chip seam.
class ChipView {
  public:
    virtual ~ChipView() = default;

    // Shows the text in MCUNameEdit. Only shows it: the logic itself runs the change
    // handling (MCUNameEditChange) when a choice changes the text, so the window must not run
    // it again from the edit's own change signal.
    virtual void SetMCUNameEditText(std::string_view text) = 0;

    // Shows, hides, enables, chooses and ticks the controls as the set-up says.
    virtual void ApplyFamilySetup(const FamilySetup& setup) = 0;

    // lbFlashSize: its caption and whether it is shown.
    virtual void SetFlashSizeLabel(std::string_view caption, bool visible) = 0;

    // The geometry the chip menu's position is worked out from.
    [[nodiscard]] virtual ChipMenuGeometry MenuGeometry() const = 0;

    // Shows the chip window (TChipSelectForm) modally with its menu at the point: calls its
    // SetMenuPosition and runs it. Returns when the window has closed.
    virtual void ShowChipSelect(ChipMenuPoint menuAt) = 0;
};

}  // namespace kelvor::job

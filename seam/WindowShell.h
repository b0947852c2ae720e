#pragma once

#include <string_view>

namespace kelvor::seam {

// The rest of the main window the logic drives.
class WindowShell {
  public:
    virtual ~WindowShell() = default;
    virtual void Beep() = 0;
    virtual void BringChipSettingToFront() = 0;
    virtual void SetInfoPanelCaption(std::string_view text) = 0;
    virtual void SetCounterPanel(std::string_view text) = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;
};

}  // namespace kelvor::seam

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvor::ops {

// The information log: the system's single output for progress, results and errors.
class InfoLog {
public:
    virtual ~InfoLog() = default;
    virtual void AppendLine(std::string_view line) = 0;
    virtual void Clear() = 0;
};

enum class VerifyAnswer { Yes, Abort };

// Modal boxes and file dialogs. Each call returns when the operator has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Information(std::string_view text) = 0;
    virtual void Warning(std::string_view text) = 0;
    virtual void Error(std::string_view text) = 0;
    // The verify-difference box with Yes and Abort buttons.
    virtual VerifyAnswer VerifyDifference(std::string_view text) = 0;
    // Filter lists use the "Name|pattern;pattern|Name|pattern" form; selected is the 1-based
    // filter shown first. Return false when the operator cancels.
    virtual bool OpenFileName(std::string_view filter, int selected, std::string* path) = 0;
    virtual bool SaveFileName(std::string_view filter, int selected, std::string* path) = 0;
};

// The port list ComboBoxCOM: entries kept sorted, plus the text shown in its edit field.
class PortList {
public:
    virtual ~PortList() = default;
    virtual void ClearEntries() = 0;
    virtual void AddEntry(const std::string& name) = 0;  // inserted in sorted order
    virtual void RemoveEntry(const std::string& name) = 0;  // the entry of that name, if listed
    [[nodiscard]] virtual size_t EntryCount() const = 0;
    [[nodiscard]] virtual std::string Entry(size_t index) const = 0;
    virtual void SetText(const std::string& text) = 0;
    [[nodiscard]] virtual std::string Text() const = 0;
};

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

}  // namespace kelvor::ops

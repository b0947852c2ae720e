#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job/ChipView.h"
#include "job/ImageView.h"
#include "job/OptionView.h"
#include "link/ChannelSession.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::cli {

class EventOutput;

// The window's side of the seam, on a terminal: log lines and boxes become events, the
// dialogs answer from the command line, and the controls are plain state.
//
// The logic writes lines without saying for which channel. A line written while a channel's
// receive event runs is that channel's; any other line waits for the next thing the logic
// does on a channel (its gauge or its port), or for FlushPending.
class TerminalViews : public seam::InfoLog,
                      public seam::Dialogs,
                      public seam::PortList,
                      public seam::WindowShell,
                      public job::ChipView,
                      public job::OptionView,
                      public job::ImageView {
  public:
    explicit TerminalViews(EventOutput& out);

    // Attribution of lines: the channel whose event runs now, 0 for none.
    void SetChannel(link::ChannelIndex channel);
    // The logic just acted on this channel: lines waiting are its lines.
    void ChannelActive(link::ChannelIndex channel);
    void FlushPending(link::ChannelIndex fallback);
    [[nodiscard]] const std::string& LastLine(link::ChannelIndex channel) const;

    // The first problem shown (a box, the file label, else a line) since BeginCapture.
    void BeginCapture();
    [[nodiscard]] std::string CapturedProblem() const;

    // Answers of the dialogs and the chip window.
    std::string OpenPath;
    std::string OpenFilter;  // the file kinds the last open asked for ("Name|pattern|...")
    std::string SavePath;
    bool ContinueOnDifference = false;
    std::function<void()> OnChipSelect;
    std::function<void(bool)> OnTimerEnabled;

    job::OptionState Options;
    job::FamilySetup LastSetup;

    // InfoLog
    void AppendLine(std::string_view line) override;
    void Clear() override {}
    // Dialogs
    void Information(std::string_view text) override;
    void Warning(std::string_view text) override;
    void Error(std::string_view text) override;
    seam::VerifyAnswer VerifyDifference(std::string_view text) override;
    bool OpenFileName(std::string_view filter, int selected, std::string* path) override;
    bool SaveFileName(std::string_view filter, int selected, std::string* path) override;
    // PortList
    void ClearEntries() override { entries_.clear(); }
    void AddEntry(const std::string& name) override;
    void RemoveEntry(const std::string& name) override;
    [[nodiscard]] size_t EntryCount() const override { return entries_.size(); }
    [[nodiscard]] std::string Entry(size_t index) const override;
    void SetText(const std::string& text) override { text_ = text; }
    [[nodiscard]] std::string Text() const override { return text_; }
    // WindowShell
    void Beep() override {}
    void BringChipSettingToFront() override {}
    void SetInfoPanelCaption(std::string_view text) override;
    void SetCounterPanel(std::string_view) override {}
    void SetTimerEnabled(bool enabled) override;
    // ChipView
    void SetMCUNameEditText(std::string_view) override {}
    void ApplyFamilySetup(const job::FamilySetup& setup) override;
    void SetFlashSizeLabel(std::string_view, bool) override {}
    [[nodiscard]] job::ChipMenuGeometry MenuGeometry() const override { return {}; }
    void ShowChipSelect(job::ChipMenuPoint) override;
    // OptionView
    [[nodiscard]] job::OptionState ReadOptions() const override { return Options; }
    void SetSerialText(std::string_view text) override { Options.SNEdit = std::string(text); }
    void SetLockCaption(job::LockPanel panel, uint8_t bit, std::string_view caption) override;
    void SetLockSiM3Checked(bool checked) override { Options.ChkBoxLockSiM3x = checked; }
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    bool ShowOptions(const job::OptionState& state) override {
        Options = state;
        return true;
    }
    // ImageView: nothing is shown of the image on a terminal.
    void SetFilePath(std::string_view) override {}
    void SetImageName(std::string_view) override {}
    void SetImageVersion(std::string_view) override {}
    void SetImageDate(std::string_view) override {}
    void SetFileLabel(std::string_view text) override;
    void FillHexViewer(const job::ImageBuffer&, uint32_t, uint32_t, job::HexLayout) override {}
    void RefreshHexRows(const job::ImageBuffer&, uint32_t) override {}
    void RefreshHexCell(const job::ImageBuffer&, uint32_t) override {}

  private:
    void Emit(link::ChannelIndex channel, const std::string& line);
    void Note(std::string_view text);

    EventOutput& out_;
    link::ChannelIndex channel_ = 0;
    std::vector<std::string> pending_;
    std::array<std::string, link::kChannelCount + 1> lastLine_{};
    std::vector<std::string> entries_;
    std::string text_;
    bool capturing_ = false;
    std::string capturedBox_;
    std::string capturedLine_;
};

}  // namespace kelvor::cli

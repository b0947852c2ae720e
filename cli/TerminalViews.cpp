/*
 * Stands in for the window: output goes to the event writer, while dialog answers and option
 * controls are plain members. A log line is emitted at once when a channel is set, and otherwise
 * waits in a list until a channel becomes active or the list is flushed. Alongside this, a capture
 * remembers the first box and the first line, so that a caller can ask afterwards why something
 * was refused.
 */
#include "cli/TerminalViews.h"

#include <algorithm>
#include <cstdio>

#include "cli/EventOutput.h"
#include "editions/CliTexts.h"
#include "editions/OptionTexts.h"

namespace kelvor::cli {

namespace {

std::string Printf(const char* format, std::string_view text) {
    const std::string value(text);
    char line[512];
    std::snprintf(line, sizeof line, format, value.c_str());
    return line;
}

}  // namespace

TerminalViews::TerminalViews(EventOutput& out) : out_(out) {
    // The edition's start-up state of the option controls.
    Options.ChkBoxSNDP = editions::optionTexts().ShowDecimalAtStart;
}

void TerminalViews::SetChannel(link::ChannelIndex channel) {
    // Lines already waiting go out first, under the new channel, which keeps them ahead of its own
    // lines. Going back to 0 leaves them waiting.
    if (channel != 0) FlushPending(channel);
    channel_ = channel;
}

void TerminalViews::ChannelActive(link::ChannelIndex channel) {
    if (!pending_.empty()) FlushPending(channel);
}

void TerminalViews::FlushPending(link::ChannelIndex fallback) {
    std::vector<std::string> lines;
    // Emptying the list before emitting means no line can go out twice.
    lines.swap(pending_);
    for (const std::string& line : lines) Emit(fallback, line);
}

const std::string& TerminalViews::LastLine(link::ChannelIndex channel) const {
    // Slot 0 keeps lines without a channel, and also answers for a channel out of range.
    return lastLine_[channel <= link::kChannelCount ? channel : 0];
}

void TerminalViews::BeginCapture() {
    // Capturing stays on from here; a further call only clears what was kept.
    capturing_ = true;
    capturedBox_.clear();
    capturedLine_.clear();
}

std::string TerminalViews::CapturedProblem() const {
    // A box wins even over an earlier line.
    return capturedBox_.empty() ? capturedLine_ : capturedBox_;
}

void TerminalViews::Emit(link::ChannelIndex channel, const std::string& line) {
    if (channel <= link::kChannelCount) lastLine_[channel] = line;
    out_.Line(channel, line);
}

void TerminalViews::AppendLine(std::string_view line) {
    // Taken when written, not when emitted, so a line still waiting for its channel counts too.
    if (capturing_ && capturedLine_.empty() && !line.empty()) capturedLine_ = line;
    if (channel_ != 0) {
        Emit(channel_, std::string(line));
    } else {
        pending_.emplace_back(line);
    }
}

void TerminalViews::Note(std::string_view text) {
    if (capturing_ && capturedBox_.empty()) capturedBox_ = text;
}

void TerminalViews::Information(std::string_view text) {
    Note(text);
    out_.Message("information", text);
}

void TerminalViews::Warning(std::string_view text) {
    // A warning is shown but not noted, so it is never the captured problem.
    out_.Message("warning", text);
}

void TerminalViews::Error(std::string_view text) {
    Note(text);
    out_.Message("error", text);
}

seam::VerifyAnswer TerminalViews::VerifyDifference(std::string_view text) {
    const auto& t = editions::cliTexts();
    out_.Message(
        "question",
        Printf(ContinueOnDifference ? t.DifferenceAnswerYes : t.DifferenceAnswerAbort, text));
    return ContinueOnDifference ? seam::VerifyAnswer::Yes : seam::VerifyAnswer::Abort;
}

bool TerminalViews::OpenFileName(std::string_view filter, int, std::string* path) {
    // Kept even when no path is set, so the caller can still tell which kinds were asked for.
    OpenFilter = std::string(filter);
    if (OpenPath.empty()) return false;
    *path = OpenPath;
    return true;
}

bool TerminalViews::SaveFileName(std::string_view, int, std::string* path) {
    if (SavePath.empty()) return false;
    *path = SavePath;
    return true;
}

void TerminalViews::AddEntry(const std::string& name) {
    // Inserting at the upper bound keeps the list sorted; a repeated name gets a second entry, and
    // RemoveEntry drops both.
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), name), name);
}

void TerminalViews::RemoveEntry(const std::string& name) {
    std::erase(entries_, name);
}

std::string TerminalViews::Entry(size_t index) const {
    return index < entries_.size() ? entries_[index] : std::string();
}

// The panel's caption names every programmer at once ("4 programmers: ..."): each channel's
// own identity is its session's.
void TerminalViews::SetInfoPanelCaption(std::string_view) {}

void TerminalViews::SetTimerEnabled(bool enabled) {
    if (OnTimerEnabled) OnTimerEnabled(enabled);
}

void TerminalViews::ApplyFamilySetup(const job::FamilySetup& setup) {
    // What the window's option controls do with the set-up.
    LastSetup = setup;
    Options.InterfaceIndex = setup.RadioGroupIFIndex;
    // The keep value leaves the voltage chosen earlier untouched.
    if (setup.RadioGpVoltIndex != job::kKeepVoltage) Options.VoltageIndex = setup.RadioGpVoltIndex;
    Options.ChkBoxSnOrd = setup.ChkBoxSnOrdTicked;
    // The set-up can only untick this box, never tick it.
    if (setup.CheckBoxPIOUntick) Options.CheckBoxPIO = false;
}

void TerminalViews::ShowChipSelect(job::ChipMenuPoint) {
    if (OnChipSelect) OnChipSelect();
}

void TerminalViews::SetLockCaption(job::LockPanel panel, uint8_t bit, std::string_view caption) {
    if (bit >= job::kLockCellCount) return;
    auto& cells = panel == job::LockPanel::Read ? Options.RdLock : Options.WtErsLock;
    cells[bit] = std::string(caption);
}

void TerminalViews::SetFileLabel(std::string_view text) {
    // The label itself is not printed; its text only serves as a captured problem, and an empty
    // text is no problem.
    if (!text.empty()) Note(text);
}

}  // namespace kelvor::cli

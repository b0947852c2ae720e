#pragma once

// Recording fakes of the window's side of the seam, shared by the logic tests.

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "link/SerialPort.h"
#include "seam/Dialogs.h"
#include "seam/InfoLog.h"
#include "seam/PortList.h"
#include "seam/WindowShell.h"

namespace kelvor::testing {

class FakeLog : public seam::InfoLog {
  public:
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    void Clear() override { lines.clear(); }
    std::vector<std::string> lines;
};

class FakeDialogs : public seam::Dialogs {
  public:
    void Information(std::string_view text) override { infos.emplace_back(text); }
    void Warning(std::string_view text) override { warnings.emplace_back(text); }
    void Error(std::string_view text) override { errors.emplace_back(text); }
    seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        verifyQuestions.emplace_back(text);
        return verifyAnswer;
    }
    // Each call uses up one queued answer: with two paths queued, the third call reports a cancel.
    // On a cancel *path is left as it was, but the filter and selection are still recorded.
    bool OpenFileName(std::string_view filter, int selected, std::string* path) override {
        lastFilter = std::string(filter);
        lastSelected = selected;
        if (openPaths.empty()) return false;
        *path = openPaths.front();
        openPaths.pop_front();
        return true;
    }
    bool SaveFileName(std::string_view filter, int selected, std::string* path) override {
        lastFilter = std::string(filter);
        lastSelected = selected;
        // Unlike the open dialog's answers, this one is not used up, so repeated saves get the
        // same path.
        if (savePath.empty()) return false;
        *path = savePath;
        return true;
    }
    std::vector<std::string> infos, warnings, errors, verifyQuestions;
    seam::VerifyAnswer verifyAnswer = seam::VerifyAnswer::Yes;
    std::deque<std::string> openPaths;  // answers of the open dialog, in order; empty = cancel
    std::string savePath;               // empty = cancel
    std::string lastFilter;
    int lastSelected = 0;
};

class FakePortList : public seam::PortList {
  public:
    void ClearEntries() override { entries.clear(); }
    void AddEntry(const std::string& name) override {
        // Inserting at the upper bound keeps the list sorted, provided it was sorted before, and
        // keeps duplicates. The order is by character, so COM10 lands between COM1 and COM2.
        entries.insert(std::upper_bound(entries.begin(), entries.end(), name), name);
    }
    void RemoveEntry(const std::string& name) override {
        // Removes one entry at most, even when the name is there twice; an unknown name changes
        // nothing.
        const auto at = std::find(entries.begin(), entries.end(), name);
        if (at != entries.end()) entries.erase(at);
    }
    size_t EntryCount() const override { return entries.size(); }
    // An index past the end throws std::out_of_range, which makes the test fail visibly.
    std::string Entry(size_t index) const override { return entries.at(index); }
    void SetText(const std::string& value) override { text = value; }
    std::string Text() const override { return text; }
    std::vector<std::string> entries;
    std::string text;
};

class FakeShell : public seam::WindowShell {
  public:
    void Beep() override { ++beeps; }
    void BringChipSettingToFront() override { ++frontCalls; }
    void SetInfoPanelCaption(std::string_view text) override { infoPanel = std::string(text); }
    void SetCounterPanel(std::string_view text) override { counterPanel = std::string(text); }
    void SetTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    int beeps = 0;
    int frontCalls = 0;
    std::string infoPanel = "Device = ??????";
    std::string counterPanel = "Counter : 0";
    bool timerEnabled = true;
};

// A serial port that records every write; open succeeds unless openError is set.
class FakeSerialPort : public link::SerialPort {
  public:
    bool Open(const std::string& name, std::string* error) override {
        // Recorded before the outcome is decided, so a test can also see which port a failed open
        // tried.
        openedName = name;
        if (!openError.empty()) {
            if (error) *error = openError;
            return false;
        }
        open = true;
        return true;
    }
    bool IsOpen() const override { return open; }
    void Close() override { open = false; }
    bool Write(const uint8_t* bytes, size_t count) override {
        // Refused writes leave no record, so writes holds just what went out through an open port.
        if (!open || count == 0) return false;
        writes.emplace_back(bytes, bytes + count);
        return true;
    }
    [[nodiscard]] bool NeedsSettling() const override { return settles; }
    bool open = false;
    bool settles = true;
    std::string openError;
    std::string openedName;
    std::vector<std::vector<uint8_t>> writes;
};

}  // namespace kelvor::testing

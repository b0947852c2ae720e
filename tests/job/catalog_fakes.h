#pragma once

// A recording chip view, for the catalog tests and the chip window tests.

#include <functional>
#include <string>
#include <vector>

#include "job/ChipView.h"

namespace kelvor::testing::catalog {

class FakeChipView : public job::ChipView {
  public:
    void SetMCUNameEditText(std::string_view text) override {
        editText = std::string(text);
        ++editWrites;
    }
    void ApplyFamilySetup(const job::FamilySetup& setup) override { setups.push_back(setup); }
    void SetFlashSizeLabel(std::string_view caption, bool visible) override {
        flashLabel = std::string(caption);
        flashLabelVisible = visible;
        ++flashLabelWrites;
    }
    job::ChipMenuGeometry MenuGeometry() const override { return geometry; }
    void ShowChipSelect(job::ChipMenuPoint menuAt) override {
        shownAt.push_back(menuAt);
        if (whileShown) whileShown();
    }

    std::string editText;
    int editWrites = 0;
    std::vector<job::FamilySetup> setups;
    std::string flashLabel;
    bool flashLabelVisible = false;
    int flashLabelWrites = 0;
    job::ChipMenuGeometry geometry;
    std::vector<job::ChipMenuPoint> shownAt;
    // What the operator does while the chip window is open (nothing: dismissed).
    std::function<void()> whileShown;
};

}  // namespace kelvor::testing::catalog

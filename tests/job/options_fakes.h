#pragma once

// Recording fakes of the option window and the hex viewer for the option and lock tests.

#include <cstdint>
#include <string>
#include <vector>

#include "job/ImageView.h"
#include "job/OptionView.h"

namespace kelvor::testing::options {

class FakeOptionView : public job::OptionView {
  public:
    job::OptionState ReadOptions() const override { return state; }
    void SetSerialText(std::string_view text) override {
        state.SNEdit = std::string(text);
        ++serialTextWrites;
    }
    void SetLockCaption(job::LockPanel panel, uint8_t bit, std::string_view caption) override {
        auto& cells = panel == job::LockPanel::Read ? state.RdLock : state.WtErsLock;
        cells.at(bit) = std::string(caption);
        ++captionWrites;
    }
    void SetLockSiM3Checked(bool checked) override { state.ChkBoxLockSiM3x = checked; }
    void SetSerialControlsEnabled(bool enabled) override { serialEnabled.push_back(enabled); }
    void SetQuantityLimitEnabled(bool enabled) override { quantityEnabled.push_back(enabled); }
    void SetStableTimesEnabled(bool enabled) override { stableEnabled.push_back(enabled); }

    job::OptionState state;
    int serialTextWrites = 0;
    int captionWrites = 0;
    std::vector<bool> serialEnabled, quantityEnabled, stableEnabled;
};

// Records each cell and row refresh with what the image held at that moment.
class FakeImageView : public job::ImageView {
  public:
    struct Cell {
        uint32_t address;
        uint8_t value;
    };
    void SetFilePath(std::string_view) override {}
    void SetImageName(std::string_view) override {}
    void SetImageVersion(std::string_view) override {}
    void SetImageDate(std::string_view) override {}
    void SetFileLabel(std::string_view) override {}
    void FillHexViewer(const job::ImageBuffer&, uint32_t, uint32_t, job::HexLayout) override {
        ++fills;
    }
    void RefreshHexRows(const job::ImageBuffer&, uint32_t address) override {
        rows.push_back(address);
    }
    void RefreshHexCell(const job::ImageBuffer& image, uint32_t address) override {
        cells.push_back({address, address < image.size() ? image[address] : uint8_t{0}});
    }

    int fills = 0;
    std::vector<uint32_t> rows;
    std::vector<Cell> cells;
};

}  // namespace kelvor::testing::options

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvor::link {

enum class GaugeColour : uint8_t { Blue, Red };

// A channel's progress gauge. Unlike a plain progress bar, a progress outside 0..maximum is
// clamped, and lowering the maximum below the progress lowers the progress.
class GaugeModel {
  public:
    void SetProgress(int32_t value);
    void SetMaximum(int32_t maximum);
    void SetColour(GaugeColour colour);
    // The channel's outcome after its operation ("OK", "Unplugged", ...), shown in place of
    // the percentage; empty while an operation runs and before the first.
    void SetNote(std::string_view note);

    [[nodiscard]] int32_t Progress() const { return progress_; }
    [[nodiscard]] int32_t Maximum() const { return maximum_; }
    [[nodiscard]] GaugeColour Colour() const { return colour_; }
    [[nodiscard]] const std::string& Note() const { return note_; }
    // Progress as a whole percentage of the range, as shown in the bar's middle.
    [[nodiscard]] int32_t Percent() const;

    // Called after every change, so a view can repaint.
    std::function<void()> OnChanged;

  private:
    void Changed() const {
        if (OnChanged) OnChanged();
    }
    int32_t progress_ = 0;
    int32_t maximum_ = 100;
    GaugeColour colour_ = GaugeColour::Blue;
    std::string note_;
};

}  // namespace kelvor::link

/*
 * Holds a gauge's progress, maximum, colour and note, keeps progress within 0 and the maximum, and
 * calls Changed after each update; an identical note is ignored.
 */
#include "link/GaugeModel.h"

#include <algorithm>

namespace kelvor::link {

void GaugeModel::SetProgress(int32_t value) {
    progress_ = std::clamp(value, 0, maximum_);
    Changed();
}

void GaugeModel::SetMaximum(int32_t maximum) {
    maximum_ = std::max(maximum, 0);
    progress_ = std::min(progress_, maximum_);
    Changed();
}

void GaugeModel::SetColour(GaugeColour colour) {
    colour_ = colour;
    Changed();
}

void GaugeModel::SetNote(std::string_view note) {
    if (note == note_) return;
    note_.assign(note);
    Changed();
}

int32_t GaugeModel::Percent() const {
    if (maximum_ <= 0) return 0;
    // Widened first, as progress above 21,474,836 times 100 overflows 32 bits; 2 of 3 gives 66.
    return static_cast<int32_t>(static_cast<int64_t>(progress_) * 100 / maximum_);
}

}  // namespace kelvor::link

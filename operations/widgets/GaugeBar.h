#pragma once

#include <QProgressBar>

#include "operations/GaugeModel.h"

namespace kelvor::ops {

// Shows a GaugeModel: the model keeps the clamping rules, the bar only displays them.
// A change costs what a plain progress bar's does: the style sheet is set again only when
// the colour changes, and the bar is painted once per turn of the event loop at most.
class GaugeBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit GaugeBar(QWidget* parent = nullptr);
    GaugeModel& Model() { return model_; }

  private:
    void Show();
    void ShowColour(GaugeColour colour);
    GaugeModel model_;
    GaugeColour shownColour_ = GaugeColour::Blue;
};

}  // namespace kelvor::ops

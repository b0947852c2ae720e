#pragma once

#include <QColor>
#include <QProgressBar>

#include "operations/GaugeModel.h"

namespace kelvor::ops {

// Shows a GaugeModel: the model keeps the clamping rules, the bar only displays them.
// A change costs what a plain progress bar's does, or less: the bar draws itself (a grey
// frame, white ground, the chunk in the model's colour and the percentage in black), and
// all changes of one turn of the event loop are painted once.
class GaugeBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit GaugeBar(QWidget* parent = nullptr);
    GaugeModel& Model() { return model_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Show();
    GaugeModel model_;
    GaugeColour shownColour_ = GaugeColour::Blue;
};

}  // namespace kelvor::ops

#pragma once

#include <QColor>
#include <QProgressBar>

#include "link/GaugeModel.h"

namespace kelvor::ops {

// Shows a GaugeModel: the model keeps the clamping rules, the bar only displays them.
// A change costs what a plain progress bar's does, or less: the bar draws itself (a grey
// frame, white ground, the chunk in the model's colour and the percentage in black), covers
// its whole rectangle (nothing beneath it is painted again), and its changes are painted at
// most once per frame (PaintPacer); value() and text() follow the model at once.
class PaintPacer;

class GaugeBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit GaugeBar(QWidget* parent = nullptr);
    link::GaugeModel& Model() { return model_; }
    PaintPacer& Pacer() { return *pacer_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Show();
    link::GaugeModel model_;
    PaintPacer* pacer_ = nullptr;
    link::GaugeColour shownColour_ = link::GaugeColour::Blue;
};

}  // namespace kelvor::ops

#pragma once

#include <QProgressBar>

#include "operations/GaugeModel.h"

namespace kelvor::ops {

// Shows a GaugeModel: the model keeps the clamping rules, the bar only displays them.
class GaugeBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit GaugeBar(QWidget* parent = nullptr);
    GaugeModel& Model() { return model_; }

  private:
    void Repaint();
    GaugeModel model_;
};

}  // namespace kelvor::ops

#include "operations/widgets/GaugeBar.h"

namespace kelvor::ops {

GaugeBar::GaugeBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
    setEnabled(false);
    model_.OnChanged = [this] { Repaint(); };
    Repaint();
}

void GaugeBar::Repaint() {
    // The model is already clamped, so setRange cannot reset the value here.
    setRange(0, model_.Maximum() > 0 ? model_.Maximum() : 1);
    setValue(model_.Maximum() > 0 ? model_.Progress() : 0);
    const char* colour = model_.Colour() == GaugeColour::Red ? "#d01010" : "#1030d0";
    setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; background: white; "
                                 "color: black; text-align: center; }"
                                 "QProgressBar::chunk { background: %1; }")
                      .arg(QLatin1String(colour)));
}

}  // namespace kelvor::ops

#include "operations/widgets/GaugeBar.h"

namespace kelvor::ops {

GaugeBar::GaugeBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
    setEnabled(false);
    ShowColour(model_.Colour());
    model_.OnChanged = [this] { Show(); };
    Show();
}

void GaugeBar::ShowColour(GaugeColour colour) {
    shownColour_ = colour;
    const char* chunk = colour == GaugeColour::Red ? "#d01010" : "#1030d0";
    setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #808080; background: white; "
                                 "color: black; text-align: center; }"
                                 "QProgressBar::chunk { background: %1; }")
                      .arg(QLatin1String(chunk)));
}

void GaugeBar::Show() {
    if (model_.Colour() != shownColour_) ShowColour(model_.Colour());
    // The model is already clamped, so setRange cannot reset the value here.
    const int maximum = model_.Maximum() > 0 ? model_.Maximum() : 1;
    const int value = model_.Maximum() > 0 ? model_.Progress() : 0;
    if (maximum == this->maximum() && value == this->value()) return;
    // A progress bar paints at once when its shown step changes; with updates held off it
    // only marks itself for the next paint, so all changes of one turn cost one paint.
    const bool deferPaint = updatesEnabled();
    if (deferPaint) setUpdatesEnabled(false);
    setRange(0, maximum);
    setValue(value);
    if (deferPaint) setUpdatesEnabled(true);
}

}  // namespace kelvor::ops

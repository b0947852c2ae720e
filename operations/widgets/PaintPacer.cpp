#include "operations/widgets/PaintPacer.h"

#include <QWidget>

namespace kelvor::ops {

PaintPacer::PaintPacer(QWidget& widget) : QObject(&widget), widget_(widget) {
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &PaintPacer::EndFrame);
}

void PaintPacer::Changing() {
    if (frame_.isActive()) return;
    widget_.setUpdatesEnabled(false);
    frame_.start();
}

void PaintPacer::EndFrame() {
    frame_.stop();
    if (BeforePaint) BeforePaint();
    // Switching updates on again asks for one paint of the whole widget.
    widget_.setUpdatesEnabled(true);
}

}  // namespace kelvor::ops

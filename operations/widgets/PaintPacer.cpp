#include "operations/widgets/PaintPacer.h"

#include <QWidget>

namespace kelvor::ops {

PaintPacer::PaintPacer(QWidget& widget, bool holdPaints)
    : QObject(&widget), widget_(widget), holdPaints_(holdPaints) {
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, &PaintPacer::EndFrame);
}

void PaintPacer::Changing() {
    if (frame_.isActive()) return;
    if (holdPaints_) widget_.setUpdatesEnabled(false);
    frame_.start();
}

void PaintPacer::EndFrame() {
    frame_.stop();
    if (BeforePaint) BeforePaint();
    // Switching updates on again asks for one paint of the whole widget.
    if (holdPaints_) widget_.setUpdatesEnabled(true);
}

}  // namespace kelvor::ops

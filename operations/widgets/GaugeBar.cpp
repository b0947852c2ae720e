#include "operations/widgets/GaugeBar.h"

#include <QEvent>
#include <QPainter>

#include "operations/widgets/PaintPacer.h"

#include <algorithm>

namespace kelvor::ops {

namespace {

QColor ChunkColour(link::GaugeColour colour) {
    return colour == link::GaugeColour::Red ? QColor(0xd0, 0x10, 0x10) : QColor(0x10, 0x30, 0xd0);
}

}  // namespace

GaugeBar::GaugeBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));  // or the model's note
    setEnabled(false);
    pacer_ = new PaintPacer(*this);
    model_.OnChanged = [this] { Show(); };
    Show();
}

void GaugeBar::Show() {
    bool changed = false;
    if (model_.Colour() != shownColour_) {
        shownColour_ = model_.Colour();
        changed = true;
    }
    // The model is already clamped, so setRange cannot reset the value here.
    const int maximum = model_.Maximum() > 0 ? model_.Maximum() : 1;
    const int value = model_.Maximum() > 0 ? model_.Progress() : 0;
    const QString format =
        model_.Note().empty()
            ? QStringLiteral("%p%")
            : QString::fromStdString(model_.Note()).replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (format != this->format()) {
        changed = true;
        pacer_->Changing();
        setFormat(format);
    }
    if (maximum != this->maximum() || value != this->value() || changed) {
        // Updates are held until the frame ends: a progress bar, which paints at once when its
        // shown step changes, then only takes the new values.
        pacer_->Changing();
        setRange(0, maximum);
        setValue(value);
    }
}

bool GaugeBar::event(QEvent* event) {
    const bool handled = QProgressBar::event(event);
    // The style's polish clears this; the bar paints every pixel of its rectangle.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    return handled;
}

void GaugeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(Qt::white);
    painter.drawRect(frame);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const qint64 span = static_cast<qint64>(maximum()) - minimum();
    const qint64 done = std::max<qint64>(0, static_cast<qint64>(value()) - minimum());
    const int width = span > 0 ? static_cast<int>(inside.width() * done / span) : 0;
    painter.fillRect(QRect(inside.left(), inside.top(), width, inside.height()),
                     ChunkColour(shownColour_));
    // An outcome stands on the full bar, in white; a percentage in black.
    painter.setPen(model_.Note().empty() ? QColor(Qt::black) : QColor(Qt::white));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kelvor::ops

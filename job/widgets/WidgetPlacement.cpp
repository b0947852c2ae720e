/*
 * Measures how far a label's text reaches in pixels and makes a caption fit, first by widening the
 * label, then by drawing its letters closer.
 */
#include "job/widgets/WidgetPlacement.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace kelvor::job {

namespace {

// Tighter than this and the glyphs of a caption start to touch.
constexpr double kTightestSpacing = -1.0;
constexpr double kSpacingStep = 0.25;

int InkWidth(const QFont& font, const QString& text) {
    QString visible = text;
    while (!visible.isEmpty() && visible.back().isSpace()) visible.chop(1);
    if (visible.isEmpty()) return 0;
    // The ink may start right of the origin, so its offset counts too: x = 2 with width 40 needs
    // 42 pixels.
    const QRect ink = QFontMetrics(font).tightBoundingRect(visible);
    return std::max(0, ink.x() + ink.width());
}

}  // namespace

int CaptionInkWidth(const QLabel& label) {
    return label.contentsMargins().left() + label.margin() + InkWidth(label.font(), label.text());
}

void FitCaption(QLabel* label, int right) {
    // Never less than the present width, so a label is not shrunk.
    const int room = std::max(label->width(), right - label->x());
    const int needed = CaptionInkWidth(*label);
    if (needed <= label->width()) return;
    label->resize(std::min(room, needed), label->height());
    QFont font = label->font();
    // Tries at most four spacings: -0.25, -0.5, -0.75 and -1.0.
    for (double spacing = -kSpacingStep;
         CaptionInkWidth(*label) > label->width() && spacing >= kTightestSpacing;
         spacing -= kSpacingStep) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        label->setFont(font);
    }
}

}  // namespace kelvor::job

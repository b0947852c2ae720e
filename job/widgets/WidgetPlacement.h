#pragma once

#include <QString>
#include <QWidget>

class QLabel;

#include "editions/WindowTexts.h"

namespace kelvor::job {

// Texts of the edition tables are UTF-8.
inline QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// Names a control as the system does and puts it at its place in its parent.
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

template <typename W>
W* Place(W* widget, const char* name, const editions::Rect& r) {
    return Place(widget, name, r.left, r.top, r.width, r.height);
}

// Fits a caption's text into its place: widens the label up to `right` (the left edge of the
// control beside it) and, where the face in use is still too wide, tightens the letter
// spacing a little. The layout was drawn for a narrower face than most systems have.
void FitCaption(QLabel* label, int right);

// The pixel width the caption's visible text needs (trailing blanks and empty ink excluded).
[[nodiscard]] int CaptionInkWidth(const QLabel& label);

}  // namespace kelvor::job

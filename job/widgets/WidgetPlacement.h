#pragma once

#include <QString>
#include <QWidget>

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

}  // namespace kelvor::job

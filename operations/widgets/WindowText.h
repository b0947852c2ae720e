#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

#include "editions/WindowTexts.h"

// Small helpers shared by the main window's files.
namespace kelvor::ops::window {

// Texts of the edition tables and of the logic are UTF-8.
inline QString Q(const char* text) {
    return QString::fromUtf8(text);
}
inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline void Place(QWidget* w, const editions::Rect& r) {
    w->setGeometry(r.left, r.top, r.width, r.height);
}

}  // namespace kelvor::ops::window

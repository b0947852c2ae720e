// The main window's keys: Space and Enter run Auto wherever the focus is.
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include "operations/widgets/TSilabProgrammer.h"

namespace kelvor::ops {

bool TSilabProgrammer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Key preview: the window sees the key once, on its way to the focused control.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QWidget* focus = QApplication::focusWidget();
        if (widget != nullptr && widget->window() == this &&
            (widget == focus || (!focus && widget == this))) {
            FormKeyPress(static_cast<QKeyEvent*>(event)->key());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TSilabProgrammer::FormKeyPress(int key) {
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // A family without Auto hides its button but leaves it enabled: the key must not reach it.
    if (!AutoSpdBtn->isEnabled() || !AutoSpdBtn->isVisible()) return false;
    AutoSpdBtn->click();
    return true;
}

}  // namespace kelvor::ops

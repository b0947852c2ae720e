#pragma once

#include <QEvent>
#include <QObject>
#include <QTest>

namespace kelvor::ops::testing_paints {

// Counts the paint events of the widget it filters.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Turns the event loop until the widget was painted, at most ms; whether it was.
inline bool WaitForPaint(const PaintCounter& counter, int ms) {
    return QTest::qWaitFor([&] { return counter.paints > 0; }, ms);
}

}  // namespace kelvor::ops::testing_paints

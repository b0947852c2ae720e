#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kelvor::testing {

// Runs the event loop until done() holds or limitMs have passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

}  // namespace kelvor::testing

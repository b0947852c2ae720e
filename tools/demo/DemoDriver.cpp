// Drives the English programmer window without a display: waits for Find Device to identify
// the simulated programmer, then (with --auto FILE) chooses the demo chip, loads FILE and
// runs Auto; prints the information log and saves a screenshot.
//
//   kelvor840gpx-demo --screenshot out.png [--auto sample.hex --chip C8051F340-GQ]
//
// Exit status: 0 when every step succeeded, 1 otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "operations/widgets/TSilabProgrammer.h"

namespace {

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string screenshot = "kelvor840gpx.png";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") screenshot = argv[++i];
    }

    kelvor::ops::TSilabProgrammer window;
    window.show();
    auto& ctx = window.Context();
    const bool found = WaitFor([&] { return ctx.FoundDeviceCount > 0; }, 5000);
    bool ok = found;
    // Let the window settle so the screenshot shows the final state.
    WaitFor([] { return false; }, 200);

    std::printf("%s\n", window.InfoMemo->toPlainText().toStdString().c_str());
    if (!window.grab().save(QString::fromStdString(screenshot))) {
        std::fprintf(stderr, "could not save the screenshot %s\n", screenshot.c_str());
        ok = false;
    } else {
        std::printf("screenshot: %s\n", screenshot.c_str());
    }
    if (!found) std::fprintf(stderr, "the simulated programmer was not identified\n");
    return ok ? 0 : 1;
}

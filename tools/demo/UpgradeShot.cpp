// Opens the firmware upgrade tool offscreen against whatever upgrade devices are announced,
// lets its search run, and saves a screenshot of the window.
//
//   kelvor840gpx-upgrade-shot --screenshot out.png [--release FILE] [--wait-ms N]

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/widgets/TFirmWareUG.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString screenshot = QStringLiteral("upgrade-tool.png");
    // The default is the set found for the program's own folder; --release replaces it. If none
    // exists this is still a path, the first place searched.
    QString release = QString::fromStdString(
        kelvor::upgrade::FindReleaseSet(QCoreApplication::applicationDirPath().toStdString()));
    int waitMs = 1500;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") screenshot = QString::fromLocal8Bit(argv[++i]);
        if (arg == "--release") release = QString::fromLocal8Bit(argv[++i]);
        if (arg == "--wait-ms") waitMs = std::stoi(argv[++i]);
    }
    // The window works on a reference to this object, so it is declared first and thereby
    // destroyed after the window.
    auto devices = kelvor::platform::CreateUsbSerialDevices(kelvor::platform::UsbSerialOptions{});
    kelvor::upgrade::TFirmWareUG window(*devices, release);
    window.show();
    QElapsedTimer clock;
    // Waits the full time whether or not the search has found something; a slower search needs a
    // larger --wait-ms. The exit code tells only whether the picture was saved, not what the
    // search found.
    clock.start();
    while (clock.elapsed() < waitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window.grab().save(screenshot)) {
        std::fprintf(stderr, "could not save %s\n", screenshot.toStdString().c_str());
        return 1;
    }
    std::printf("screenshot: %s\n", screenshot.toStdString().c_str());
    return 0;
}

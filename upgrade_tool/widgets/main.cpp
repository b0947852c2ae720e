#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QString>

#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/UpgradeTexts.h"
#include "upgrade_tool/widgets/TFirmWareUG.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(kelvor::upgrade::upgradeTexts().applicationTitle));
    // The installed desktop entry and its icon, for the desktop's task list.
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvor840gpx-fwup"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kelvor840gpx-fwup.svg")));
    auto devices = kelvor::platform::CreateUsbSerialDevices(kelvor::platform::UsbSerialOptions{});
    // The production set beside the program or in the data folder, else the demo set.
    const QString release = QString::fromStdString(
        kelvor::upgrade::FindReleaseSet(QCoreApplication::applicationDirPath().toStdString()));
    const QString marks = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          "/kelvor840gpx/upgrade-marks.ini";
    kelvor::upgrade::TFirmWareUG window(*devices, release, marks);
    window.show();
    return app.exec();
}

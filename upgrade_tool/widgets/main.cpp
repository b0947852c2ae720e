#include <QApplication>
#include <QIcon>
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
    // The release set travels beside the program file.
    const QString release = QCoreApplication::applicationDirPath() + "/" +
                            QString::fromLatin1(kelvor::upgrade::kReleaseFileName);
    kelvor::upgrade::TFirmWareUG window(*devices, release);
    window.show();
    return app.exec();
}

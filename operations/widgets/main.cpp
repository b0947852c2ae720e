#include <QApplication>

#include "editions/WindowTexts.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(kelvor::editions::windowTexts().ApplicationTitle));
    QApplication::setOrganizationName(QStringLiteral("Kelvor"));
    kelvor::ops::TSilabProgrammer window;
    window.show();
    window.Jobs->RestoreLastJob();
    return QApplication::exec();
}

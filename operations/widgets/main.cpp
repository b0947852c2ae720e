#include <QApplication>

#include "editions/WindowTexts.h"
#include "operations/widgets/TSilabProgrammer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(kelvor::editions::windowTexts().ApplicationTitle));
    kelvor::ops::TSilabProgrammer window;
    window.show();
    return QApplication::exec();
}

#include <QApplication>
#include <QCommandLineParser>

#include "editions/WindowTexts.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto& texts = kelvor::editions::windowTexts();
    QApplication::setApplicationName(QString::fromUtf8(texts.ApplicationTitle));
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(texts.DesktopFileName));
    QApplication::setOrganizationName(QStringLiteral("Kelvor"));
    // A job or object file to open, as the file manager passes it.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A job (.kjob) or object file to open."),
                                 QStringLiteral("[file]"));
    parser.process(app);
    kelvor::ops::TSilabProgrammer window;
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    kelvor::ops::OpenAtStart(window, parser.positionalArguments());
    return QApplication::exec();
}

// Drives the English programmer window without a display, as an operator would: waits for
// Find Device to identify the simulated programmer; with --auto FILE it then picks the chip
// from the chip menu, loads FILE and runs Auto. It prints the information log, saves a
// screenshot and exits 0 only when every step succeeded.
//
//   kelvor840gpx-demo --screenshot out.png [--chip C8051F340-GQ --auto sample.hex]

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>

#include "editions/OperationTexts.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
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

// The window's boxes, except that the open dialog is answered with the demo file.
class ScriptedDialogs : public kelvor::ops::Dialogs {
  public:
    ScriptedDialogs(kelvor::ops::Dialogs& window, std::string file)
        : window_(window), file_(std::move(file)) {}
    void Information(std::string_view text) override { Report("information", text); }
    void Warning(std::string_view text) override { Report("warning", text); }
    void Error(std::string_view text) override { Report("error", text); }
    kelvor::ops::VerifyAnswer VerifyDifference(std::string_view text) override {
        Report("verify difference", text);
        return kelvor::ops::VerifyAnswer::Abort;
    }
    bool OpenFileName(std::string_view, int, std::string* path) override {
        *path = file_;
        return true;
    }
    bool SaveFileName(std::string_view filter, int selected, std::string* path) override {
        return window_.SaveFileName(filter, selected, path);
    }
    int boxes = 0;

  private:
    void Report(const char* kind, std::string_view text) {
        ++boxes;
        std::fprintf(stderr, "[%s box] %.*s\n", kind, static_cast<int>(text.size()), text.data());
    }
    kelvor::ops::Dialogs& window_;
    std::string file_;
};

QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* inner = FindAction(action->menu(), text)) return inner;
        } else if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

bool LogHas(const kelvor::ops::TSilabProgrammer& w, const QString& line) {
    return w.InfoMemo->toPlainText().split(QLatin1Char('\n')).contains(line);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string screenshot = "kelvor840gpx.png";
    std::string autoFile;
    QString chip = QStringLiteral("C8051F340-GQ");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") screenshot = argv[++i];
        if (arg == "--auto") autoFile = argv[++i];
        if (arg == "--chip") chip = QString::fromUtf8(argv[++i]);
    }

    kelvor::ops::TSilabProgrammer window;
    window.show();
    auto& ctx = window.Context();
    ScriptedDialogs dialogs(window, autoFile);
    ctx.Boxes = &dialogs;

    bool ok = WaitFor([&] { return ctx.FoundDeviceCount > 0; }, 5000);
    if (!ok) std::fprintf(stderr, "the simulated programmer was not identified\n");

    if (ok && !autoFile.empty()) {
        // The chip menu pops up when the chip window shows; choose the entry from it.
        QTimer::singleShot(200, [&] {
            if (QAction* entry = FindAction(window.ChipSelectForm->PopupMenuSilab(), chip)) {
                entry->trigger();
            } else {
                std::fprintf(stderr, "no chip entry %s\n", chip.toStdString().c_str());
                window.ChipSelectForm->reject();
            }
        });
        window.GroupBox1->DevButton->click();
        ok = ctx.Job.ChipSelected && window.GroupBox1->MCUNameEdit->text() == chip;
        if (ok) {
            window.SpdBtnOpen->click();
            ok = ctx.Job.ImageLoaded && dialogs.boxes == 0;
            if (!ok) std::fprintf(stderr, "the image %s was not loaded\n", autoFile.c_str());
        }
        if (ok) {
            window.AutoSpdBtn->click();
            // Channel 1 writes its step lines behind the plain prefix.
            const auto& texts = kelvor::editions::operationTexts();
            const QString lockLine =
                QString::fromUtf8(texts.StepPrefix) + QString::fromUtf8(texts.LockSuccess);
            WaitFor([&] { return !ctx.Channel(1).Busy && !ctx.Channel(1).AutoMode; }, 60000);
            ok = LogHas(window, lockLine) && ctx.ProgrammedCount == 1;
            if (!ok) std::fprintf(stderr, "the Auto run did not end with the lock byte written\n");
        }
    }
    // Let the window settle so the screenshot shows the final state.
    WaitFor([] { return false; }, 200);

    std::printf("%s\n", window.InfoMemo->toPlainText().toStdString().c_str());
    if (!window.grab().save(QString::fromStdString(screenshot))) {
        std::fprintf(stderr, "could not save the screenshot %s\n", screenshot.c_str());
        ok = false;
    } else {
        std::printf("screenshot: %s\n", screenshot.c_str());
    }
    return ok ? 0 : 1;
}

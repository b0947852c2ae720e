// Drives the programmer window without a display, as an operator would: waits for Find
// Device to identify the simulated programmer; with --auto FILE it then picks the chip from
// the chip menu, loads FILE and runs Auto. It prints the information log while the job runs,
// saves a screenshot and exits 0 only when every step succeeded and Auto ended as the chip
// family's own sequence ends.
//
//   kelvor840gpx-demo --screenshot out.png [--chip C8051F340-GQ --auto sample.hex]

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>

#include "editions/OperationTexts.h"
#include "job/ChipCatalog.h"
#include "job/OptionView.h"
#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "link/GaugeModel.h"
#include "operations/widgets/TSilabProgrammer.h"

namespace {

constexpr int kPollMs = 20;

// Runs the event loop, looking at done() every few milliseconds, until it holds or the time
// is up. The loop sleeps between looks. onTick runs at every look (progress output).
bool WaitFor(const std::function<bool()>& done, int timeoutMs,
             const std::function<void()>& onTick = {}) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (onTick) onTick();
        if (done()) loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(kPollMs);
    limit.start(timeoutMs);
    loop.exec();
    if (onTick) onTick();
    return done();
}

// Prints the lines of the information log as they appear, with the time since start.
class LogFollower {
  public:
    LogFollower(const kelvor::ops::TSilabProgrammer& window, const QElapsedTimer& clock)
        : window_(window), clock_(clock) {}
    void Print() {
        const QStringList lines = window_.LogText().split(QLatin1Char('\n'));
        // The log may have been cleared: start again from its top.
        if (lines.size() < printed_) printed_ = 0;
        // The last line may still be empty (the log ends with a newline).
        for (; printed_ < lines.size(); ++printed_) {
            if (printed_ == lines.size() - 1 && lines[printed_].isEmpty()) break;
            std::printf("[%6.2f s] %s\n", static_cast<double>(clock_.elapsed()) / 1000.0,
                        lines[printed_].toStdString().c_str());
        }
        std::fflush(stdout);
    }
    [[nodiscard]] qsizetype Printed() const { return printed_; }

  private:
    const kelvor::ops::TSilabProgrammer& window_;
    const QElapsedTimer& clock_;
    qsizetype printed_ = 0;
};

// How the chip family's Auto sequence ends when it succeeds: the text of its last line, and
// whether the run counts as a programmed chip (only the security lock byte counts).
struct AutoEnd {
    const char* text;
    bool counts;
};

AutoEnd ExpectedAutoEnd(const kelvor::ops::AppContext& ctx) {
    const auto& texts = kelvor::editions::operationTexts();
    switch (ctx.Job.FamilyCode) {
        case kelvor::job::kFamilySi4010:  // one-time memory: Auto is the blank check only
            return {texts.ChipBlank, false};
        case kelvor::job::kFamilyCpt:  // program, then verify
            return {texts.VerifySuccess, true};
        default:
            break;
    }
    // A programmed part counts, with or without the lock byte.
    const bool lock = ctx.Options == nullptr || ctx.Options->ReadOptions().EnSecuChkBox;
    return lock ? AutoEnd{texts.LockSuccess, true} : AutoEnd{texts.VerifySuccess, true};
}

// The window's boxes, except that the open dialog is answered with the demo file.
class ScriptedDialogs : public kelvor::seam::Dialogs {
  public:
    ScriptedDialogs(kelvor::seam::Dialogs& window, std::string file)
        : window_(window), file_(std::move(file)) {}
    void Information(std::string_view text) override { Report("information", text); }
    void Warning(std::string_view text) override { Report("warning", text); }
    void Error(std::string_view text) override { Report("error", text); }
    kelvor::seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        Report("verify difference", text);
        return kelvor::seam::VerifyAnswer::Abort;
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
    kelvor::seam::Dialogs& window_;
    std::string file_;
};

// Whether a line from index first on ends with text.
bool LogHasFrom(const kelvor::ops::TSilabProgrammer& w, qsizetype first, const QString& text) {
    const QStringList lines = w.LogText().split(QLatin1Char('\n'));
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (lines[i].endsWith(text)) return true;
    }
    return false;
}

// The offscreen platform's notices about window raising and keyboard grabs (the chip menu
// pops up) say nothing about the job; everything else is passed on.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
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
    QElapsedTimer clock;
    clock.start();
    LogFollower log(window, clock);
    const auto print = [&] { log.Print(); };

    bool ok = WaitFor([&] { return ctx.FoundDeviceCount > 0; }, 5000, print);
    if (!ok) std::fprintf(stderr, "demo: the simulated programmer was not identified\n");

    if (ok && !autoFile.empty()) {
        // The chip menu pops up when the chip window shows; choose the entry from it.
        QTimer::singleShot(200, [&] {
            if (QAction* entry = window.ChipSelectForm->EntryAction(chip)) {
                entry->trigger();
            } else {
                std::fprintf(stderr, "demo: no chip entry %s\n", chip.toStdString().c_str());
                window.ChipSelectForm->reject();
            }
        });
        window.GroupBox1->DevButton->click();
        ok = ctx.Job.ChipSelected && window.GroupBox1->MCUNameEdit->text() == chip;
        if (ok) {
            window.SpdBtnOpen->click();
            ok = ctx.Job.ImageLoaded && dialogs.boxes == 0;
            if (!ok) std::fprintf(stderr, "demo: the image %s was not loaded\n", autoFile.c_str());
        }
        if (ok) {
            const AutoEnd expected = ExpectedAutoEnd(ctx);
            const uint32_t countBefore = ctx.ProgrammedCount;
            print();
            const qsizetype firstLine = log.Printed();
            kelvor::link::ChannelSession& ch = ctx.Channel(1);
            // The button of a family without Auto (Si4010) is hidden; its Auto still runs.
            window.AutoSpdBtn->click();
            if (!ch.Busy) {
                std::fprintf(stderr, "demo: Auto did not start\n");
                ok = false;
            } else if (!WaitFor([&] { return !ch.Busy; }, 60000, print)) {
                // The channel's own time-out ends every step long before this.
                std::fprintf(stderr, "demo: the Auto run did not end within 60 s\n");
                ok = false;
            } else {
                const bool failed =
                    ch.Gauge != nullptr && ch.Gauge->Colour() == kelvor::link::GaugeColour::Red;
                const bool endLine =
                    LogHasFrom(window, firstLine, QString::fromUtf8(expected.text));
                const uint32_t counted = ctx.ProgrammedCount - countBefore;
                ok = !failed && endLine && counted == (expected.counts ? 1u : 0u) &&
                     dialogs.boxes == 0;
                if (!ok) {
                    std::fprintf(stderr, "demo: the Auto run did not end with \"%s\"%s\n",
                                 expected.text, failed ? " (it failed)" : "");
                }
            }
        }
    }
    // Let the window settle so the screenshot shows the final state.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    print();

    if (!window.grab().save(QString::fromStdString(screenshot))) {
        std::fprintf(stderr, "demo: could not save the screenshot %s\n", screenshot.c_str());
        ok = false;
    } else {
        std::printf("screenshot: %s\n", screenshot.c_str());
    }
    std::printf("demo: %s after %.2f s\n", ok ? "succeeded" : "FAILED",
                static_cast<double>(clock.elapsed()) / 1000.0);
    return ok ? 0 : 1;
}

// The user guide's picture of four programmers working: starts four simulated programmers
// (SIM1 to SIM4, paced so that the run takes a while) in a private runtime folder, shows the
// English programmer window offscreen, which finds them on channels 1 to 4, picks the chip,
// loads the sample, clicks Auto and saves a screenshot while the four gauges are half way.
// With --failing K, programmer K has a chip cell that does not keep its value: the shot is
// taken when the run has ended, K's verify error standing out among the others' successes.
//
//   kelvor840gpx-several-shot --screenshot out.png --auto sample.hex [--chip C8051F340-GQ]
//                             [--failing K]

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "link/GaugeModel.h"
#include "operations/ReplyHandlers.h"
#include "operations/widgets/GaugeBar.h"
#include "operations/widgets/TSilabProgrammer.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class QuietDialogs : public kelvor::seam::Dialogs {
  public:
    explicit QuietDialogs(std::string file) : file_(std::move(file)) {}
    void Information(std::string_view text) override { Report(text); }
    void Warning(std::string_view text) override { Report(text); }
    void Error(std::string_view text) override { Report(text); }
    kelvor::seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        Report(text);
        return kelvor::seam::VerifyAnswer::Abort;
    }
    bool OpenFileName(std::string_view, int, std::string* path) override {
        *path = file_;
        return true;
    }
    bool SaveFileName(std::string_view, int, std::string*) override { return false; }
    int boxes = 0;

  private:
    void Report(std::string_view text) {
        ++boxes;
        std::fprintf(stderr, "[box] %.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::string file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string screenshot = "several-programmers.png";
    std::string autoFile;
    QString chip = QStringLiteral("C8051F340-GQ");
    int failing = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") screenshot = argv[++i];
        if (arg == "--auto") autoFile = argv[++i];
        if (arg == "--chip") chip = QString::fromUtf8(argv[++i]);
        if (arg == "--failing") failing = std::atoi(argv[++i]);
    }

    // A private runtime folder (QTemporaryDir makes it 0700), so that only these four are seen.
    QTemporaryDir runtime;
    if (!runtime.isValid()) return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString sim =
        QCoreApplication::applicationDirPath() + QStringLiteral("/kelvor840gpx-sim");
    std::array<std::unique_ptr<QProcess>, 4> sims;
    for (int k = 0; k < 4; ++k) {
        auto& p = sims[static_cast<size_t>(k)];
        p = std::make_unique<QProcess>();
        QStringList args{QStringLiteral("--name"), QStringLiteral("SIM%1").arg(k + 1),
                         QStringLiteral("--baud"), QStringLiteral("115200")};
        if (k + 1 == failing) args << QStringLiteral("--weak-cell") << QStringLiteral("0x100");
        p->start(sim, args);
        const QString link = runtime.path() + QStringLiteral("/kelvor840gpx/SIM%1").arg(k + 1);
        if (!p->waitForStarted(5000) ||
            !WaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000)) {
            std::fprintf(stderr, "the simulated programmer SIM%d did not start\n", k + 1);
            return 1;
        }
    }

    kelvor::ops::TSilabProgrammer window;
    window.show();
    auto& ctx = window.Context();
    QuietDialogs dialogs(autoFile);
    ctx.Boxes = &dialogs;
    bool ok = WaitFor([&] { return ctx.FoundDeviceCount == 4; }, 10000);
    if (!ok) std::fprintf(stderr, "the window found %d programmers\n", ctx.FoundDeviceCount);
    if (ok) {
        QTimer::singleShot(200, [&] {
            if (QAction* entry = window.ChipSelectForm->EntryAction(chip)) {
                entry->trigger();
            } else {
                window.ChipSelectForm->reject();
            }
        });
        window.GroupBox1->DevButton->click();
        window.SpdBtnOpen->click();
        ok = ctx.Job.ChipSelected && ctx.Job.ImageLoaded && dialogs.boxes == 0;
        dialogs.boxes = 0;
        if (!ok) std::fprintf(stderr, "the chip or the image was not taken\n");
    }
    if (ok && failing > 0) {
        window.AutoSpdBtn->click();
        ok = WaitFor(
            [&] {
                for (const auto& ch : ctx.Channels) {
                    if (ch.Busy) return false;
                }
                return true;
            },
            120000);
        if (!ok) std::fprintf(stderr, "the run did not end\n");
        ok = ok && dialogs.boxes == 1;
    } else if (ok) {
        window.AutoSpdBtn->click();
        // The program step of the last channel half way.
        const kelvor::link::GaugeModel& last = window.Gauges[3]->Model();
        ok = WaitFor(
            [&] {
                return ctx.Channel(4).Operation == kelvor::ops::kOpProgram && last.Maximum() > 0 &&
                       last.Progress() * 2 >= last.Maximum();
            },
            60000);
        if (!ok) std::fprintf(stderr, "the four programmers did not get half way\n");
    }
    WaitFor([] { return false; }, 100);
    std::printf("%s\n", window.LogText().toStdString().c_str());
    if (!window.grab().save(QString::fromStdString(screenshot))) {
        std::fprintf(stderr, "could not save the screenshot %s\n", screenshot.c_str());
        ok = false;
    }
    for (auto& p : sims) {
        p->closeWriteChannel();
        p->waitForFinished(5000);
    }
    return ok ? 0 : 1;
}

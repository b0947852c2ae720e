#pragma once

// Several simulated programmers for the window: SIM1..SIMn in one private runtime folder,
// each logging the requests it received, and a main window driven as an operator drives it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "operations/AppContext.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "seam/Dialogs.h"
#include "support/SimProcess.h"

namespace kelvor::testing {

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop pause;
        QTimer::singleShot(1, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

class SimFarm {
  public:
    SimFarm() = default;
    SimFarm(const SimFarm&) = delete;
    SimFarm& operator=(const SimFarm&) = delete;
    ~SimFarm() {
        for (int k = 1; k < static_cast<int>(sims_.size()); ++k) Stop(k);
    }

    // Starts SIMk with the extra arguments and waits for its announcement.
    bool Start(int k, const std::vector<std::string>& extra = {}) {
        if (k < 1 || k >= static_cast<int>(sims_.size())) return false;
        QStringList args{QStringLiteral("--name"), Name(k), QStringLiteral("--log"),
                         QString::fromStdString(LogPath(k))};
        for (const std::string& a : extra) args << QString::fromStdString(a);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(KELVOR_SIM_PATH), args);
        if (!process->waitForStarted(5000)) return false;
        sims_[static_cast<size_t>(k)] = std::move(process);
        const QString link = QString::fromStdString(Path(k));
        return WaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000);
    }
    // Ends SIMk (it removes its link) and waits for it.
    void Stop(int k) {
        auto& process = sims_[static_cast<size_t>(k)];
        if (!process) return;
        process->closeWriteChannel();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
    }
    // Kills SIMk at once, as a pulled cable would end it: its link stays behind.
    void Kill(int k) {
        auto& process = sims_[static_cast<size_t>(k)];
        if (!process) return;
        process->kill();
        process->waitForFinished(5000);
        process.reset();
    }
    [[nodiscard]] std::string Path(int k) const {
        return folder_.AnnounceFolder() + "/" + Name(k).toStdString();
    }
    // The requests SIMk received, decoded, in order.
    [[nodiscard]] std::vector<std::vector<uint8_t>> Requests(int k) const {
        std::vector<std::vector<uint8_t>> out;
        QFile file(QString::fromStdString(LogPath(k)));
        if (!file.open(QIODevice::ReadOnly)) return out;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#')) continue;
            std::vector<uint8_t> bytes;
            for (const QByteArray& hex : line.split(' ')) {
                if (!hex.isEmpty()) bytes.push_back(static_cast<uint8_t>(hex.toUInt(nullptr, 16)));
            }
            out.push_back(std::move(bytes));
        }
        return out;
    }

  private:
    static QString Name(int k) { return QStringLiteral("SIM%1").arg(k); }
    [[nodiscard]] std::string LogPath(int k) const {
        return logs_.filePath(Name(k) + QStringLiteral(".log")).toStdString();
    }
    SimProcess folder_;  // the private runtime folder; its own simulator is not started
    QTemporaryDir logs_;
    std::array<std::unique_ptr<QProcess>, link::kChannelCount + 2> sims_{};
};

// The window's boxes, counted; the open dialog answers with a given file.
class CountingDialogs : public seam::Dialogs {
  public:
    explicit CountingDialogs(const std::string& file) : file_(file) {}
    void Information(std::string_view text) override { texts.emplace_back(text); }
    void Warning(std::string_view text) override { texts.emplace_back(text); }
    void Error(std::string_view text) override { texts.emplace_back(text); }
    seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        texts.emplace_back(text);
        return seam::VerifyAnswer::Abort;
    }
    bool OpenFileName(std::string_view, int, std::string* path) override {
        *path = file_;
        return true;
    }
    bool SaveFileName(std::string_view, int, std::string*) override { return false; }
    std::vector<std::string> texts;

  private:
    std::string file_;
};

inline QAction* FindMenuAction(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* inner = FindMenuAction(action->menu(), text)) return inner;
        } else if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Picks the chip from the chip menu and loads the file, as the operator does.
inline bool ChooseChipAndLoad(ops::TSilabProgrammer& window, const char* chip) {
    QTimer::singleShot(50, &window, [&window, chip] {
        if (QAction* entry = FindMenuAction(window.ChipSelectForm->PopupMenuSilab(),
                                            QString::fromLatin1(chip))) {
            entry->trigger();
        } else {
            window.ChipSelectForm->reject();
        }
    });
    window.GroupBox1->DevButton->click();
    window.SpdBtnOpen->click();
    return window.Context().Job.ChipSelected && window.Context().Job.ImageLoaded;
}

inline bool AnyBusy(const ops::AppContext& ctx) {
    for (const auto& ch : ctx.Channels) {
        if (ch.Busy) return true;
    }
    return false;
}

inline const char* kSampleChip = "C8051F340-GQ";
// Made once at start-up: built inside a test body, GCC 12 warns falsely about the copy.
inline const std::string kSamplePath =
    std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex";
inline const std::string& SamplePath() {
    return kSamplePath;
}

inline QStringList Lines(const ops::TSilabProgrammer& w) {
    return w.LogText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The last line of a good Auto run among several programmers: the lock byte, with the
// channel's prefix on every channel.
inline bool AutoSucceeded(const QStringList& lines, int k) {
    return lines.contains(QStringLiteral("> Channel %1: Write Security Lock Byte Success!").arg(k));
}

// A window shown on n programmers, all identified.
struct Rig {
    explicit Rig(int n) : dialogs(SamplePath()), programmers(n) {}
    bool Show() {
        w.show();
        w.Context().Boxes = &dialogs;
        return WaitFor([&] { return w.Context().FoundDeviceCount == programmers; });
    }
    bool Ready() { return ChooseChipAndLoad(w, kSampleChip); }
    bool RunToEnd(QToolButton* button) {
        button->click();
        return WaitFor([&] { return !AnyBusy(w.Context()); }, 60000);
    }
    ops::TSilabProgrammer w;
    CountingDialogs dialogs;
    int programmers;
};

}  // namespace kelvor::testing

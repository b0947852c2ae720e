#pragma once

// The engine against the simulated programmer over a real pseudo-terminal: the simulator
// process, and the application's logic on the Qt serial component with recording fakes for
// the window. Waits are bounded by a patience that only keeps a broken run from hanging;
// nothing is measured.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "../operations/engine_support.h"
#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ChipView.h"
#include "job/ImageJob.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "operations/OperationTimer.h"
#include "platform/QtSerialPort.h"

namespace kelvor::testing::e2e {

using engine::Bytes;
using engine::FakeImageView;
using engine::FakeOptionView;
using Lines = std::vector<std::string>;

constexpr int kPatienceMs = 30000;

// The simulated programmer as a child process; it ends when its standard input closes.
class SimProcess {
  public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { Stop(); }

    bool Start(const QStringList& extra) {
        static int counter = 0;
        const QString name = QStringLiteral("E2E%1n%2").arg(::getpid()).arg(++counter);
        logPath_ = dir_.filePath(name + QStringLiteral(".log")).toStdString();
        QStringList args{QStringLiteral("--name"), name, QStringLiteral("--log"),
                         QString::fromStdString(logPath_)};
        args << extra;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KELVOR_SIM_PATH), args);
        if (!process_.waitForStarted(kPatienceMs)) return false;
        // "<link> -> <terminal>"
        QByteArray line;
        while (!line.contains(" -> ")) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(kPatienceMs)) return false;
            if (process_.canReadLine()) line = process_.readLine().trimmed();
        }
        terminal_ = line.mid(line.indexOf(" -> ") + 4).toStdString();
        return !terminal_.empty();
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    [[nodiscard]] const std::string& Terminal() const { return terminal_; }
    // The requests the simulator received, one line of hex bytes each (notes dropped).
    [[nodiscard]] Lines LoggedRequests() const {
        Lines out;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') out.push_back(line);
        }
        return out;
    }

  private:
    QProcess process_;
    QTemporaryDir dir_;
    std::string terminal_;
    std::string logPath_;
};

// Applies the family set-up to the option state as the window would.
class OptionChipView : public job::ChipView {
  public:
    explicit OptionChipView(FakeOptionView& options) : options_(options) {}
    void SetMCUNameEditText(std::string_view) override {}
    void ApplyFamilySetup(const job::FamilySetup& setup) override {
        job::OptionState& s = options_.state;
        s.InterfaceIndex = setup.RadioGroupIFIndex;
        if (setup.RadioGpVoltIndex != job::kKeepVoltage) s.VoltageIndex = setup.RadioGpVoltIndex;
        s.ChkBoxSnOrd = setup.ChkBoxSnOrdTicked;
        if (setup.CheckBoxPIOUntick) s.CheckBoxPIO = false;
    }
    void SetFlashSizeLabel(std::string_view, bool) override {}
    [[nodiscard]] job::ChipMenuGeometry MenuGeometry() const override { return {}; }
    void ShowChipSelect(job::ChipMenuPoint) override {}

  private:
    FakeOptionView& options_;
};

// The application's logic with channel 1 on a real serial component.
struct OpsRig {
    OpsRig() : holder(std::make_unique<ops::AppContext>()), ctx(*holder), chipView(options) {
        ctx.Log = &log;
        ctx.Boxes = &boxes;
        ctx.Ports = &portList;
        ctx.Shell = &shell;
        ctx.Options = &options;
        ctx.ImageUi = &imageUi;
        ctx.Chip = &chipView;
        link::ChannelSession& ch = ctx.Channel(1);
        ch.Port = &port;
        ch.Gauge = &gauge;
        port.OnReceive = [this](const uint8_t* bytes, size_t count) {
            ops::ReceiveData(ctx, ctx.Channel(1), bytes, count);
        };
        port.OnHangup = [this] {
            ++hangups;
            ops::RequestHangup(ctx, ctx.Channel(1));
        };
        job::InitJobSetup(ctx);
    }

    link::ChannelSession& Ch() { return ctx.Channel(1); }

    template <class Done>
    bool PumpUntil(Done done, int patienceMs = kPatienceMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > patienceMs) return false;
            QTest::qWait(1);
        }
        return true;
    }
    // Lets events arrive for a while (for a reply that must not come).
    void Settle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QTest::qWait(5);
    }

    // Find Device on the simulator's terminal; true once the programmer has identified.
    bool Connect(const std::string& terminal) {
        portList.AddEntry(terminal);
        ctx.SelectedPortName = terminal;
        link::BitBtnFindDevClick(ctx, 1, [](uint32_t) {});
        return PumpUntil([this] { return Ch().Connected; });
    }

    void ChooseChip(std::string_view caption) {
        const job::ChipEntry* entry = job::FindChipEntry(caption);
        ASSERT_NE(entry, nullptr) << caption;
        job::ChipEntryClick(ctx, static_cast<size_t>(entry - job::ChipEntries().data()));
        // What the chip window's closing does.
        ctx.Job.ChipVariantFlags = job::ChipVariantFlagsOf(ctx.Job.FamilyCode);
    }

    void LoadFile(const std::string& path) {
        boxes.openPaths.push_back(path);
        job::OpenObjectFile(ctx);
    }

    // Runs a command and waits until the channel is idle again; returns the lines it wrote.
    template <class Command>
    Lines Run(Command command) {
        const size_t before = log.lines.size();
        command(ctx);
        const bool idle = PumpUntil([this] { return !Ch().Busy; });
        EXPECT_TRUE(idle) << "the operation did not end";
        return Lines(log.lines.begin() + static_cast<std::ptrdiff_t>(before), log.lines.end());
    }

    void Ticks(int count) {
        for (int i = 0; i < count; ++i) ops::OperationTimerTick(ctx);
    }

    std::unique_ptr<ops::AppContext> holder;
    ops::AppContext& ctx;
    FakeLog log;
    FakeDialogs boxes;
    FakePortList portList;
    FakeShell shell;
    FakeOptionView options;
    FakeImageView imageUi;
    OptionChipView chipView;
    platform::QtSerialPort port;
    link::GaugeModel gauge;
    int hangups = 0;
};

// --- Object files written for a test ---------------------------------------------------

inline uint8_t FileByte(size_t i) {
    return static_cast<uint8_t>((i * 7u + (i >> 9) + 0x11u) & 0xFF);
}

inline std::string WriteBinary(const QTemporaryDir& dir, const char* name, size_t size) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(FileByte(i)));
    return path;
}

inline std::string HexRecord(uint16_t address, const uint8_t* data, uint8_t count, uint8_t type) {
    char buf[16];
    std::string line = ":";
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", count, address, type);
    line += buf;
    for (uint8_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        line += buf;
        sum += data[i];
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

// An NBF file with one image per size; image k holds FileByte(k * 5120 + offset).
inline std::string WriteNbf(const QTemporaryDir& dir, const char* name,
                            const std::vector<uint16_t>& sizes) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << "Files=" << sizes.size() << "\r\n";
    for (size_t k = 0; k < sizes.size(); ++k) {
        out << "[File " << k + 1 << "]\r\n";
        for (uint32_t at = 0; at < sizes[k]; at += 16) {
            uint8_t data[16];
            const auto n = static_cast<uint8_t>(std::min<uint32_t>(16, sizes[k] - at));
            for (uint8_t i = 0; i < n; ++i) data[i] = FileByte(k * 5120 + at + i);
            out << HexRecord(static_cast<uint16_t>(at), data, n, 0) << "\r\n";
        }
        out << HexRecord(0, nullptr, 0, 1) << "\r\n";
    }
    return path;
}

}  // namespace kelvor::testing::e2e

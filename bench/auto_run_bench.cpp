// An Auto run of the 64 KB sample (C8051F340, erase needed, lock byte written) against the
// simulated programmer pacing its line at 1,000,000 baud, 8N2 (11 bits a byte). Reported:
// the run's wall time, the pure wire time of every byte sent and received, and their ratio.

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/OptionView.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/Commands.h"
#include "operations/GaugeModel.h"
#include "platform/QtSerialPort.h"
#include "tests/support/Fakes.h"

namespace {

using namespace kelvor;

constexpr double kBaud = 1000000.0;
constexpr double kBitsPerByte = 11.0;
constexpr int kPatienceMs = 120000;

// Counts what goes out on the serial component.
class CountingPort : public link::SerialPort {
  public:
    explicit CountingPort(link::SerialPort& inner) : inner_(inner) {}
    bool Open(const std::string& name, std::string* error) override {
        return inner_.Open(name, error);
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Close() override { inner_.Close(); }
    bool Write(const uint8_t* bytes, size_t count) override {
        sent += count;
        return inner_.Write(bytes, count);
    }
    uint64_t sent = 0;

  private:
    link::SerialPort& inner_;
};

class DefaultOptions : public job::OptionView {
  public:
    job::OptionState ReadOptions() const override { return state; }
    void SetSerialText(std::string_view) override {}
    void SetLockCaption(job::LockPanel, uint8_t, std::string_view) override {}
    void SetLockSiM3Checked(bool) override {}
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    job::OptionState state;
};

bool StartSimulator(QProcess& process, std::string* terminal) {
    static int counter = 0;
    const QString name = QStringLiteral("BENCH%1n%2").arg(::getpid()).arg(++counter);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(
        QStringLiteral(KELVOR_SIM_PATH),
        {QStringLiteral("--name"), name, QStringLiteral("--baud"), QStringLiteral("1000000"),
         QStringLiteral("--chip"), QStringLiteral("not-blank")});
    if (!process.waitForStarted(kPatienceMs)) return false;
    QByteArray line;
    while (!line.contains(" -> ")) {
        if (!process.canReadLine() && !process.waitForReadyRead(kPatienceMs)) return false;
        if (process.canReadLine()) line = process.readLine().trimmed();
    }
    *terminal = line.mid(line.indexOf(" -> ") + 4).toStdString();
    return true;
}

void StopSimulator(QProcess& process) {
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

template <class Done>
bool Pump(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kPatienceMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Run {
    double totalSeconds = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
    bool ok = false;
};

Run AutoRunOnce() {
    Run result;
    QProcess sim;
    std::string terminal;
    if (!StartSimulator(sim, &terminal)) return result;

    auto ctx = std::make_unique<ops::AppContext>();
    testing::FakeLog log;
    testing::FakeDialogs boxes;
    testing::FakePortList ports;
    testing::FakeShell shell;
    DefaultOptions options;
    platform::QtSerialPort serial;
    CountingPort port(serial);
    ops::GaugeModel gauge;
    ctx->Log = &log;
    ctx->Boxes = &boxes;
    ctx->Ports = &ports;
    ctx->Shell = &shell;
    ctx->Options = &options;
    link::ChannelSession& ch = ctx->Channel(1);
    ch.Port = &port;
    ch.Gauge = &gauge;
    serial.OnReceive = [&](const uint8_t* bytes, size_t count) {
        result.received += count;
        link::ReceiveData(*ctx, ch, bytes, count);
    };

    job::InitJobSetup(*ctx);
    ports.AddEntry(terminal);
    ctx->SelectedPortName = terminal;
    link::BitBtnFindDevClick(*ctx, 1, [](uint32_t) {});
    if (!Pump([&] { return ch.Connected; })) {
        StopSimulator(sim);
        return result;
    }
    const job::ChipEntry* entry = job::FindChipEntry("C8051F340-GQ");
    job::ChipEntryClick(*ctx, static_cast<size_t>(entry - job::ChipEntries().data()));
    ctx->Job.ChipVariantFlags = job::ChipVariantFlagsOf(ctx->Job.FamilyCode);
    options.state.InterfaceIndex = job::FamilySetupFor(ctx->Job.FamilyCode).RadioGroupIFIndex;
    boxes.openPaths.push_back(std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex");
    job::OpenObjectFile(*ctx);

    port.sent = 0;
    result.received = 0;
    QElapsedTimer clock;
    clock.start();
    ops::AutoCommand(*ctx);
    const bool ended = Pump([&] { return !ch.Busy; });
    result.totalSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    result.sent = port.sent;
    result.ok = ended && ctx->ProgrammedCount == 1;
    if (!result.ok) {
        for (const auto& line : log.lines) std::fprintf(stderr, "%s\n", line.c_str());
    }
    StopSimulator(sim);
    return result;
}

void BM_AutoRun64KB(benchmark::State& state) {
    double total = 0;
    double wire = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const Run run = AutoRunOnce();
        if (!run.ok) {
            state.SkipWithError("the Auto run did not end with the lock byte written");
            return;
        }
        const double wireSeconds =
            static_cast<double>(run.sent + run.received) * kBitsPerByte / kBaud;
        state.SetIterationTime(run.totalSeconds);
        total += run.totalSeconds;
        wire += wireSeconds;
        bytes = run.sent + run.received;
        std::printf(
            "Auto run: %llu bytes sent, %llu received; wire time %.3f s, total %.3f s, "
            "ratio %.3f\n",
            static_cast<unsigned long long>(run.sent),
            static_cast<unsigned long long>(run.received), wireSeconds, run.totalSeconds,
            run.totalSeconds / wireSeconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["wire_s"] = wire / n;
    state.counters["total_s"] = total / n;
    state.counters["ratio"] = total / wire;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AutoRun64KB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

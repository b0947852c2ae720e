// Auto run of the 64 KB sample on a "C8051F340-GQ" that is not blank (blank check, erase,
// program, verify, lock byte), by the real main window offscreen, driven as an operator
// drives it (chip menu, Load, Auto), and by a plain replay client that sends the same
// requests, each as soon as the reply before it is complete. Both run against the same
// simulated programmer, paced at 1,000,000 baud (11 bits a byte) and unpaced, in one run.
//
//   QT_QPA_PLATFORM=offscreen auto_run_bench [--runs N] [--paced-only | --unpaced-only]
//
// Reported per client: the wall time of the run, the process's CPU time per request, and the
// time from the start of the receive event that completes a reply to the write of the next
// request (inside a transfer and at a step change), as medians over N pairs of runs; then
// the window's figures as ratios of the replay client's, and both against the wire time.
// The CPU time is also given until each client is quiet again: the window paints at most
// once per frame, so a run shorter than a frame leaves its last paint for after its end.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "job/widgets/ChipSettingGroup.h"
#include "job/widgets/TChipSelectForm.h"
#include "link/ChannelSession.h"
#include "link/LinkFrame.h"
#include "link/SerialPort.h"
#include "operations/AppContext.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "platform/QtSerialPort.h"
#include "seam/Dialogs.h"
#include "support/SimProcess.h"

namespace {

using namespace kelvor;

constexpr double kBaud = 1000000.0;
constexpr double kBitsPerByte = 11.0;
constexpr int kPatienceMs = 60000;
constexpr int kSettleMs = 100;
// Longer than the window's paint frame: what a run left to paint is painted by then.
constexpr int kQuietMs = 100;
constexpr const char* kChip = "C8051F340-GQ";

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int64_t Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int64_t WallNs() {
    return Now(CLOCK_MONOTONIC);
}
int64_t CpuNs() {
    return Now(CLOCK_PROCESS_CPUTIME_ID);
}

// One request as the window sent it.
struct Request {
    size_t offset = 0;
    size_t length = 0;
    bool stepChange = false;  // the window's operation changed with the reply before it
};

// What one client did in one run.
struct Figures {
    bool ok = false;
    double wallS = 0;
    double cpuS = 0;
    double settledCpuS = 0;  // until the client is quiet again: the paints after the run too
    double firstMs = 0;      // the command until its first request
    size_t requests = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
    std::vector<double> transferMs;  // reply complete -> next request, same step
    std::vector<double> stepMs;      // reply complete -> next request, new step
};

// The window's requests and the times they took, recorded on the way out.
struct Trace {
    Trace() {
        // Touched once here, so that no run pays the recorder's page faults.
        bytes.resize(1 << 20);
        bytes.clear();
        requests.reserve(4096);
    }
    std::vector<uint8_t> bytes;
    std::vector<Request> requests;
};

// Passes the channel's writes to the window's serial component and keeps a copy of each.
class RecordingPort : public link::SerialPort {
  public:
    RecordingPort(link::SerialPort& inner, Trace& trace) : inner_(inner), trace_(trace) {}
    bool Open(const std::string& name, std::string* error) override {
        return inner_.Open(name, error);
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Close() override { inner_.Close(); }
    bool Write(const uint8_t* bytes, size_t count) override {
        lastWriteNs = WallNs();
        if (trace_.requests.empty()) firstWriteNs = lastWriteNs;
        Request r;
        r.offset = trace_.bytes.size();
        r.length = count;
        trace_.bytes.insert(trace_.bytes.end(), bytes, bytes + count);
        trace_.requests.push_back(r);
        return inner_.Write(bytes, count);
    }
    int64_t lastWriteNs = 0;
    int64_t firstWriteNs = 0;

  private:
    link::SerialPort& inner_;
    Trace& trace_;
};

// The window's boxes, except that the open dialog answers with the sample.
class ScriptedDialogs : public seam::Dialogs {
  public:
    explicit ScriptedDialogs(std::string file) : file_(std::move(file)) {}
    void Information(std::string_view text) override { Report(text); }
    void Warning(std::string_view text) override { Report(text); }
    void Error(std::string_view text) override { Report(text); }
    seam::VerifyAnswer VerifyDifference(std::string_view text) override {
        Report(text);
        return seam::VerifyAnswer::Abort;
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

// Runs the event loop until quit() or the patience runs out; false on the latter.
class Waiter {
  public:
    bool Wait(const std::function<bool()>& done) {
        if (done()) return true;
        done_ = done;
        QTimer guard;
        guard.setSingleShot(true);
        bool late = false;
        QObject::connect(&guard, &QTimer::timeout, &loop_, [&] {
            late = true;
            loop_.quit();
        });
        guard.start(kPatienceMs);
        loop_.exec();
        done_ = nullptr;
        return !late && done();
    }
    // Called after every event the condition may depend on.
    void Check() {
        if (done_ && done_()) loop_.quit();
    }

  private:
    QEventLoop loop_;
    std::function<bool()> done_;
};

// Starts the simulator with its announcement line kept off this program's output.
bool StartQuietly(testing::SimProcess& sim, const std::vector<std::string>& args) {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
    const bool started = sim.Start("SIM1", args);
    if (saved >= 0) {
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    if (null >= 0) ::close(null);
    if (!started) std::fprintf(stderr, "the simulator did not start\n");
    return started;
}

std::vector<std::string> SimArgs(bool paced) {
    std::vector<std::string> args{"--chip", "not-blank", "--ignore-stdin"};
    if (paced) {
        args.emplace_back("--baud");
        args.emplace_back("1000000");
    }
    return args;
}

// The real window: identifies the simulated programmer at start-up, then the chip is picked
// from the chip menu, the sample loaded and Auto clicked.
Figures WindowRun(bool paced, Trace& trace) {
    Figures f;
    trace.bytes.clear();
    trace.requests.clear();
    testing::SimProcess sim;
    if (!StartQuietly(sim, SimArgs(paced))) return f;
    ops::TSilabProgrammer window;
    ScriptedDialogs dialogs(std::string(KELVOR_SOURCE_DIR) + "/samples/demo_c8051f340.hex");
    ops::AppContext& ctx = window.Context();
    ctx.Boxes = &dialogs;
    link::ChannelSession& ch = ctx.Channel(1);

    Waiter waiter;
    RecordingPort* recorder = nullptr;
    bool running = false;
    int64_t endWall = 0;
    int64_t endCpu = 0;
    auto inner = window.Comms[0]->OnReceive;
    window.Comms[0]->OnReceive = [&](const uint8_t* bytes, size_t count) {
        const int64_t start = WallNs();
        const size_t before = trace.requests.size();
        const uint8_t operation = ch.Operation;
        // From the Auto click on, the trailer bytes after the last reply too, as the replay
        // client counts them.
        if (recorder != nullptr) f.received += count;
        inner(bytes, count);
        if (running && trace.requests.size() > before) {
            Request& r = trace.requests[before];
            r.stepChange = ch.Operation != operation;
            const double ms = static_cast<double>(recorder->lastWriteNs - start) / 1e6;
            (r.stepChange ? f.stepMs : f.transferMs).push_back(ms);
        }
        if (running && !ch.Busy) {
            endWall = WallNs();
            endCpu = CpuNs();
            running = false;
        }
        waiter.Check();
    };

    window.show();
    if (!waiter.Wait([&] { return ctx.FoundDeviceCount > 0; })) {
        std::fprintf(stderr, "the window did not identify the simulated programmer\n");
        return f;
    }
    QTimer::singleShot(50, &window, [&] {
        if (QAction* entry = window.ChipSelectForm->EntryAction(QString::fromLatin1(kChip))) {
            entry->trigger();
        } else {
            window.ChipSelectForm->reject();
        }
    });
    window.GroupBox1->DevButton->click();
    window.SpdBtnOpen->click();
    if (!ctx.Job.ChipSelected || !ctx.Job.ImageLoaded || dialogs.boxes != 0) {
        std::fprintf(stderr, "the chip or the sample was not taken\n");
        return f;
    }

    // The operator clicks Auto after the window has shown the chip and the file: that paint
    // belongs to those steps, not to Auto.
    RunEventsFor(kSettleMs);
    RecordingPort port(*ch.Port, trace);
    recorder = &port;
    ch.Port = &port;
    running = true;
    const int64_t startWall = WallNs();
    const int64_t startCpu = CpuNs();
    window.AutoSpdBtn->click();
    const bool ended = waiter.Wait([&] { return !running; });
    f.ok = ended && ctx.ProgrammedCount == 1;
    if (!f.ok) {
        std::fprintf(stderr, "the window's Auto run did not end with a programmed chip\n");
        return f;
    }
    RunEventsFor(kQuietMs);
    f.settledCpuS = static_cast<double>(CpuNs() - startCpu) / 1e9;
    f.wallS = static_cast<double>(endWall - startWall) / 1e9;
    f.cpuS = static_cast<double>(endCpu - startCpu) / 1e9;
    f.firstMs = static_cast<double>(port.firstWriteNs - startWall) / 1e6;
    f.requests = trace.requests.size();
    f.sent = trace.bytes.size();
    return f;
}

// The plain client: the window's requests again, each written as soon as the reply before it
// is complete, nothing else.
Figures ReplayRun(bool paced, const Trace& trace) {
    Figures f;
    testing::SimProcess sim;
    if (!StartQuietly(sim, SimArgs(paced))) return f;
    platform::QtSerialPort port;
    std::string error;
    if (!port.Open(sim.PortPath(), &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", sim.PortPath().c_str(), error.c_str());
        return f;
    }
    auto rx = std::make_unique<std::array<uint8_t, link::kRxBufferSize>>();
    uint16_t held = 0;
    uint16_t scanned = 0;
    uint16_t opening = 0;
    size_t next = 0;
    bool running = true;
    bool overflow = false;
    int64_t endWall = 0;
    int64_t endCpu = 0;
    Waiter waiter;
    auto send = [&](size_t index) {
        const Request& r = trace.requests[index];
        f.sent += r.length;
        (void)port.Write(trace.bytes.data() + r.offset, r.length);
    };
    port.OnReceive = [&](const uint8_t* bytes, size_t count) {
        const int64_t start = WallNs();
        f.received += count;
        if (!running) return;
        if (held + count > rx->size()) {
            overflow = true;
            running = false;
            waiter.Check();
            return;
        }
        std::memcpy(rx->data() + held, bytes, count);
        held = static_cast<uint16_t>(held + count);
        if (!link::ScanCompleteFrame(rx->data(), held, &scanned, &opening)) return;
        held = scanned = opening = 0;
        if (next < trace.requests.size()) {
            const bool step = trace.requests[next].stepChange;
            send(next++);
            const double ms = static_cast<double>(WallNs() - start) / 1e6;
            (step ? f.stepMs : f.transferMs).push_back(ms);
            return;
        }
        endWall = WallNs();
        endCpu = CpuNs();
        running = false;
        waiter.Check();
    };
    const int64_t startWall = WallNs();
    const int64_t startCpu = CpuNs();
    send(next++);
    f.ok = waiter.Wait([&] { return !running; }) && !overflow;
    if (!f.ok) {
        std::fprintf(stderr, "the replay stopped after %zu of %zu requests\n", next,
                     trace.requests.size());
        return f;
    }
    RunEventsFor(kQuietMs);
    f.settledCpuS = static_cast<double>(CpuNs() - startCpu) / 1e9;
    f.wallS = static_cast<double>(endWall - startWall) / 1e9;
    f.cpuS = static_cast<double>(endCpu - startCpu) / 1e9;
    f.requests = trace.requests.size();
    return f;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
    if (v.empty()) return 0;
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

struct Summary {
    double wallS = 0, cpuPerRequestMs = 0, settledCpuPerRequestMs = 0, transferMs = 0, stepMs = 0,
           firstMs = 0;
    size_t transfers = 0, steps = 0;
};

Summary Summarise(const std::vector<Figures>& runs) {
    std::vector<double> wall, cpu, settled, transfer, step, first;
    Summary s;
    for (const Figures& f : runs) {
        wall.push_back(f.wallS);
        cpu.push_back(f.cpuS * 1e3 / static_cast<double>(f.requests));
        settled.push_back(f.settledCpuS * 1e3 / static_cast<double>(f.requests));
        transfer.push_back(Mean(f.transferMs));
        step.push_back(Mean(f.stepMs));
        first.push_back(f.firstMs);
        s.transfers = f.transferMs.size();
        s.steps = f.stepMs.size();
    }
    s.wallS = Median(wall);
    s.cpuPerRequestMs = Median(cpu);
    s.settledCpuPerRequestMs = Median(settled);
    s.transferMs = Median(transfer);
    s.stepMs = Median(step);
    s.firstMs = Median(first);
    return s;
}

bool Measure(bool paced, int runs) {
    std::vector<Figures> window, replay;
    std::vector<double> wallRatio, cpuRatio, settledRatio;
    Trace trace;
    for (int i = 0; i < runs; ++i) {
        Figures w = WindowRun(paced, trace);
        if (!w.ok) return false;
        Figures r = ReplayRun(paced, trace);
        if (!r.ok) return false;
        if (r.received != w.received) {
            std::fprintf(stderr, "the replay received %llu bytes, the window %llu\n",
                         static_cast<unsigned long long>(r.received),
                         static_cast<unsigned long long>(w.received));
        }
        wallRatio.push_back(w.wallS / r.wallS);
        cpuRatio.push_back(w.cpuS / r.cpuS);
        settledRatio.push_back(w.settledCpuS / r.settledCpuS);
        window.push_back(std::move(w));
        replay.push_back(std::move(r));
    }
    const Summary w = Summarise(window);
    const Summary r = Summarise(replay);
    const Figures& last = window.back();
    std::printf("%s: %zu requests, %llu bytes sent, %llu received", paced ? "paced" : "unpaced",
                last.requests, static_cast<unsigned long long>(last.sent),
                static_cast<unsigned long long>(last.received));
    const double wire = static_cast<double>(last.sent + last.received) * kBitsPerByte / kBaud;
    if (paced) std::printf(", wire time %.3f s", wire);
    std::printf("\n");
    std::printf("  %-14s %9s %14s %20s %20s\n", "", "wall", "CPU/request", "reply->request",
                "at a step change");
    auto row = [](const char* name, const Summary& s) {
        std::printf("  %-14s %7.3f s %11.3f ms %14.3f ms (%zu) %14.3f ms (%zu)\n", name, s.wallS,
                    s.cpuPerRequestMs, s.transferMs, s.transfers, s.stepMs, s.steps);
    };
    row("window", w);
    row("replay client", r);
    std::printf(
        "  window / replay client: wall %.3f, CPU per request %.2f, reply->request %.2f, "
        "at a step change %.2f\n",
        Median(wallRatio), Median(cpuRatio), w.transferMs / r.transferMs, w.stepMs / r.stepMs);
    std::printf(
        "  CPU per request until each is quiet again %d ms later (the paints after the run "
        "included): window %.3f ms, replay client %.3f ms, ratio %.2f\n",
        kQuietMs, w.settledCpuPerRequestMs, r.settledCpuPerRequestMs, Median(settledRatio));
    std::printf("  the window's Auto click until its first request: %.3f ms\n", w.firstMs);
    if (paced) {
        std::printf("  against the wire: window %.3f, replay client %.3f\n", w.wallS / wire,
                    r.wallS / wire);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    bool paced = true;
    bool unpaced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--paced-only") == 0) unpaced = false;
        if (std::strcmp(argv[i], "--unpaced-only") == 0) paced = false;
    }
    if (runs < 1) runs = 1;
    std::printf(
        "Auto run of the 64 KB sample on a %s (not blank), the window against a replay "
        "client, medians of %d runs each\n",
        kChip, runs);
    const bool ok = (!paced || Measure(true, runs)) && (!unpaced || Measure(false, runs));
    return ok ? 0 : 1;
}

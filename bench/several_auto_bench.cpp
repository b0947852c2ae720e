// Auto run of the 64 KB sample on a "C8051F340-GQ" that is not blank, by the real main window
// offscreen, on four simulated programmers at once against one alone, both paced at
// 1,000,000 baud (11 bits a byte), in one run. Each run starts its own simulators, shows a
// fresh window, which finds them, and is driven as an operator drives it (chip menu, Load,
// Auto). The wall time runs from the Auto click to the receive event after which no channel
// is busy any more.
//
//   QT_QPA_PLATFORM=offscreen several_auto_bench [--runs N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include "platform/QtSerialPort.h"
#include "window/several_support.h"

namespace {

using namespace kelvor;

int64_t WallNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct RunFigures {
    bool ok = false;
    double wallS = 0;
};

RunFigures AutoRun(int programmers) {
    RunFigures f;
    testing::SimFarm farm;
    for (int k = 1; k <= programmers; ++k) {
        if (!farm.Start(k, {"--chip", "not-blank", "--baud", "1000000"})) {
            std::fprintf(stderr, "simulator %d did not start\n", k);
            return f;
        }
    }
    ops::TSilabProgrammer window;
    testing::CountingDialogs dialogs(testing::SamplePath());
    ops::AppContext& ctx = window.Context();
    window.show();
    ctx.Boxes = &dialogs;
    if (!testing::WaitFor([&] { return ctx.FoundDeviceCount == programmers; })) {
        std::fprintf(stderr, "the window found %d of %d programmers\n", ctx.FoundDeviceCount,
                     programmers);
        return f;
    }
    if (!testing::ChooseChipAndLoad(window, testing::kSampleChip) || !dialogs.texts.empty()) {
        std::fprintf(stderr, "the chip or the sample was not taken\n");
        return f;
    }
    bool running = false;
    int64_t end = 0;
    for (int k = 0; k < programmers; ++k) {
        platform::QtSerialPort* comm = window.Comms[static_cast<size_t>(k)];
        auto inner = comm->OnReceive;
        comm->OnReceive = [&, inner](const uint8_t* bytes, size_t count) {
            inner(bytes, count);
            if (running && !testing::AnyBusy(ctx)) {
                end = WallNs();
                running = false;
            }
        };
    }
    running = true;
    const int64_t start = WallNs();
    window.AutoSpdBtn->click();
    const bool ended = testing::WaitFor([&] { return !running; }, 60000);
    f.ok =
        ended && ctx.ProgrammedCount == static_cast<uint32_t>(programmers) && dialogs.texts.empty();
    if (!f.ok) {
        std::fprintf(stderr, "the Auto run on %d programmers did not program every chip\n",
                     programmers);
        return f;
    }
    f.wallS = static_cast<double>(end - start) / 1e9;
    return f;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    }
    if (runs < 1) runs = 1;
    std::vector<double> one, four, ratio;
    for (int i = 0; i < runs; ++i) {
        const RunFigures a = AutoRun(1);
        const RunFigures b = AutoRun(4);
        if (!a.ok || !b.ok) return 1;
        one.push_back(a.wallS);
        four.push_back(b.wallS);
        ratio.push_back(b.wallS / a.wallS);
    }
    std::printf(
        "Auto run of the 64 KB sample on a %s (not blank) by the window, paced at 1,000,000 "
        "baud, medians of %d runs each\n",
        testing::kSampleChip, runs);
    std::printf("  one programmer   %7.3f s\n", Median(one));
    std::printf("  four programmers %7.3f s\n", Median(four));
    std::printf("  four / one: %.3f (median of the runs' ratios)\n", Median(ratio));
    return 0;
}

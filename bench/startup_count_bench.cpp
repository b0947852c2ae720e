// Window start to its first frame, with today's production log empty and with 1,000,000
// records in it, in one run: the counter the window restores at start-up must not cost time
// that grows with the day's records. The window is built, shown and its last job restored as
// the program's main does; the time runs to the first paint of the window. The day's count
// file beside the log is built once from the records (as the first start after an update
// does), then kept by every record written; that first build is reported apart.
//
//   QT_QPA_PLATFORM=offscreen startup_count_bench [--runs N] [--records N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "editions/WindowTexts.h"
#include "operations/AppContext.h"
#include "operations/widgets/JobControl.h"
#include "operations/widgets/TSilabProgrammer.h"
#include "production/ProductionLog.h"

namespace {

using namespace kelvor;

// Ends a wait at the window's first paint.
class FirstPaint : public QObject {
  public:
    bool Painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) Painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Today's log in folder with count counted records of runs without a job.
bool WriteLog(const QString& folder, int count) {
    QDir().mkpath(folder);
    const production::ProductionLog log(folder);
    const QDate today = production::LocalNow().date();
    QFile file(log.FileFor(today));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    production::ProductionRecord r;
    r.Time = production::LocalNow();
    r.Edition = "en";
    r.Port = "/dev/ttyUSB0";
    r.Identity = "Kelvor840GPX V4.0";
    r.Chip = "C8051F340-GQ";
    r.Command = "auto";
    r.ObjectFile = "demo_c8051f340.hex";
    r.ResultLine = "> Write Security Lock Byte Success!";
    r.DurationMs = 1480;
    r.Counted = true;
    r.Station = "bench";
    r.Operator = "operator";
    const std::string line = production::CsvLine(r) + "\r\n";
    std::string chunk = production::CsvHeader() + "\r\n";
    for (int i = 0; i < count; ++i) {
        chunk += line;
        if (chunk.size() > (1u << 20)) {
            if (file.write(chunk.data(), static_cast<qint64>(chunk.size())) < 0) return false;
            chunk.clear();
        }
    }
    return file.write(chunk.data(), static_cast<qint64>(chunk.size())) >= 0;
}

struct Start {
    double Ms = 0;
    uint32_t Counter = 0;
};

Start StartWindow(const QString& logFolder) {
    QSettings().setValue(QStringLiteral("log/folder"), logFolder);
    QElapsedTimer clock;
    FirstPaint paint;
    clock.start();
    ops::TSilabProgrammer window;
    window.installEventFilter(&paint);
    window.show();
    window.Jobs->RestoreLastJob();
    while (!paint.Painted && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return {static_cast<double>(clock.nsecsElapsed()) / 1e6, window.Context().ProgrammedCount};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int records = 1000000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--records") == 0) records = std::max(0, std::atoi(argv[i + 1]));
    }
    // Settings and data of this run alone.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(editions::windowTexts().ApplicationTitle));
    QApplication::setOrganizationName(QStringLiteral("Kelvor"));

    const QString empty = home.filePath(QStringLiteral("empty"));
    const QString full = home.filePath(QStringLiteral("full"));
    if (!WriteLog(empty, 0) || !WriteLog(full, records)) {
        std::fprintf(stderr, "the logs could not be written\n");
        return 1;
    }
    QElapsedTimer build;
    build.start();
    const uint32_t built =
        production::ProductionLog(full).CountedOn(production::LocalNow().date(), "");
    const double buildMs = static_cast<double>(build.nsecsElapsed()) / 1e6;

    (void)StartWindow(empty);  // the first window of a process loads what every later one shares
    std::vector<double> withNone;
    std::vector<double> withRecords;
    bool right = built == static_cast<uint32_t>(records);
    for (int i = 0; i < runs; ++i) {
        const Start a = StartWindow(empty);
        const Start b = StartWindow(full);
        right = right && a.Counter == 0 && b.Counter == static_cast<uint32_t>(records);
        withNone.push_back(a.Ms);
        withRecords.push_back(b.Ms);
        std::printf("run %d: start to first frame %.1f ms with no record, %.1f ms with %d\n", i + 1,
                    a.Ms, b.Ms, records);
    }
    const double none = Median(withNone);
    const double many = Median(withRecords);
    std::printf("count file built once from %d records: %.0f ms\n", records, buildMs);
    std::printf("median start to first frame: %.1f ms with no record, %.1f ms with %d records: "
                "ratio %.2f (goal <= 1.10)%s\n",
                none, many, records, many / none, right ? "" : "  WRONG COUNT");
    return right ? 0 : 1;
}

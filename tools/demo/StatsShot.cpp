// The user guide's pictures of the production statistics: a shift of records written as the
// log writes them, the statistics window over them offscreen, and the HTML report of the
// same records (screenshots.sh photographs the page in headless Chromium).
//
//   kelvor840gpx-stats-shot --screenshot window.png --html report.html

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <fstream>
#include <string>

#include "production/ProductionLog.h"
#include "stats/ReportFormats.h"
#include "stats/widgets/StatisticsWindow.h"

namespace {

using namespace kelvor;

// A fixed offset of one hour from UTC, so the hours tested in WriteShift do not depend on the time
// zone of the machine.
const QDateTime kShiftStart(QDate(2027, 1, 4), QTime(6, 0), QTimeZone(3600));

// Eight hours of four programmers, a part every 14 s on each; socket 3 wears out after noon.
void WriteShift(const QString& folder) {
    // Used only to learn the file name for the day. The shift runs from 06:00 to 14:00, so all of
    // it belongs in that one day's file.
    production::ProductionLog log(folder);
    production::ProductionRecord r;
    r.Edition = "en";
    r.Chip = "C8051F340-GQ";
    r.Command = "auto";
    r.ObjectFile = "demo_c8051f340.hex";
    r.JobFile = "/srv/jobs/line1.kjob";
    std::ofstream out;
    // Binary mode keeps the explicit CR LF line ends as they are written.
    out.open(log.FileFor(kShiftStart.date()).toStdString(), std::ios::binary);
    out << production::CsvHeader() << "\r\n";
    // Integer division from the left: 28800 / 14 = 2057 parts per programmer, times 4 = 8228
    // records. They are 3.5 s apart, so each channel comes round every 14 s and the last record
    // falls at 13:59:54.5, inside the shift.
    for (int i = 0; i < 8 * 3600 / 14 * 4; ++i) {
        r.Time = kShiftStart.addMSecs(i * 3500LL);
        r.Channel = 1 + i % 4;
        r.Port = "/dev/ttyUSB" + std::to_string(r.Channel - 1);
        r.Identity = "Kelvor840GPX V4 KV840A0" + std::to_string(r.Channel);
        // Channel 3 means i % 4 == 2; together with i % 5 == 2 that is i % 20 == 2, so one in five
        // parts on this socket fails from 12:00 on.
        const bool worn = r.Channel == 3 && r.Time.time().hour() >= 12 && i % 5 == 2;
        // The first match wins, so a worn part keeps 21 whatever else divides i. Record 0 is
        // divisible by all three numbers and gets 49.
        r.ResultCode = worn ? 21 : i % 173 == 0 ? 49 : i % 331 == 0 ? 69 : i % 97 == 0 ? 19 : 0;
        const char* texts[] = {"Operation Success!", "Chip not erased!", "Verify failed!",
                               "Chip read protected!", "Command error!"};
        // Picks the index into texts for the code. The last branch takes whatever is left, which
        // here is only 69; a new code above needs its own branch.
        const int text = r.ResultCode == 0    ? 0
                         : r.ResultCode == 21 ? 1
                         : r.ResultCode == 49 ? 2
                         : r.ResultCode == 19 ? 3
                                              : 4;
        r.ResultLine = "> Chip " + std::to_string(r.Channel) + " : " + texts[text];
        r.Counted = r.ResultCode == 0;
        r.DurationMs = 1480;
        out << production::CsvLine(r) << "\r\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString screenshot = QStringLiteral("statistics-window.png");
    QString html = QStringLiteral("statistics-report.html");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot") screenshot = QString::fromLocal8Bit(argv[++i]);
        if (arg == "--html") html = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir logs;
    WriteShift(logs.path());
    const QString folder = logs.path();
    stats::widgets::StatisticsWindow window([folder] { return folder; });
    window.DatabaseUri = [] { return QString(); };
    window.SetFromTo(kShiftStart, kShiftStart.addSecs(8 * 3600));
    window.show();
    // Twenty passes let queued work and painting finish before the grab. Each lasts at most 20 ms
    // and ends sooner when nothing is pending, so this is no fixed delay.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window.grab().save(screenshot)) {
        std::fprintf(stderr, "could not save %s\n", screenshot.toStdString().c_str());
        return 1;
    }
    // The report is made from what the window shows, so page and picture agree. The temporary
    // stream is closed at the end of this statement, before the paths are printed.
    std::ofstream(html.toStdString(), std::ios::binary)
        << stats::FormatReport(window.Shown(), stats::ReportFormat::Html);
    std::printf("screenshot: %s, report: %s\n", screenshot.toStdString().c_str(),
                html.toStdString().c_str());
    return 0;
}

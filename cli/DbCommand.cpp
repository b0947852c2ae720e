#include "cli/DbCommand.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "cli/EventOutput.h"
#include "cli/RunController.h"
#include "editions/CliTexts.h"
#include "editions/LineDbTexts.h"
#include "linedb/ConnectionUri.h"
#include "linedb/LineDatabase.h"
#include "linedb/StationSettings.h"
#include "production/LineStation.h"
#include "production/ProductionLog.h"
#include "production/StationHelper.h"
#include "production/StationLink.h"

namespace kelvor::cli {

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

std::optional<std::string> Value(const QCommandLineParser& p, const char* name) {
    if (!p.isSet(Q(name))) return std::nullopt;
    return p.value(Q(name)).toStdString();
}

void Print(FILE* to, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    if (to == stderr) std::fputs("kelvor840gpx-cli: ", stderr);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

bool Same(const linedb::StationSettings& a, const linedb::StationSettings& b) {
    return a.Uri == b.Uri && a.Station == b.Station && a.ReserveAhead == b.ReserveAhead;
}

// The options given, over the saved settings; *changed when they differ from those.
bool ResolveOptions(const DbOptions& options, linedb::StationSettings* settings, bool* changed,
                    std::string* problem) {
    const auto& t = editions::lineDbTexts();
    linedb::StationSettings s = linedb::LoadStationSettings();
    const linedb::StationSettings before = s;
    if (options.Database) s.Uri = QString::fromStdString(*options.Database).trimmed();
    if (options.Station) s.Station = QString::fromStdString(*options.Station).trimmed();
    if (options.ReserveAhead) {
        bool ok = false;
        const qulonglong n = QString::fromStdString(*options.ReserveAhead).toULongLong(&ok);
        if (!ok || n > linedb::kMostReservedAhead) {
            *problem = QString::fromUtf8(t.BadReserveAhead)
                           .arg(QString::fromStdString(*options.ReserveAhead))
                           .arg(linedb::kMostReservedAhead)
                           .toStdString();
            return false;
        }
        s.ReserveAhead = static_cast<uint32_t>(n);
    }
    *changed = !Same(s, before);
    *settings = s;
    return true;
}

// The options given, over the saved settings, saved in turn: a station is set up once.
bool ApplyOptions(const DbOptions& options, linedb::StationSettings* settings,
                  std::string* problem) {
    bool changed = false;
    if (!ResolveOptions(options, settings, &changed, problem)) return false;
    return !changed || linedb::SaveStationSettings(*settings, problem);
}

}  // namespace

void AddDbOptions(QCommandLineParser& p) {
    const auto& t = editions::lineDbTexts();
    p.addOption(QCommandLineOption(Q("database"), Q(t.DatabaseHelp), Q("URI")));
    p.addOption(QCommandLineOption(Q("station"), Q(t.StationHelp), Q("NAME")));
    p.addOption(QCommandLineOption(Q("reserve-ahead"), Q(t.ReserveAheadHelp), Q("N")));
}

void ReadDbOptions(const QCommandLineParser& p, DbOptions* out) {
    out->Database = Value(p, "database");
    out->Station = Value(p, "station");
    out->ReserveAhead = Value(p, "reserve-ahead");
}

bool IsDbCommand(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--")) return false;
        if (a.startsWith(QLatin1Char('-'))) {
            // An option's value is not the command.
            if (!a.contains(QLatin1Char('=')) &&
                (a == QLatin1String("--database") || a == QLatin1String("--station") ||
                 a == QLatin1String("--reserve-ahead") || a == QLatin1String("--log-dir"))) {
                ++i;
            }
            continue;
        }
        return a == QLatin1String("db");
    }
    return false;
}

namespace {

// db helper: started by a run, never by hand; the settings are the run's, not saved again.
int RunHelper(const QCommandLineParser& p) {
    production::HelperOptions h;
    h.Socket = p.value(Q("socket"));
    h.Settings.Uri = p.value(Q("database"));
    h.Settings.Station = p.value(Q("station"));
    h.Settings.ReserveAhead = p.value(Q("reserve-ahead")).toUInt();
    h.LogFolder = p.value(Q("log-dir"));
    bool ok = true;
    if (p.isSet(Q("idle-seconds"))) h.IdleSeconds = p.value(Q("idle-seconds")).toInt(&ok);
    if (!ok || h.IdleSeconds < 1 || h.Socket.isEmpty() || h.Settings.Uri.isEmpty() ||
        h.LogFolder.isEmpty() || h.Settings.ReserveAhead > linedb::kMostReservedAhead) {
        return kExitBadInput;
    }
    return production::RunStationHelper(h);
}

}  // namespace

int RunDbCommand(const QStringList& arguments) {
    const auto& t = editions::lineDbTexts();
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addHelpOption();
    p.addPositionalArgument(Q("db"), Q(t.DbCommandHelp));
    AddDbOptions(p);
    const auto& cli = editions::cliTexts();
    p.addOption(QCommandLineOption(Q("log-dir"), Q(cli.LogDirHelp), Q("DIR")));
    p.addOption(QCommandLineOption(Q("zh"), Q(cli.ZhHelp)));
    // The station helper's own, given by the run that starts it.
    for (const char* name : {"socket", "idle-seconds"}) {
        QCommandLineOption helper(Q(name), QString(), Q("VALUE"));
        helper.setFlags(QCommandLineOption::HiddenFromHelp);
        p.addOption(helper);
    }
    if (!p.parse(arguments)) {
        Print(stderr, p.errorText());
        return kExitBadInput;
    }
    if (p.isSet(Q("help"))) {
        Print(stdout, p.helpText());
        return kExitOk;
    }
    const QStringList positional = p.positionalArguments();
    if (positional.size() == 2 && positional[1] == QLatin1String("helper")) return RunHelper(p);
    const bool init = positional.size() == 3 && positional[1] == QLatin1String("init");
    const bool status = positional.size() == 2 && positional[1] == QLatin1String("status");
    if (!init && !status) {
        Print(stderr, Q(t.DbUsage));
        return kExitBadInput;
    }
    std::string reason;
    linedb::LineDatabase db;
    if (init) {
        // The owner's URI, used once: it is not the station's setting.
        int applied = 0;
        if (!db.Open(positional[2], &reason) || !db.Init(&applied, &reason)) {
            Print(stderr, QString::fromStdString(reason));
            return kExitBadInput;
        }
        linedb::DatabaseStatus s;
        if (!db.Status(QString(), &s, &reason)) {
            Print(stderr, QString::fromStdString(reason));
            return kExitBadInput;
        }
        const char* format = applied > 0 ? t.InitDone : t.InitUpToDate;
        QString line = Q(format).arg(db.Where()).arg(s.SchemaVersion);
        if (applied > 0) line = line.arg(applied);
        Print(stdout, line);
        return kExitOk;
    }
    DbOptions options;
    ReadDbOptions(p, &options);
    linedb::StationSettings settings;
    if (!ApplyOptions(options, &settings, &reason)) {
        Print(stderr, QString::fromStdString(reason));
        return kExitBadInput;
    }
    if (settings.Uri.isEmpty()) {
        Print(stderr, Q(t.NoDatabase));
        return kExitBadInput;
    }
    const QString folder =
        p.isSet(Q("log-dir")) ? p.value(Q("log-dir")) : production::DefaultLogFolder();
    const std::unique_ptr<production::LineStation> line =
        production::LineStation::Local(settings, folder);
    production::LineStation& station = *line;
    const QString name = station.Name();
    linedb::DatabaseStatus s;
    if (!db.Open(settings.Uri, &reason) || !db.Status(name, &s, &reason)) {
        Print(stderr, QString::fromStdString(reason));
        Print(stdout, Q(t.StatusWaiting).arg(station.Waiting()));
        return kExitBadInput;
    }
    if (s.SchemaVersion == 0) {
        Print(stdout, Q(t.StatusNoSchema).arg(db.Where()));
    } else {
        Print(stdout, Q(t.StatusLine).arg(db.Where(), s.Login, s.Server).arg(s.SchemaVersion));
        Print(stdout, Q(t.StatusCounts)
                          .arg(name)
                          .arg(s.StationRecords)
                          .arg(s.Records)
                          .arg(s.Stations)
                          .arg(s.Series));
    }
    Print(stdout, Q(t.StatusWaiting).arg(station.Waiting()));
    return s.SchemaVersion == 0 ? kExitBadInput : kExitOk;
}

namespace {

// Through the station's helper (this program, db helper), else on its own.
std::unique_ptr<production::LineStation> MakeStation(const linedb::StationSettings& settings,
                                                     const QString& logFolder) {
    const production::HelperProgram program{QCoreApplication::applicationFilePath(),
                                            {Q("db"), Q("helper")},
                                            QCoreApplication::applicationVersion()};
    std::string why;
    std::unique_ptr<production::LineStation> station =
        production::LineStation::ThroughHelper(settings, logFolder, program, &why);
    return station ? std::move(station) : production::LineStation::Local(settings, logFolder);
}

}  // namespace

LineSetup ResolveLineSetup(const DbOptions& options) {
    LineSetup setup;
    if (!ResolveOptions(options, &setup.Settings, &setup.Changed, &setup.Problem)) return setup;
    // Read before anything goes to a helper or a server: a password is never passed on.
    linedb::ConnectionParams params;
    if (!setup.Settings.Uri.isEmpty()) {
        (void)linedb::ParseConnectionUri(setup.Settings.Uri, &params, &setup.Problem);
    }
    return setup;
}

std::unique_ptr<production::LineStation> MakeLineStation(const LineSetup& setup,
                                                         const QString& logFolder) {
    if (!setup.Problem.empty() || setup.Settings.Uri.isEmpty()) return nullptr;
    return MakeStation(setup.Settings, logFolder);
}

bool KeepLineSetup(const LineSetup& setup, std::string* problem) {
    if (!setup.Problem.empty()) {
        *problem = setup.Problem;
        return false;
    }
    return !setup.Changed || linedb::SaveStationSettings(setup.Settings, problem);
}

void StartLineStation(production::LineStation& station, EventOutput&) {
    // The driver loads and the server is reached while the programmers are found.
    station.ConnectSoon();
}

void FinishLineStation(production::LineStation& station, EventOutput& out) {
    const auto& t = editions::lineDbTexts();
    std::string reason;
    uint64_t waiting = 0;
    if (!station.Flush(&reason, &waiting)) {
        out.Line(0, Q(t.Unreachable).arg(QString::fromStdString(reason)).toStdString());
    }
    out.Line(0, Q(t.StationLine).arg(station.Name(), station.Where()).arg(waiting).toStdString());
    out.Database = EventOutput::DatabaseState{station.Connected(), waiting, station.HelperPid()};
}

}  // namespace kelvor::cli

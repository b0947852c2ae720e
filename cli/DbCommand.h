#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "linedb/StationSettings.h"

class QCommandLineParser;

namespace kelvor::production {
class LineStation;
}  // namespace kelvor::production

namespace kelvor::cli {

class EventOutput;

// --database, --station, --reserve-ahead: given, they become the station's settings.
struct DbOptions {
    std::optional<std::string> Database;
    std::optional<std::string> Station;
    std::optional<std::string> ReserveAhead;
};

void AddDbOptions(QCommandLineParser& parser);
void ReadDbOptions(const QCommandLineParser& parser, DbOptions* out);

// Whether the arguments are a db command (kelvor840gpx-cli db init URI | db status).
[[nodiscard]] bool IsDbCommand(const QStringList& arguments);
// Runs it; the exit status.
[[nodiscard]] int RunDbCommand(const QStringList& arguments);

// A run's line database: the options over the station's saved settings, not saved yet.
struct LineSetup {
    linedb::StationSettings Settings;
    bool Changed = false;  // the options differ from the saved settings
    std::string Problem;   // the options are refused, when not empty
};
[[nodiscard]] LineSetup ResolveLineSetup(const DbOptions& options);
// The station of the setup, reached through its helper, else from this process; no server
// is asked yet. Null without a database, or when the setup is refused.
[[nodiscard]] std::unique_ptr<production::LineStation> MakeLineStation(const LineSetup& setup,
                                                                       const QString& logFolder);
// The options kept as the station's settings when they changed (a station is set up once);
// false (*problem) when they are refused or cannot be kept.
[[nodiscard]] bool KeepLineSetup(const LineSetup& setup, std::string* problem);
// Connects before the run and says how it stands in a line.
void StartLineStation(production::LineStation& station, EventOutput& out);
// Sends what waits at the end of the run and says how it stands (a line, and in done).
void FinishLineStation(production::LineStation& station, EventOutput& out);

}  // namespace kelvor::cli

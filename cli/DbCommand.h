#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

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

// The station's line database as the options and settings name it, reached while the run
// gets ready (through the station's helper, else from this process); nothing is saved and
// no server is asked. Null when none is configured or the options will be refused.
[[nodiscard]] std::unique_ptr<production::LineStation> StationForRun(const DbOptions& options,
                                                                     const QString& logFolder);
// The station's line database for a run: the options saved as its settings first (the
// station StationForRun made is kept when it is the one they name). Null when none is
// configured; false (*problem) when the options are refused.
[[nodiscard]] bool OpenLineStation(const DbOptions& options, const QString& logFolder,
                                   std::unique_ptr<production::LineStation>* station,
                                   std::string* problem);
// Connects before the run and says how it stands in a line.
void StartLineStation(production::LineStation& station, EventOutput& out);
// Sends what waits at the end of the run and says how it stands (a line, and in done).
void FinishLineStation(production::LineStation& station, EventOutput& out);

}  // namespace kelvor::cli

/*
 * Supplies the English wording for the line database: connection errors, command help, status
 * lines and the settings dialog. lineDbTexts() builds one table on its first call and returns that
 * same object afterwards, so callers need no set-up step and make no copy.
 */
#include "editions/LineDbTexts.h"

namespace kelvor::editions {

const LineDbTexts& lineDbTexts() {
    // The language makes this first construction thread-safe, and the designated names must stand
    // in declaration order. The places are numbered, so a translation may use them in another
    // order than the caller fills them. StatusCounts filled with A, 5, 40, 3 and 2 reads "Station
    // A: 5 records; the line: 40 records, 3 stations, 2 serial series." The bound in
    // BadReserveAhead is passed in as %2: 900 and 500 give "--reserve-ahead 900: give 0..500." The
    // & in MenuLineDatabase marks D as the access key.
    static const LineDbTexts texts{
        .BadUri = "The line database must be given as a postgresql:// connection URI.",
        .PasswordInUri =
            "The line database URI holds a password: it is never kept. Put it in ~/.pgpass "
            "or PGPASSWORD, or use a client certificate.",
        .UnknownUriKeyword = "The line database URI has an unknown keyword: %1.",
        .BadUriValue = "The line database URI has a value that cannot be used for %1.",
        .NoDriver = "The PostgreSQL driver of Qt SQL is not installed (Debian: libqt6sql6-psql).",
        .CannotConnect = "Line database %1 cannot be reached: %2",
        .Failed = "Line database %1, %2: %3",
        .SettingsNotSaved = "The line database settings cannot be saved in %1.",
        .DatabaseHelp =
            "The line database as a libpq URI (postgresql://user@host/db); kept as this "
            "station's setting. An empty URI turns it off.",
        .StationHelp = "This station's name in the line database (default: the host name).",
        .ReserveAheadHelp =
            "Serial numbers to take ahead while the line database is there, used when it "
            "is not (0: none).",
        .DbUsage = "db needs init URI or status.",
        .DbCommandHelp =
            "init URI: make or update the schema, as its owner; status: what this station sees.",
        .NoDatabase = "No line database is configured: give --database URI.",
        .InitDone = "Line database %1: schema version %2 (%3 steps applied).",
        .InitUpToDate = "Line database %1: schema version %2, up to date.",
        .StatusLine = "Line database %1: connected as %2, PostgreSQL %3, schema version %4.",
        .StatusCounts =
            "Station %1: %2 records; the line: %3 records, %4 stations, %5 serial series.",
        .StatusNoSchema = "Line database %1: no schema yet (run db init as its owner).",
        .StatusWaiting = "Records waiting in this station's log: %1.",
        .StationLine = "Station %1, line database %2: %3 records waiting.",
        .Unreachable = "The line database is not reachable: %1",
        .NoNumbers = "No serial number is handed out without the line database: %1",
        .UsingAhead = "Serial numbers from the block reserved ahead (%1 left).",
        .NeedsSeries = "The job's serial series has no identity; save the job again.",
        .ProgrammerSideRefused =
            "With the line database, serial numbers are written by the computer (on-line "
            "S/N): programmer-side numbers cannot be shared between stations.",
        .BadReserveAhead = "--reserve-ahead %1: give 0..%2.",
        .MenuLineDatabase = "Line &Database...",
        .DialogTitle = "Line Database",
        .UriLabel = "Database URI:",
        .UriHint = "postgresql://station@host/line (no password: ~/.pgpass)",
        .StationLabel = "Station name:",
        .ReserveAheadLabel = "Numbers reserved ahead:",
        .TestConnection = "Test Connection",
        .TestPassed = "Connected to %1, schema version %2.",
        .StateOff = "",
        .StateConnected = "Line database: connected",
        .StateWaiting = "Line database: connected, %1 records waiting",
        .StateDown = "Line database: not reachable, %1 records waiting",
    };
    // A static outlives the call, so the reference stays valid; a plain local here would leave
    // callers with a dangling one.
    return texts;
}

}  // namespace kelvor::editions

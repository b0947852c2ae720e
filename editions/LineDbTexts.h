#pragma once

namespace kelvor::editions {

// Texts of the line database: connection, schema, serial numbers, records, the command
// line's db commands and the window's dialog. Formats take Qt's %1, %2, ... in the order
// given in the comment.
struct LineDbTexts {
    const char* BadUri;             // not a postgresql:// URI
    const char* PasswordInUri;      // a password in the URI
    const char* UnknownUriKeyword;  // %1 keyword
    const char* BadUriValue;        // %1 keyword
    const char* NoDriver;           // the Qt SQL PostgreSQL driver is missing
    const char* CannotConnect;      // %1 where, %2 the server's or libpq's reason
    const char* Failed;             // %1 where, %2 the step, %3 the reason
    const char* SettingsNotSaved;   // %1 settings file
    // The command line
    const char* DatabaseHelp;
    const char* StationHelp;
    const char* ReserveAheadHelp;
    const char* DbUsage;        // db without init URI or status
    const char* DbCommandHelp;  // the db command's argument in its help
    const char* NoDatabase;     // db status without --database or a setting
    const char* InitDone;       // %1 where, %2 schema version, %3 steps applied now
    const char* InitUpToDate;   // %1 where, %2 schema version
    const char* StatusLine;     // %1 where, %2 login, %3 server version, %4 schema version
    const char* StatusCounts;  // %1 station, %2 its records, %3 all records, %4 stations, %5 series
    const char* StatusNoSchema;         // %1 where
    const char* StatusWaiting;          // %1 records waiting in the station's log
    const char* StationLine;            // %1 station, %2 where, %3 waiting records
    const char* Unreachable;            // %1 the reason
    const char* NoNumbers;              // %1 the reason: no serial number handed out
    const char* UsingAhead;             // %1 numbers left in the block reserved ahead
    const char* NeedsSeries;            // a job without a series while a database is configured
    const char* ProgrammerSideRefused;  // programmer-side numbers with the line database
    const char* BadReserveAhead;        // %1 value, %2 most
    // The window
    const char* MenuLineDatabase;
    const char* DialogTitle;
    const char* UriLabel;
    const char* UriHint;
    const char* StationLabel;
    const char* ReserveAheadLabel;
    const char* TestConnection;
    const char* TestPassed;      // %1 where, %2 schema version
    const char* StateOff;        // status bar: no database configured
    const char* StateConnected;  // status bar
    const char* StateWaiting;    // status bar: %1 records waiting
    const char* StateDown;       // status bar: %1 records waiting
};

[[nodiscard]] const LineDbTexts& lineDbTexts();

}  // namespace kelvor::editions

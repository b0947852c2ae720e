#pragma once

namespace kelvor::editions {

// Texts of the production statistics: the window and the report's text and HTML pages
// (JSON and CSV keep their English keys for the tools that read them). %1, %2 are filled in
// order.
struct StatsTexts {
    const char* MenuStatistics;  // File menu
    const char* WindowTitle;
    const char* Title;  // of the report
    const char* Period;
    const char* PeriodToday;
    const char* PeriodLast8Hours;
    const char* PeriodLast7Days;
    const char* PeriodFromTo;
    const char* From;
    const char* To;
    const char* JobOrSeries;
    const char* Chip;
    const char* Station;
    const char* Channel;
    const char* AnyChannel;
    const char* Started;
    const char* Good;
    const char* Failed;
    const char* FirstPassYield;
    const char* PartsPerHour;
    const char* Hour;
    const char* Causes;
    const char* Code;
    const char* Cause;
    const char* Count;
    const char* CumulativeShare;
    const char* Programmers;
    const char* Port;
    const char* Identity;
    const char* Parts;
    const char* Failures;
    const char* Yield;
    const char* NoRecords;
    const char* Filters;
    const char* SkippedLines;      // %1 lines
    const char* ReadProblem;       // %1 reason
    const char* DatabaseFallback;  // %1 reason
    const char* FromDatabase;      // %1 where
    const char* Refresh;
    // The command line's report.
    const char* ReportHelp;
    const char* FromHelp;
    const char* ToHelp;
    const char* JobHelp;
    const char* StationHelp;
    const char* ChipHelp;
    const char* ChannelHelp;
    const char* FormatHelp;
    const char* OutputHelp;
    const char* ForceHelp;
    const char* LogDirHelp;
    const char* DatabaseHelp;
    const char* BadDate;        // %1 option, %2 value
    const char* BadChoice;      // %1 option, %2 value, %3 the choices
    const char* EmptyPeriod;    // --to before --from
    const char* OutputExists;   // %1 path
    const char* OutputFailed;   // %1 path, %2 reason
    const char* ExtraArgument;  // %1 argument
};

[[nodiscard]] const StatsTexts& statsTexts();

}  // namespace kelvor::editions

/*
 * Supplies the English wording for production statistics, both for the window (captions, column
 * heads, notices) and for the report command (option help and argument errors). One table is built
 * on the first statsTexts() call and shared by later ones, so both uses draw on the same words.
 */
#include "editions/StatsTexts.h"

namespace kelvor::editions {

const StatsTexts& statsTexts() {
    // Several help texts state defaults, such as today for the start of the period and text for
    // the format. They are plain words here, so a changed default must be changed in its text as
    // well. The accepted date forms appear in both FromHelp and BadDate and have to agree. In the
    // argument errors %1 names the option and %2 the value given: "--from" and "soon" make BadDate
    // begin "--from: soon is not a date". DatabaseFallback puts a whole reason in front, as %1.
    static const StatsTexts texts{
        .MenuStatistics = "Production Statistics...",
        .WindowTitle = "Production Statistics",
        .Title = "Production statistics",
        .Period = "Period",
        .PeriodToday = "Today",
        .PeriodLast8Hours = "Last 8 hours",
        .PeriodLast7Days = "Last 7 days",
        .PeriodFromTo = "From - to",
        .From = "From",
        .To = "To",
        .JobOrSeries = "Job or series",
        .Chip = "Chip",
        .Station = "Station",
        .Channel = "Channel",
        .AnyChannel = "All",
        .Started = "Parts started",
        .Good = "Good",
        .Failed = "Failed",
        .FirstPassYield = "First-pass yield",
        .PartsPerHour = "Parts per hour",
        .Hour = "Hour",
        .Causes = "Failure causes",
        .Code = "Code",
        .Cause = "Cause",
        .Count = "Count",
        .CumulativeShare = "Cumulative",
        .Programmers = "Programmers",
        .Port = "Port",
        .Identity = "Identity",
        .Parts = "Parts",
        .Failures = "Failures",
        .Yield = "Yield",
        .NoRecords = "No records in this period.",
        .Filters = "Filters",
        .SkippedLines = "%1 torn or malformed lines left out",
        .ReadProblem = "Could not read the log: %1",
        .DatabaseFallback = "%1 - showing this station's own log instead.",
        .FromDatabase = "Line database %1",
        .Refresh = "Refresh",
        .ReportHelp = "Production statistics of the log folder (report).",
        .FromHelp =
            "Start of the period: YYYY-MM-DD or YYYY-MM-DDTHH:MM (local time) [default: today].",
        .ToHelp =
            "End of the period: a day is included whole [default: the end of today, or open with "
            "--from].",
        .JobHelp = "Only the records of this job file.",
        .StationHelp = "Only the records of this station.",
        .ChipHelp = "Only the records of this chip.",
        .ChannelHelp = "Only the records of this channel (1-4).",
        .FormatHelp = "text, json, csv or html [default: text].",
        .OutputHelp = "Write the report to FILE instead of the standard output.",
        .ForceHelp = "Replace an existing --output file.",
        .LogDirHelp =
            "Read the production log in DIR [default: the line database when the station has one, "
            "else the log's own folder].",
        .DatabaseHelp = "Read the line database at URI (the server counts the records).",
        .BadDate = "%1: %2 is not a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM)",
        .BadChoice = "%1: %2 is not one of %3",
        .EmptyPeriod = "--to is before --from",
        .OutputExists = "%1 exists; --force replaces it",
        .OutputFailed = "cannot write %1: %2",
        .ExtraArgument = "unexpected argument %1",
    };
    // Returning by reference avoids copying this large table on each call.
    return texts;
}

}  // namespace kelvor::editions

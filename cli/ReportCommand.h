#pragma once

#include <string>

#include <QStringList>

#include "stats/ReportFormats.h"
#include "stats/Summary.h"

namespace kelvor::cli {

// Whether the command line's command (its first argument that is not an option) is report.
[[nodiscard]] bool IsReportCommand(const QStringList& arguments);

struct ReportRequest {
    std::string LogDir;
    std::string DatabaseUri;  // not empty: the line database instead of the log
    stats::Query Asked;
    stats::ReportFormat Format = stats::ReportFormat::Text;
    std::string Output;  // empty: the standard output
    bool Force = false;
};

enum class ReportParse { Run, Help, Refused };

// Reads the report's arguments (program name first); Help and Refused put their text in *text.
[[nodiscard]] ReportParse ParseReportArguments(const QStringList& arguments, ReportRequest* out,
                                               std::string* text);

// kelvor840gpx-cli report ...: the exit status.
[[nodiscard]] int RunReport(const QStringList& arguments);

}  // namespace kelvor::cli

#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "cli/DbCommand.h"
#include "cli/JobRequest.h"

namespace kelvor::cli {

enum class CliCommand { List, Auto, Download, Blank, Erase, Program, Verify, Read, SaveJob, Chips };

inline constexpr size_t kMostPorts = 4;

// Everything the command line asked for.
struct CliArguments {
    CliCommand Command = CliCommand::List;
    std::string CommandName;
    std::vector<std::string> Ports;  // channel 1 first; empty: every programmer listed
    JobRequest Job;                  // --chip, --file and the job options
    std::optional<std::string> JobPath;
    bool AcceptChangedFile = false;     // --job: use an object file changed since the save
    std::optional<std::string> LogDir;  // the production log's folder; default: DefaultLogFolder
    std::string SaveJobPath;            // save-job PATH
    std::optional<std::string> Output;
    bool Force = false;       // replace what exists: read's --output file, save-job's job file
    bool Lock = false;        // verify writes the lock byte only when asked
    std::string ChipPattern;  // chips [PATTERN]
    bool Quiet = false;       // -q
    bool Verbose = false;     // -v
    bool Json = false;
    bool Zh = false;
    bool ContinueOnDifference = false;
    bool NoLog = false;                 // --no-log: bench use, no production record
    std::optional<std::string> Serial;  // verify: the number the part holds
    DbOptions Db;                       // the line database
};

enum class ParseOutcome { Run, Help, Version, Refused };

// Reads the arguments (program name first). KELVOR840GPX_PORT and KELVOR840GPX_CHIP stand for
// --port and --chip when those are not given (the chip only without --job either). Help and Version
// put their text into *text; a refusal puts the message naming the problem there.
[[nodiscard]] ParseOutcome ParseCliArguments(const QStringList& arguments, CliArguments* out,
                                             std::string* text);

// Whether the arguments ask for JSON events (before any other parsing, so that a refusal of
// the arguments themselves can be an event too).
[[nodiscard]] bool AsksForJson(const QStringList& arguments);

// Whether the arguments ask for the Chinese edition (before any other parsing).
[[nodiscard]] bool AsksForChinese(const QStringList& arguments);

}  // namespace kelvor::cli

// kelvor840gpx-cli: the programmer application's logic driven from the command line.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include "cli/ChipsCommand.h"
#include "cli/CliArguments.h"
#include "cli/DbCommand.h"
#include "cli/EventOutput.h"
#include "cli/ReportCommand.h"
#include "cli/RunController.h"
#include "cli/SignalPipe.h"
#include "editions/CliTexts.h"
#include "editions/Edition.h"

namespace {

using namespace kelvor;

// The Chinese edition is a program of its own (each edition links its own text tables);
// the English one hands the whole run over to it, installed or built beside it.
int RunChineseEdition(const QStringList& arguments) {
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("kelvor840gpx-cli-zh"));
    std::vector<std::string> texts{program.toStdString()};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != QStringLiteral("--zh")) texts.push_back(arguments[i].toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "kelvor840gpx-cli: ");
    std::fprintf(stderr, editions::cliTexts().OtherEdition, argv[0]);
    std::fputc('\n', stderr);
    return cli::kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvor840gpx-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVOR_VERSION));
    const QStringList arguments = QCoreApplication::arguments();
    if (cli::AsksForChinese(arguments) &&
        editions::CurrentEdition() == editions::Edition::English) {
        return RunChineseEdition(arguments);
    }
    if (cli::IsReportCommand(arguments)) return cli::RunReport(arguments);

    if (cli::IsDbCommand(arguments)) return cli::RunDbCommand(arguments);

    cli::CliArguments request;
    std::string text;
    switch (cli::ParseCliArguments(arguments, &request, &text)) {
        case cli::ParseOutcome::Help:
        case cli::ParseOutcome::Version:
            std::printf("%s\n", text.c_str());
            return cli::kExitOk;
        case cli::ParseOutcome::Refused: {
            // Events end with done, a refusal of the arguments included.
            cli::EventOutput refused(cli::AsksForJson(arguments), false);
            refused.Problem(text);
            refused.Done(false, 0, cli::kExitBadInput);
            return cli::kExitBadInput;
        }
        case cli::ParseOutcome::Run:
            break;
    }

    // A reader of the output that goes away must not end a run in the middle of a chip.
    std::signal(SIGPIPE, SIG_IGN);
    // The bar is drawn with escape codes: only on a terminal that takes them.
    const char* term = std::getenv("TERM");
    const bool bar = ::isatty(STDERR_FILENO) == 1 && term != nullptr && term[0] != '\0' &&
                     std::strcmp(term, "dumb") != 0;
    const cli::Verbosity verbosity = request.Quiet     ? cli::Verbosity::Quiet
                                     : request.Verbose ? cli::Verbosity::Verbose
                                                       : cli::Verbosity::Normal;
    cli::EventOutput out(request.Json, bar, verbosity);
    if (request.Command == cli::CliCommand::Chips) return cli::RunChips(request, out);
    cli::SignalPipe signalPipe;
    cli::RunController run(request, out);
    const int prepared = run.Prepare();
    if (prepared != cli::kExitOk) {
        out.Done(false, 0, prepared);
        return prepared;
    }
    if (request.Command == cli::CliCommand::SaveJob) {
        const int saved = run.SaveJob();
        out.Done(saved == cli::kExitOk, 0, saved);
        return saved;
    }
    run.OnFinished = [](int status) { QCoreApplication::exit(status); };
    signalPipe.OnSignal = [&run](int signalNumber) { run.Interrupt(signalNumber); };
    QTimer::singleShot(0, &run, [&run] { run.Start(); });
    return QCoreApplication::exec();
}

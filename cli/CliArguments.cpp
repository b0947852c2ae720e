#include "cli/CliArguments.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include "cli/Suggest.h"
#include "editions/CliTexts.h"

namespace kelvor::cli {

namespace {

struct CommandName {
    const char* Name;
    CliCommand Command;
};

constexpr CommandName kCommands[] = {
    {"list", CliCommand::List},         {"auto", CliCommand::Auto},
    {"download", CliCommand::Download}, {"blank", CliCommand::Blank},
    {"erase", CliCommand::Erase},       {"program", CliCommand::Program},
    {"verify", CliCommand::Verify},     {"read", CliCommand::Read},
    {"save-job", CliCommand::SaveJob},  {"chips", CliCommand::Chips},
};

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

std::string Printf(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
    char text[512];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
    return text;
}

std::optional<std::string> Value(const QCommandLineParser& p, const QString& name) {
    if (!p.isSet(name)) return std::nullopt;
    return p.value(name).toStdString();
}

std::optional<bool> Flag(const QCommandLineParser& p, const QString& name) {
    if (!p.isSet(name)) return std::nullopt;
    return true;
}

}  // namespace

bool AsksForJson(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) return false;
        if (arguments[i] == QStringLiteral("--json") || arguments[i] == QStringLiteral("-json")) {
            return true;
        }
    }
    return false;
}

bool AsksForChinese(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--")) return false;
        if (arguments[i] == QStringLiteral("--zh")) return true;
    }
    return false;
}

ParseOutcome ParseCliArguments(const QStringList& arguments, CliArguments* out, std::string* text) {
    const auto& t = editions::cliTexts();
    QCommandLineParser p;
    p.setApplicationDescription(Q(t.Description));
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = p.addHelpOption();
    // Not Qt's own version option: its -v is --verbose here.
    const QCommandLineOption version(QStringLiteral("version"), Q(t.VersionHelp));
    p.addOption(version);
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, Q(t.QuietHelp));
    p.addOption(quiet);
    const QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                                     Q(t.VerboseHelp));
    p.addOption(verbose);
    p.addPositionalArgument(QStringLiteral("COMMAND"), Q(t.CommandHelp));
    const auto valued = [&](const char* name, const char* description, const char* valueName) {
        p.addOption(QCommandLineOption(Q(name), Q(description), Q(valueName)));
    };
    const auto flag = [&](const char* name, const char* description) {
        p.addOption(QCommandLineOption(Q(name), Q(description)));
    };
    valued("port", t.PortHelp, "PORT");
    valued("chip", t.ChipHelp, "CAPTION");
    valued("file", t.FileHelp, "PATH");
    valued("job", t.JobHelp, "PATH");
    valued("output", t.OutputHelp, "PATH");
    flag("force", t.ForceHelp);
    flag("accept-changed-file", t.AcceptChangedHelp);
    valued("log-dir", t.LogDirHelp, "DIR");
    flag("json", t.JsonHelp);
    flag("zh", t.ZhHelp);
    valued("interface", t.InterfaceHelp, "c2|jtag");
    valued("voltage", t.VoltageHelp, "3.3|5");
    flag("no-lock", t.NoLockHelp);
    flag("lock", t.LockHelp);
    valued("lock-byte", t.LockByteHelp, "VALUE");
    valued("sn-start", t.SnStartHelp, "VALUE");
    valued("sn-gain", t.SnGainHelp, "VALUE");
    valued("sn-address", t.SnAddressHelp, "VALUE");
    flag("sn-online", t.SnOnlineHelp);
    flag("sn-big-endian", t.SnBigEndianHelp);
    valued("quantity", t.QuantityHelp, "N");
    valued("power-on-ms", t.PowerOnHelp, "N");
    valued("auto-detect", t.AutoDetectHelp, "IN_MS,OUT_MS");
    valued("on-difference", t.OnDifferenceHelp, "abort|continue");
    flag("no-log", t.NoLogHelp);
    valued("serial", t.SerialHelp, "VALUE");
    AddDbOptions(p);

    if (!p.parse(arguments)) {
        *text = p.errorText().toStdString();
        const QStringList unknown = p.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // Every option the parser knows, as its help lists them.
            std::vector<std::string> names;
            const QRegularExpression option(QStringLiteral("--([a-z][a-z-]*)"));
            for (auto it = option.globalMatch(p.helpText()); it.hasNext();) {
                names.push_back(it.next().captured(1).toStdString());
            }
            std::vector<std::string> nearest = Nearest(unknown.front().toStdString(), names);
            for (std::string& name : nearest) name.insert(0, "--");
            // Qt's text ends with a full stop.
            if (!text->empty() && text->back() == '.') text->pop_back();
            *text = WithSuggestion(*text, nearest);
        }
        return ParseOutcome::Refused;
    }
    if (p.isSet(help) || p.isSet(QStringLiteral("help-all"))) {
        // The usage line names the program, not the path it was started by.
        QString usage = p.helpText();
        const QString started = arguments.isEmpty() ? QString() : arguments.front();
        if (!started.isEmpty()) {
            usage.replace(QStringLiteral("Usage: ") + started,
                          QStringLiteral("Usage: ") + QCoreApplication::applicationName());
        }
        *text = usage.toStdString();
        return ParseOutcome::Help;
    }
    if (p.isSet(version)) {
        *text = (QCoreApplication::applicationName() + QLatin1Char(' ') +
                 QCoreApplication::applicationVersion())
                    .toStdString();
        return ParseOutcome::Version;
    }

    const QStringList positional = p.positionalArguments();
    if (positional.isEmpty()) {
        *text = t.NoCommand;
        return ParseOutcome::Refused;
    }
    out->CommandName = positional.front().toStdString();
    // save-job takes the path of the job to write, chips a pattern; the others stand alone.
    const bool takesOne = out->CommandName == "save-job" || out->CommandName == "chips";
    const qsizetype allowed = takesOne ? 2 : 1;
    if (positional.size() > allowed) {
        *text = Printf(t.ExtraArguments, positional[allowed].toStdString());
        return ParseOutcome::Refused;
    }
    if (out->CommandName == "chips") {
        if (positional.size() == 2) out->ChipPattern = positional[1].toStdString();
    } else if (allowed == 2) {
        if (positional.size() < 2 || positional[1].isEmpty()) {
            *text = t.JobPathNeeded;
            return ParseOutcome::Refused;
        }
        out->SaveJobPath = positional[1].toStdString();
    }
    bool known = false;
    for (const CommandName& c : kCommands) {
        if (out->CommandName == c.Name) {
            out->Command = c.Command;
            known = true;
        }
    }
    if (!known) {
        std::vector<std::string> names;
        for (const CommandName& c : kCommands) names.emplace_back(c.Name);
        *text = WithSuggestion(Printf(t.UnknownCommand, out->CommandName),
                               Nearest(out->CommandName, names));
        return ParseOutcome::Refused;
    }

    for (const QString& port : p.values(QStringLiteral("port"))) {
        out->Ports.push_back(port.toStdString());
    }
    // The station's own programmer, set once in its environment.
    const QByteArray portDefault = qgetenv("KELVOR840GPX_PORT");
    if (out->Ports.empty() && !portDefault.isEmpty())
        out->Ports.push_back(portDefault.toStdString());
    if (out->Ports.size() > kMostPorts) {
        char line[128];
        std::snprintf(line, sizeof line, t.TooManyPorts, static_cast<int>(kMostPorts));
        *text = line;
        return ParseOutcome::Refused;
    }

    JobRequest& job = out->Job;
    job.Chip = Value(p, QStringLiteral("chip"));
    const QByteArray chipDefault = qgetenv("KELVOR840GPX_CHIP");
    if (!job.Chip && !p.isSet(QStringLiteral("job")) && !chipDefault.isEmpty()) {
        job.Chip = chipDefault.toStdString();
    }
    job.File = Value(p, QStringLiteral("file"));
    job.Interface = Value(p, QStringLiteral("interface"));
    job.Voltage = Value(p, QStringLiteral("voltage"));
    job.NoLock = Flag(p, QStringLiteral("no-lock"));
    job.LockByte = Value(p, QStringLiteral("lock-byte"));
    job.SnStart = Value(p, QStringLiteral("sn-start"));
    job.SnGain = Value(p, QStringLiteral("sn-gain"));
    job.SnAddress = Value(p, QStringLiteral("sn-address"));
    job.SnOnline = Flag(p, QStringLiteral("sn-online"));
    job.SnBigEndian = Flag(p, QStringLiteral("sn-big-endian"));
    job.Quantity = Value(p, QStringLiteral("quantity"));
    job.PowerOnMs = Value(p, QStringLiteral("power-on-ms"));
    job.AutoDetect = Value(p, QStringLiteral("auto-detect"));

    out->JobPath = Value(p, QStringLiteral("job"));
    // The log names the job by its full path, as the window does.
    if (out->JobPath && !out->JobPath->empty()) {
        out->JobPath =
            QFileInfo(QString::fromStdString(*out->JobPath)).absoluteFilePath().toStdString();
    }
    out->Output = Value(p, QStringLiteral("output"));
    out->Force = p.isSet(QStringLiteral("force"));
    out->Lock = p.isSet(QStringLiteral("lock"));
    // Options that say opposite things are refused rather than one of them silently winning.
    const std::pair<const char*, const char*> contradictions[] = {
        {"no-lock", "lock"},
        {"no-lock", "lock-byte"},
    };
    for (const auto& [a, b] : contradictions) {
        if (p.isSet(Q(a)) && p.isSet(Q(b))) {
            *text = Printf(t.Conflicting, a, b);
            return ParseOutcome::Refused;
        }
    }
    out->AcceptChangedFile = p.isSet(QStringLiteral("accept-changed-file"));
    out->LogDir = Value(p, QStringLiteral("log-dir"));
    out->Json = p.isSet(QStringLiteral("json"));
    out->Quiet = p.isSet(quiet);
    out->Verbose = p.isSet(verbose);
    if (out->Quiet && out->Verbose) {
        *text = Printf(t.Conflicting, "quiet", "verbose");
        return ParseOutcome::Refused;
    }
    out->Zh = p.isSet(QStringLiteral("zh"));
    out->NoLog = p.isSet(QStringLiteral("no-log"));
    out->Serial = Value(p, QStringLiteral("serial"));
    ReadDbOptions(p, &out->Db);
    if (const auto answer = Value(p, QStringLiteral("on-difference"))) {
        if (*answer != "abort" && *answer != "continue") {
            *text = Printf(t.BadChoice, *answer, "on-difference", "abort|continue");
            return ParseOutcome::Refused;
        }
        out->ContinueOnDifference = *answer == "continue";
    }
    return ParseOutcome::Run;
}

}  // namespace kelvor::cli

/*
 * Carries out the report command from its arguments to the finished report. IsReportCommand tells
 * whether the arguments ask for it, and RunReport does the work: ParseReportArguments fills a
 * ReportRequest with the period, the filters, the source and the output. The summary then comes
 * from either the line database or a log folder, is formatted, and goes to standard output or
 * through WriteOutput to a file. Parsing and file writing hand their error texts back, and
 * RunReport prints them on standard error.
 */
#include "cli/ReportCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include "cli/RunController.h"
#include "editions/StatsTexts.h"
#include "linedb/LineDatabase.h"
#include "linedb/StationSettings.h"
#include "production/ProductionLog.h"
#include "production/SyncedSave.h"
#include "stats/LineSummary.h"

namespace kelvor::cli {

namespace {

// Turns an edition text into a QString, so that arg() can fill its places.
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// A day or a local time, optionally with its zone; endOfDay: a day means up to its end.
bool ParseDate(const QString& text, bool endOfDay, QDateTime* out) {
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // The length test keeps a text with a time out of this branch, which would drop the time. As
    // an end, the 5th becomes 00:00 of the 6th, so the whole day is covered.
    if (day.isValid() && text.size() == 10) {
        *out = QDateTime(endOfDay ? day.addDays(1) : day, QTime(0, 0));
        return out->isValid();
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
    // The 'T' between date and time is required, even where Qt would read the text without it.
    if (!time.isValid() || !text.contains(QLatin1Char('T'))) return false;
    *out = time;
    return true;
}

// A new file only: created exclusively (never through a link), removed again if the write
// fails. With force, the file is replaced whole or left as it was.
bool WriteOutput(const std::string& path, const std::string& bytes, bool force,
                 std::string* problem) {
    const auto& t = editions::statsTexts();
    const QString name = QString::fromStdString(path);
    if (force) {
        // QSaveFile writes to a temporary file and puts it in place on commit. On any earlier
        // return its destructor drops that file, and the old output stays.
        QSaveFile file(name);
        if (file.open(QIODevice::WriteOnly) &&
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                static_cast<qint64>(bytes.size()) &&
            file.commit()) {
            return true;
        }
        *problem = Q(t.OutputFailed).arg(name, file.errorString()).toStdString();
        return false;
    }
    // O_EXCL tests and creates in one step, so a file that appears after the check in RunReport is
    // still refused and not overwritten. The umask can narrow the 0644.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *problem = errno == EEXIST
                       ? Q(t.OutputExists).arg(name).toStdString()
                       : Q(t.OutputFailed).arg(name, Q(std::strerror(errno))).toStdString();
        return false;
    }
    // fsync is part of success: an error that shows only when the data reaches the disk must not
    // pass as a written report.
    const bool ok = production::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink can change errno before the message is built.
    const int error = errno;
    ::close(fd);
    // The file was created by this call, so removing it cannot delete anything that was there
    // before.
    if (!ok) {
        ::unlink(path.c_str());
        *problem = Q(t.OutputFailed).arg(name, Q(std::strerror(error))).toStdString();
    }
    return ok;
}

}  // namespace

// The first argument that is neither an option nor the value of one decides. An option that takes
// a value must be in this list, or its value would be taken for the command: "--chip report" names
// a chip and does not ask for a report.
bool IsReportCommand(const QStringList& arguments) {
    // The options that take a value, the report's and the other commands' alike: their
    // values are not the command.
    static const QStringList kValued = {
        QStringLiteral("--from"),     QStringLiteral("--to"),     QStringLiteral("--job"),
        QStringLiteral("--station"),  QStringLiteral("--chip"),   QStringLiteral("--channel"),
        QStringLiteral("--format"),   QStringLiteral("--output"), QStringLiteral("--log-dir"),
        QStringLiteral("--database"), QStringLiteral("--port"),   QStringLiteral("--file")};
    // Starts at 1, since the first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.startsWith(QLatin1Char('-'))) {
            // Steps over the value in the next argument. The form "--from=VALUE" is not in the
            // list and needs no step, as it is a single argument.
            if (kValued.contains(a)) ++i;
            continue;
        }
        return a == QLatin1String("report");
    }
    return false;
}

ReportParse ParseReportArguments(const QStringList& arguments, ReportRequest* out,
                                 std::string* text) {
    const auto& t = editions::statsTexts();
    QCommandLineParser p;
    p.setApplicationDescription(Q(t.ReportHelp));
    // Makes "-from" mean the same as "--from" instead of a row of one-letter options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    p.addOption(help);
    auto valued = [&p](const char* name, const char* description, const char* value) {
        p.addOption(QCommandLineOption(QString::fromLatin1(name), Q(description),
                                       QString::fromLatin1(value)));
    };
    valued("from", t.FromHelp, "DATE");
    valued("to", t.ToHelp, "DATE");
    valued("job", t.JobHelp, "FILE");
    valued("station", t.StationHelp, "NAME");
    valued("chip", t.ChipHelp, "CHIP");
    valued("channel", t.ChannelHelp, "N");
    valued("format", t.FormatHelp, "FORMAT");
    valued("output", t.OutputHelp, "FILE");
    valued("log-dir", t.LogDirHelp, "DIR");
    valued("database", t.DatabaseHelp, "URI");
    p.addOption(QCommandLineOption(QStringLiteral("force"), Q(t.ForceHelp)));
    // The edition was chosen before the arguments reached here.
    p.addOption(QCommandLineOption(QStringLiteral("zh"), QString()));
    // Serves the help text only; the parser does not insist on it.
    p.addPositionalArgument(QStringLiteral("report"), Q(t.ReportHelp));
    // parse() reports back, whereas process() would print the error and end the program itself.
    if (!p.parse(arguments)) {
        *text = p.errorText().toStdString();
        return ReportParse::Refused;
    }
    // Asked before the values are checked, so help is shown even next to a bad date or format.
    if (p.isSet(help)) {
        *text = p.helpText().toStdString();
        return ReportParse::Help;
    }
    const QStringList positional = p.positionalArguments();
    // The first positional argument is the command word itself, so the second is the first one too
    // many.
    if (positional.size() > 1) {
        *text = Q(t.ExtraArgument).arg(positional[1]).toStdString();
        return ReportParse::Refused;
    }

    const QString format = p.value(QStringLiteral("format"));
    // No format means text.
    if (format.isEmpty() || format == QLatin1String("text"))
        out->Format = stats::ReportFormat::Text;
    else if (format == QLatin1String("json"))
        out->Format = stats::ReportFormat::Json;
    else if (format == QLatin1String("csv"))
        out->Format = stats::ReportFormat::Csv;
    else if (format == QLatin1String("html"))
        out->Format = stats::ReportFormat::Html;
    else {
        *text =
            Q(t.BadChoice)
                .arg(QStringLiteral("--format"), format, QStringLiteral("text, json, csv, html"))
                .toStdString();
        return ReportParse::Refused;
    }

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today(now.date(), QTime(0, 0));
    QDateTime from, to;
    // Both ends go through one loop. The flag makes a plain day count from its start for "from"
    // and up to its end for "to".
    for (const auto& [name, endOfDay, target] :
         {std::tuple{"from", false, &from}, std::tuple{"to", true, &to}}) {
        const QString value = p.value(QString::fromLatin1(name));
        // The target stays an invalid QDateTime, which the code below reads as a bound that was
        // not given.
        if (value.isEmpty()) continue;
        if (!ParseDate(value, endOfDay, target)) {
            *text =
                Q(t.BadDate).arg(QStringLiteral("--") + QLatin1String(name), value).toStdString();
            return ReportParse::Refused;
        }
    }
    stats::Query& q = out->Asked;
    // With neither bound the period is today, from midnight to midnight. With one bound the other
    // side is not filled in here.
    if (!from.isValid() && !to.isValid()) {
        from = today;
        to = today.addDays(1);
    }
    // At least one of the two is valid by now, and the choice of the offset further down relies on
    // that.
    if (from.isValid()) q.FromMs = from.toMSecsSinceEpoch();
    if (to.isValid()) q.ToMs = to.toMSecsSinceEpoch();
    // Equal ends pass; only an end before the start is refused.
    if (q.ToMs < q.FromMs) {
        *text = t.EmptyPeriod;
        return ReportParse::Refused;
    }
    // Hours are those of the local clock at the period's start.
    q.DisplayOffsetSeconds = (from.isValid() ? from : to).offsetFromUtc();

    const QString channel = p.value(QStringLiteral("channel"));
    if (!channel.isEmpty()) {
        bool ok = false;
        q.Only.Channel = channel.toInt(&ok);
        // toInt clears ok for a text that is no number. The range test is needed besides, for
        // numbers such as 0.
        if (!ok || q.Only.Channel < 1 || q.Only.Channel > static_cast<int>(kMostPorts)) {
            *text = Q(t.BadChoice)
                        .arg(QStringLiteral("--channel"), channel, QStringLiteral("1, 2, 3, 4"))
                        .toStdString();
            return ReportParse::Refused;
        }
    }
    const QString job = p.value(QStringLiteral("job"));
    // A relative name is resolved against the current directory, so the filter holds a full path.
    if (!job.isEmpty()) q.Only.JobOrSeries = QFileInfo(job).absoluteFilePath().toStdString();
    q.Only.Station = p.value(QStringLiteral("station")).toStdString();
    q.Only.Chip = p.value(QStringLiteral("chip")).toStdString();
    const QString dir = p.value(QStringLiteral("log-dir"));
    // Filled in even when a database will be read; RunReport looks at DatabaseUri first.
    out->LogDir = (dir.isEmpty() ? production::DefaultLogFolder() : dir).toStdString();
    // The line database when one is named or the station has one, unless a log is asked for.
    QString uri = p.value(QStringLiteral("database")).trimmed();
    // A --database that is not blank wins, even next to --log-dir. Without one, --log-dir keeps
    // the station's own database out, and with neither the station settings decide.
    if (uri.isEmpty() && !p.isSet(QStringLiteral("log-dir")))
        uri = linedb::LoadStationSettings().Uri;
    out->DatabaseUri = uri.toStdString();
    out->Output = p.value(QStringLiteral("output")).toStdString();
    out->Force = p.isSet(QStringLiteral("force"));
    return ReportParse::Run;
}

int RunReport(const QStringList& arguments) {
    ReportRequest request;
    std::string text;
    // Help is a success and goes to standard output; a refusal goes to standard error with the
    // exit code for bad input.
    switch (ParseReportArguments(arguments, &request, &text)) {
        case ReportParse::Help:
            std::printf("%s\n", text.c_str());
            return kExitOk;
        case ReportParse::Refused:
            std::fprintf(stderr, "kelvor840gpx-cli: %s\n", text.c_str());
            return kExitBadInput;
        case ReportParse::Run:
            break;
    }
    // An existing output is refused before the logs are read.
    if (!request.Output.empty() && !request.Force &&
        QFileInfo::exists(QString::fromStdString(request.Output))) {
        std::fprintf(stderr, "kelvor840gpx-cli: %s\n",
                     Q(editions::statsTexts().OutputExists)
                         .arg(QString::fromStdString(request.Output))
                         .toUtf8()
                         .constData());
        return kExitBadInput;
    }
    stats::Summary summary;
    std::string problem;
    // Opened only if the request names a database; for a log folder it stays unused.
    linedb::LineDatabase db;
    // Exactly one source is read. For the database, && keeps the summary from running on a
    // connection that did not open; either failure leaves its reason in problem.
    const bool read =
        request.DatabaseUri.empty()
            ? stats::SummarizeLogFolder(request.LogDir, request.Asked, &summary, &problem)
            : db.Open(QString::fromStdString(request.DatabaseUri), &problem) &&
                  stats::SummarizeLineDatabase(db, request.Asked, &summary, &problem);
    if (!read) {
        std::fprintf(
            stderr, "kelvor840gpx-cli: %s\n",
            Q(editions::statsTexts().ReadProblem).arg(Q(problem.c_str())).toUtf8().constData());
        return kExitBadInput;
    }
    const std::string report = stats::FormatReport(summary, request.Format);
    if (request.Output.empty()) {
        // Written straight to the descriptor, byte for byte, with no line break added. A failed
        // write shows in the exit code alone.
        if (!production::WriteAll(STDOUT_FILENO, report)) return kExitBadInput;
        return kExitOk;
    }
    // problem is free for reuse here, since a read failure has already returned.
    if (!WriteOutput(request.Output, report, request.Force, &problem)) {
        std::fprintf(stderr, "kelvor840gpx-cli: %s\n", problem.c_str());
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace kelvor::cli

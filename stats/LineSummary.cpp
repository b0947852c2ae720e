/*
 * Turns a Query into one SELECT with bound values and feeds each group it returns to a
 * SummaryBuilder as a single record with a count. The SQL text and the value list grow side by
 * side, so a new condition must append its values in the order of its placeholders.
 */
#include "stats/LineSummary.h"

#include <limits>

#include <QSqlQuery>
#include <QVariant>

namespace kelvor::stats {

bool SummarizeLineDatabase(linedb::LineDatabase& db, const Query& q, Summary* summary,
                           std::string* problem) {
    // The same choice of records as SummaryBuilder::Accepts makes of the log's.
    QString sql = QStringLiteral(
        "SELECT floor((extract(epoch FROM time) + ?) / 3600)::bigint, channel, port, identity,"
        " result_code, min(result), count(*) FROM records WHERE command <> 'download'");
    // The offset is added before the division, so hours are cut in display time: at 19800 s
    // (+5:30), 67200 s becomes 87000 / 3600, hour 24.
    QVariantList values = {static_cast<qlonglong>(q.DisplayOffsetSeconds)};
    // The extreme values stand for an open end. The range includes FromMs and excludes ToMs.
    if (q.FromMs != std::numeric_limits<int64_t>::min()) {
        sql += QStringLiteral(" AND time >= to_timestamp(?::double precision / 1000)");
        values << static_cast<qlonglong>(q.FromMs);
    }
    if (q.ToMs != std::numeric_limits<int64_t>::max()) {
        sql += QStringLiteral(" AND time < to_timestamp(?::double precision / 1000)");
        values << static_cast<qlonglong>(q.ToMs);
    }
    const Filter& f = q.Only;
    if (f.Channel != 0) {
        sql += QStringLiteral(" AND channel = ?");
        values << f.Channel;
    }
    if (!f.Chip.empty()) {
        sql += QStringLiteral(" AND chip = ?");
        values << QString::fromStdString(f.Chip);
    }
    if (!f.Station.empty()) {
        sql += QStringLiteral(" AND station = ?");
        values << QString::fromStdString(f.Station);
    }
    if (!f.JobOrSeries.empty()) {
        const QString j = QString::fromStdString(f.JobOrSeries);
        if (j.contains(QLatin1Char('/'))) {
            sql += QStringLiteral(" AND job = ?");
            values << j;
        } else {
            // Without a slash, "a12" matches the job "a12", a job ending in "/a12", or the series
            // "a12". Comparing with right() instead of LIKE keeps % and _ literal. The four
            // placeholders need j four times.
            sql += QStringLiteral(
                " AND ((job <> '' AND (job = ? OR right(job, length(?) + 1) = '/' || ?))"
                " OR series = ?)");
            values << j << j << j << j;
        }
    }
    sql += QStringLiteral(" GROUP BY 1, 2, 3, 4, 5 ORDER BY 1");

    SummaryBuilder builder(q);
    ReadCounts read;
    const int64_t offsetMs = q.DisplayOffsetSeconds * 1000LL;
    std::string port, identity, result;
    const bool ok = db.Select(
        sql, values,
        [&](const QSqlQuery& row) {
            LogRecord r;
            // Back from display hour to UTC: hour 24 at +5:30 gives 86400000 - 19800000 = 66600000
            // ms, the start of that hour.
            r.TimeMs = row.value(0).toLongLong() * 3600000LL - offsetMs;
            r.Channel = row.value(1).toInt();
            port = row.value(2).toString().toStdString();
            identity = row.value(3).toString().toStdString();
            r.ResultCode = row.value(4).toInt();
            result = row.value(5).toString().toStdString();
            r.Port = port;
            r.Identity = identity;
            r.Result = result;
            const auto count = static_cast<uint64_t>(row.value(6).toLongLong());
            // Counts records, not groups: a group of 40 adds 40.
            read.Records += count;
            builder.Add(r, count);
        },
        problem);
    *summary = builder.Finish(read);
    // *summary has been overwritten even on failure, so callers must go by this result.
    return ok;
}

}  // namespace kelvor::stats

// The report's summary from the line database at a line's scale: 1,000,000 records in a real
// PostgreSQL server (started here), counted by the server (GROUP BY by hour, programmer and
// result code) against fetching every record of the same period, as a summary made by the
// client would have to.
//   stats_db_bench [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include "linedb/LineDatabase.h"
#include "stats/LineSummary.h"
#include "support/PgServer.h"

namespace {

using namespace kelvor;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
    testing::PgServer& server = testing::SharedPgServer();
    std::string why;
    if (!server.Start(&why)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", why.c_str());
        return 1;
    }
    const QString database = server.NewDatabase(&why);
    linedb::LineDatabase owner;
    int applied = 0;
    if (database.isEmpty() || !owner.Open(server.Uri(database, testing::PgServer::kOwner), &why) ||
        !owner.Init(&applied, &why) ||
        // A bulk load, not stations at work: no time bound.
        !owner.Exec(QStringLiteral("SET statement_timeout = 0"), &why) ||
        // A busy line's day: 230,000 records, four channels, a few failure causes.
        !owner.Exec(
            QStringLiteral("INSERT INTO records (id, time, station, channel, port, identity, chip,"
                           " command, result_code, result, job, counted)"
                           " SELECT 'r' || i, timestamptz '2027-01-04 00:00+01' + i * interval "
                           "'375 ms', 'A', 1 + i % 4, '/dev/ttyUSB' || i % 4, 'P' || i % 4,"
                           " 'C8051F340-GQ', 'auto', CASE WHEN i % 97 = 0 THEN 21 WHEN i % 211 = 0"
                           " THEN 49 ELSE 0 END, '> Channel ' || (1 + i % 4) || ': done',"
                           " '/srv/jobs/line1.kjob', i % 97 <> 0"
                           " FROM generate_series(0, 999999) AS i"),
            &why) ||
        !owner.Exec(QStringLiteral("ANALYZE records"), &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    linedb::LineDatabase station;
    if (!station.Open(server.Uri(database, testing::PgServer::kStation), &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    stats::Query q;
    q.FromMs = QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone(3600)).toMSecsSinceEpoch();
    q.ToMs = QDateTime(QDate(2027, 1, 31), QTime(0, 0), QTimeZone(3600)).toMSecsSinceEpoch();
    q.DisplayOffsetSeconds = 3600;

    std::vector<double> grouped, fetched;
    uint64_t started = 0;
    size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
        stats::Summary s;
        auto t0 = Clock::now();
        if (!stats::SummarizeLineDatabase(station, q, &s, &why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        grouped.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        started = s.Started;
        // The reference: every record of the period, the columns a summary needs.
        t0 = Clock::now();
        rows = 0;
        uint64_t sum = 0;
        if (!station.Select(
                QStringLiteral("SELECT time, channel, port, identity, command, result_code, result"
                               " FROM records WHERE time >= to_timestamp(?::double precision /"
                               " 1000) AND time < to_timestamp(?::double precision / 1000)"),
                {static_cast<qlonglong>(q.FromMs), static_cast<qlonglong>(q.ToMs)},
                [&](const QSqlQuery& row) {
                    ++rows;
                    sum += static_cast<uint64_t>(row.value(5).toInt());
                },
                &why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        fetched.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        if (sum == 0) return 1;
    }
    server.Stop();
    std::printf("records: 1,000,000 in the line database; %llu counted, %zu fetched\n",
                static_cast<unsigned long long>(started), rows);
    std::printf(
        "medians of %d: summary by the server (GROUP BY) %.1f ms, fetching every record "
        "%.1f ms, ratio %.3f\n",
        runs, Median(grouped) * 1e3, Median(fetched) * 1e3, Median(grouped) / Median(fetched));
    return 0;
}

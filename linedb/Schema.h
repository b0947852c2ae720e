#pragma once

#include <QString>
#include <QStringList>

namespace kelvor::linedb {

// The group role the stations' own login roles belong to; the schema grants it what a
// station may do: insert records, reserve numbers through kelvor_reserve, note itself
// through kelvor_station_seen, read.
inline constexpr const char* kStationRole = "kelvor_station";

// One step of the schema. Steps are applied in order, each once; a later version of the
// program adds steps, never changes one that has shipped.
struct Migration {
    int Version;
    const char* What;
    QStringList Statements;  // run in one transaction with the version's row
};

// The steps for the schema named schema (quoted as an identifier): the functions run with
// its search path only.
[[nodiscard]] std::vector<Migration> Migrations(const QString& schema);

// The newest version this program knows.
[[nodiscard]] int LatestSchemaVersion();

}  // namespace kelvor::linedb

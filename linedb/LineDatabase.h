#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QVariantList>

class QSqlQuery;

#include "linedb/ConnectionUri.h"

namespace kelvor::linedb {

// One part record as the database keeps it. The id is made by the station, so that sending
// a record again stores it once.
struct RecordRow {
    QString Id;
    QString Time;  // ISO 8601 with its zone offset
    QString Station;
    QString Operator;
    QString Edition;
    int Channel = 0;
    QString Port;
    QString Identity;
    QString UsbSerial;
    QString Chip;
    QString Command;
    QString ObjectFile;
    std::optional<int> Crc;
    std::optional<int> Acc;
    QString Series;                 // empty: none
    std::optional<int64_t> Serial;  // the number written into the part, if any
    int ResultCode = 0;
    QString Result;
    int64_t DurationMs = 0;
    QString Job;
    bool Counted = false;
};

// What db status shows.
struct DatabaseStatus {
    QString Server;         // the server's version
    QString Login;          // the role connected
    int SchemaVersion = 0;  // 0: no schema yet
    int64_t Records = 0;
    int64_t StationRecords = 0;  // of the station asked about
    int Stations = 0;
    int Series = 0;
};

// A connection to the line database (Qt SQL, PostgreSQL driver). Every call is bounded by
// kTimeoutSeconds; a failure leaves a line for the operator in *reason and the connection
// closed when it was lost.
class LineDatabase {
  public:
    LineDatabase();
    ~LineDatabase();
    LineDatabase(const LineDatabase&) = delete;
    LineDatabase& operator=(const LineDatabase&) = delete;

    // Loads the driver and its libraries (some milliseconds) without reaching any server,
    // so that Open later only connects. On the thread that will use the connection.
    void LoadDriver();
    [[nodiscard]] bool Open(const QString& uri, std::string* reason);
    [[nodiscard]] bool IsOpen() const;
    void Close();
    // user@host:port/database of the last Open.
    [[nodiscard]] const QString& Where() const { return where_; }

    // Creates or brings the schema up to date; *applied: the steps run now (0: it was).
    [[nodiscard]] bool Init(int* applied, std::string* reason);
    [[nodiscard]] bool Status(const QString& station, DatabaseStatus* out, std::string* reason);
    // count numbers of the series, one transaction: *first is the first of them, the others
    // follow by gain. A series not yet in the database starts at start.
    [[nodiscard]] bool Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                               const QString& job, uint32_t* first, std::string* reason);
    // Stores the record unless one with its id is there; true either way.
    [[nodiscard]] bool Insert(const RecordRow& row, std::string* reason);
    // Prepares the insert ahead of the first record (the server reads the table's
    // definitions then, while there is time).
    [[nodiscard]] bool PrepareInsert(std::string* reason);
    // The station in the stations table, its last_seen now.
    [[nodiscard]] bool NoteStation(const QString& station, std::string* reason);
    // One statement, for tests and the supervisor's own checks.
    [[nodiscard]] bool Exec(const QString& sql, std::string* reason);
    // A query with its bound values; each row of the result is handed to onRow.
    [[nodiscard]] bool Select(const QString& sql, const QVariantList& values,
                              const std::function<void(const QSqlQuery&)>& onRow,
                              std::string* reason);

  private:
    [[nodiscard]] bool Fail(const QString& what, const QString& detail, std::string* reason);

    QString name_;  // the Qt connection's name, this object's own
    QString where_;
    // The record insert, prepared once a connection: one round trip a record.
    std::unique_ptr<QSqlQuery> insert_;
};

}  // namespace kelvor::linedb

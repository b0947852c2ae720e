/*
 * Keeps one PostgreSQL connection to a line database and runs on it the schema set-up, the status
 * query, the reservation of serial numbers and the storing of records. Open has to succeed before
 * the other calls. The methods fetch the connection by its name each time instead of holding a
 * handle, so that Close can remove it. Failed statements go through Fail, which words the reason
 * and closes a connection that no longer answers; the caller then has to call Open again. The
 * prepared insert is kept between calls and lives no longer than the connection.
 */
#include "linedb/LineDatabase.h"

#include <atomic>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "editions/LineDbTexts.h"
#include "linedb/Schema.h"

namespace kelvor::linedb {

namespace {

// Qt keeps connections in one list by name, so each object needs a name of its own. The counter is
// atomic, so objects made at the same time in different threads still get different names.
QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("kelvor-linedb-%1").arg(++counter);
}

// Falls back from the server's text to the driver's and then to the combined one, since a failure
// before the server answers may leave the first empty. simplified() folds line breaks into spaces,
// which keeps the reason on one line.
QString ErrorText(const QSqlError& e) {
    // The driver's text has the server's message first; the rest repeats it.
    QString text = e.databaseText().trimmed();
    if (text.isEmpty()) text = e.driverText().trimmed();
    if (text.isEmpty()) text = e.text().trimmed();
    return text.simplified();
}

// An empty text becomes a typed NULL, the opposite of Text(), which stores an empty string.
QVariant Nullable(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// A text column is never NULL: an empty QString binds as one.
QVariant Text(const QString& text) {
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

// The value travels as a signed 64-bit number, so an unsigned 32-bit one such as 4294967295 stays
// positive. No value becomes NULL, which keeps it apart from a real 0.
template <typename T>
QVariant Nullable(const std::optional<T>& v) {
    if (!v) return QVariant(QMetaType(QMetaType::LongLong));
    return QVariant::fromValue(static_cast<qlonglong>(*v));
}

}  // namespace

LineDatabase::LineDatabase() : name_(NewConnectionName()) {}

LineDatabase::~LineDatabase() {
    Close();
}

// The name is looked up first because Qt warns about an unknown one, and false keeps database()
// from opening the connection. This reads the driver's local state only; a server that has gone
// away shows up when a statement fails.
bool LineDatabase::IsOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void LineDatabase::LoadDriver() {
    if (!QSqlDatabase::contains(name_))
        (void)QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
}

// May be called repeatedly: once the name is gone it returns early. The destructor relies on this,
// as do the failure paths.
void LineDatabase::Close() {
    // Before the connection goes: its statement is freed on the server while it is there.
    insert_.reset();
    if (!QSqlDatabase::contains(name_)) return;
    {
        // The inner block ends this handle before removeDatabase, which warns when a handle to the
        // connection still exists.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

// Always returns false, so a caller can report and leave in one statement. The detail is passed in
// as text and was therefore read before the ping below runs another statement. The ping tells a
// refused statement, after which the connection stays open, from a lost connection.
bool LineDatabase::Fail(const QString& what, const QString& detail, std::string* reason) {
    const auto& t = editions::lineDbTexts();
    *reason = QString::fromUtf8(t.Failed).arg(where_, what, detail).toStdString();
    // A connection the server dropped is closed, so that the caller knows to open it again.
    bool alive = false;
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        QSqlQuery ping(db);
        alive = db.isOpen() && ping.exec(QStringLiteral("SELECT 1"));
    }
    if (!alive) Close();
    return false;
}

// An open connection is closed before the URI is read, so a URI that is refused also ends the
// previous connection. On success the session is ready, but the schema is not checked or made
// here; that is Init's work.
bool LineDatabase::Open(const QString& uri, std::string* reason) {
    const auto& t = editions::lineDbTexts();
    if (IsOpen()) Close();
    ConnectionParams params;
    if (!ParseConnectionUri(uri, &params, reason)) return false;
    // Set before connecting, because the message for a failed connection names the server as well.
    where_ = DescribeConnection(params);
    bool opened = false;
    QString error;
    bool driver = true;
    {
        // Only this driver is loaded (asking which are there reads every plug-in's data).
        LoadDriver();
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        driver = db.isValid();
        db.setHostName(params.Host);
        if (params.Port != 0) db.setPort(params.Port);
        db.setDatabaseName(params.Database);
        db.setUserName(params.User);
        // Server-side bounds, set as the session starts (no round trip of their own): a
        // statement or a lock wait that takes too long is cancelled by the server itself.
        QStringList options = params.Options;
        // With kTimeoutSeconds at 5, a statement and a lock wait get 5 seconds each and an idle
        // transaction 20. The single quotes hold the three settings together as one value, since
        // spaces separate the options.
        options << QStringLiteral(
                       "options='-c statement_timeout=%1s -c lock_timeout=%1s"
                       " -c idle_in_transaction_session_timeout=%2s'")
                       .arg(kTimeoutSeconds)
                       .arg(kTimeoutSeconds * 4);
        // The driver takes its options separated by semicolons, which is why ParseConnectionUri
        // refuses a value that contains one.
        db.setConnectOptions(options.join(QLatin1Char(';')));
        opened = driver && db.open();
        // Read while the handle exists; Close() below removes the connection and its last error
        // with it.
        if (!opened) error = ErrorText(db.lastError());
    }
    if (!driver) {
        Close();
        *reason = t.NoDriver;
        return false;
    }
    // Closing also removes the name, so that the next Open starts with a fresh connection.
    if (!opened) {
        Close();
        *reason = QString::fromUtf8(t.CannotConnect).arg(where_, error).toStdString();
        return false;
    }
    return true;
}

bool LineDatabase::Exec(const QString& sql, std::string* reason) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (!q.exec(sql)) return Fail(QStringLiteral("SQL"), ErrorText(q.lastError()), reason);
    return true;
}

// Binds the values to the placeholders in order and calls onRow once for each row. The query moves
// on after each call, so onRow has to take what it needs before it returns.
bool LineDatabase::Select(const QString& sql, const QVariantList& values,
                          const std::function<void(const QSqlQuery&)>& onRow, std::string* reason) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    // Has to be set before the query runs; rows are then read once from first to last, and Qt need
    // not cache them.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return Fail(QStringLiteral("SQL"), ErrorText(q.lastError()), reason);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return Fail(QStringLiteral("SQL"), ErrorText(q.lastError()), reason);
    while (q.next()) onRow(q);
    return true;
}

// Brings the schema up to date in a single transaction, so a failing step leaves the database as
// it was. The count in applied grows before the commit and is therefore meaningful only when the
// result is true.
bool LineDatabase::Init(int* applied, std::string* reason) {
    *applied = 0;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (!db.isOpen())
        return Fail(QStringLiteral("db init"), QStringLiteral("not connected"), reason);
    QSqlQuery q(db);
    const auto run = [&](const QString& sql) { return q.exec(sql); };
    const auto fail = [&](const QString& step) {
        const QString detail = ErrorText(q.lastError());
        (void)db.rollback();
        // The rollback has to come before Fail. In a transaction that has failed, PostgreSQL
        // refuses further statements, so the ping would fail too and a sound connection would be
        // closed.
        return Fail(step, detail, reason);
    };
    // The order inside the transaction matters: the lock is taken first, then the version table is
    // made if absent, and only then is the version read, so that a waiting second init sees what
    // the first one committed. The lock ends with the transaction, on commit or rollback.
    if (!db.transaction()) return fail(QStringLiteral("BEGIN"));
    // Two inits at once take turns; the second finds the schema made.
    if (!run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('kelvor840gpx schema'))")) ||
        !run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version ("
                            " version integer PRIMARY KEY,"
                            " what text NOT NULL,"
                            " applied timestamptz NOT NULL DEFAULT now())")) ||
        !run(QStringLiteral("SELECT quote_ident(current_schema()),"
                            " (SELECT coalesce(max(version), 0) FROM schema_version)")) ||
        !q.next()) {
        return fail(QStringLiteral("db init"));
    }
    const QString schema = q.value(0).toString();
    const int current = q.value(1).toInt();
    for (const Migration& m : Migrations(schema)) {
        // With version 2 recorded and migrations 1 to 4, only 3 and 4 run. The highest recorded
        // version decides, so a new migration needs a higher number than those already applied; a
        // lower one would be skipped.
        if (m.Version <= current) continue;
        for (const QString& statement : m.Statements) {
            if (!run(statement)) return fail(QStringLiteral("db init %1").arg(m.Version));
        }
        // Recorded in the same transaction as its statements, so a version is never listed without
        // its changes.
        q.prepare(QStringLiteral("INSERT INTO schema_version (version, what) VALUES (?, ?)"));
        q.addBindValue(m.Version);
        q.addBindValue(QString::fromUtf8(m.What));
        if (!q.exec()) return fail(QStringLiteral("db init %1").arg(m.Version));
        ++*applied;
    }
    if (!db.commit()) return fail(QStringLiteral("COMMIT"));
    return true;
}

// Works on a database without a schema as well: to_regclass gives NULL for a missing table instead
// of an error, and the counts then keep the values DatabaseStatus starts with. The result is
// written only on success.
bool LineDatabase::Status(const QString& station, DatabaseStatus* out, std::string* reason) {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_setting('server_version'), session_user,"
                               " to_regclass('schema_version') IS NOT NULL")) ||
        !q.next()) {
        return Fail(QStringLiteral("db status"), ErrorText(q.lastError()), reason);
    }
    DatabaseStatus s;
    s.Server = q.value(0).toString();
    s.Login = q.value(1).toString();
    if (q.value(2).toBool()) {
        // A separate query, because the server refuses a statement that names a missing table even
        // if that part would not be needed.
        q.prepare(QStringLiteral(
            "SELECT (SELECT coalesce(max(version), 0) FROM schema_version),"
            " (SELECT count(*) FROM records), (SELECT count(*) FROM records WHERE station = ?),"
            " (SELECT count(*) FROM stations), (SELECT count(*) FROM series)"));
        q.addBindValue(station);
        if (!q.exec() || !q.next()) {
            return Fail(QStringLiteral("db status"), ErrorText(q.lastError()), reason);
        }
        s.SchemaVersion = q.value(0).toInt();
        s.Records = q.value(1).toLongLong();
        s.StationRecords = q.value(2).toLongLong();
        s.Stations = q.value(3).toInt();
        s.Series = q.value(4).toInt();
    }
    *out = s;
    return true;
}

// Leaves the choice of the first number to the database function and keeps no count here. A
// returned 4294967301 becomes 5 after the cut to 32 bits. On failure first is not written.
bool LineDatabase::Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                           const QString& job, uint32_t* first, std::string* reason) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(QStringLiteral("SELECT kelvor_reserve(?, ?, ?, ?, ?)"));
    q.addBindValue(series);
    q.addBindValue(static_cast<int>(count));
    q.addBindValue(static_cast<int>(gain));
    // Sent as 64 bits because a start above 2147483647 does not fit a signed 32-bit integer.
    q.addBindValue(static_cast<qlonglong>(start));
    q.addBindValue(job);
    if (!q.exec() || !q.next()) {
        return Fail(QStringLiteral("reserve"), ErrorText(q.lastError()), reason);
    }
    // The programmer's numbers are 32 bits and wrap, as its own count does.
    *first = static_cast<uint32_t>(q.value(0).toLongLong() & 0xFFFFFFFFLL);
    return true;
}

bool LineDatabase::NoteStation(const QString& station, std::string* reason) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    q.prepare(QStringLiteral("SELECT kelvor_station_seen(?)"));
    q.addBindValue(station);
    if (!q.exec()) return Fail(QStringLiteral("station"), ErrorText(q.lastError()), reason);
    return true;
}

// Prepares the statement once per connection; Close drops it, so the first insert after a new Open
// prepares it again. ON CONFLICT makes a repeated id succeed without a second row, so sending a
// record again does no harm.
bool LineDatabase::PrepareInsert(std::string* reason) {
    if (insert_) return true;
    auto prepared = std::make_unique<QSqlQuery>(QSqlDatabase::database(name_, false));
    if (!prepared->prepare(QStringLiteral(
            "INSERT INTO records (id, time, station, operator, edition, channel, port, identity,"
            " usb_serial, chip, command, object_file, crc, acc, series, serial, result_code,"
            " result, duration_ms, job, counted)"
            " VALUES (?, CAST(? AS timestamptz), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
            " ?, ?) ON CONFLICT (id) DO NOTHING"))) {
        return Fail(QStringLiteral("record"), ErrorText(prepared->lastError()), reason);
    }
    // Stored only after prepare has succeeded, so a non-null insert_ is ready to use and a failed
    // attempt is retried at the next call.
    insert_ = std::move(prepared);
    return true;
}

bool LineDatabase::Insert(const RecordRow& r, std::string* reason) {
    if (!PrepareInsert(reason)) return false;
    // This refers to the object insert_ owns. Fail may free it through Close, so q must not be
    // used after a call to Fail.
    QSqlQuery& q = *insert_;
    // Values are bound by position: their order has to match the column list in PrepareInsert, 21
    // in all. After an exec, binding starts again at the first placeholder.
    q.addBindValue(Text(r.Id));
    q.addBindValue(Text(r.Time));
    q.addBindValue(Text(r.Station));
    q.addBindValue(Text(r.Operator));
    q.addBindValue(Text(r.Edition));
    q.addBindValue(r.Channel);
    q.addBindValue(Text(r.Port));
    q.addBindValue(Text(r.Identity));
    q.addBindValue(Text(r.UsbSerial));
    q.addBindValue(Text(r.Chip));
    q.addBindValue(Text(r.Command));
    q.addBindValue(Text(r.ObjectFile));
    // These four may be unknown for a record and are then stored as NULL, not as 0 or an empty
    // text.
    q.addBindValue(Nullable(r.Crc));
    q.addBindValue(Nullable(r.Acc));
    q.addBindValue(Nullable(r.Series));
    q.addBindValue(Nullable(r.Serial));
    q.addBindValue(r.ResultCode);
    q.addBindValue(Text(r.Result));
    q.addBindValue(static_cast<qlonglong>(r.DurationMs));
    q.addBindValue(Text(r.Job));
    q.addBindValue(r.Counted);
    if (!q.exec()) return Fail(QStringLiteral("record"), ErrorText(q.lastError()), reason);
    return true;
}

}  // namespace kelvor::linedb

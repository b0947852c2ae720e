/*
 * Builds, as text, the PostgreSQL statements that create and upgrade the line database's schema;
 * nothing is executed here. Migrations returns the steps in rising version order, and within a
 * step the order matters too, since later statements name tables and functions that earlier ones
 * made. Tables and functions are created under bare names, so the connection that runs a step
 * needs the target schema first in its search path. The schema_version table and the station role
 * are created by neither step, yet step 1 revokes or grants on them, so both must exist
 * beforehand.
 */
#include "linedb/Schema.h"

#include <vector>

namespace kelvor::linedb {

namespace {

// The history is append-only for stations: they may insert a record and reserve numbers
// through a function that runs as the owner; they may update or delete nothing.
QStringList FirstSchema(const QString& s) {
    // Pasted into the GRANTs without quotes, so the role name has to stay a plain lower-case
    // identifier: PostgreSQL folds an unquoted name to lower case.
    const QString station = QLatin1String(kStationRole);
    // In kelvor_reserve, RETURNING sees the row after the update, so the count is subtracted
    // again: with next 100, gain 5 and count 3, next becomes 115 and 100 is returned, leaving 100,
    // 105 and 110 to the caller. The bigint cast matters because 1,000,000 numbers at gain 65535
    // overflow an integer. For a known series p_start is ignored, and a differing gain raises an
    // error and reserves nothing. The REVOKEs on functions come before the GRANTs because
    // PostgreSQL lets PUBLIC execute a new function by default.
    return {
        QStringLiteral("CREATE TABLE series ("
                       " id text PRIMARY KEY,"
                       " next bigint NOT NULL CHECK (next >= 0),"
                       " gain integer NOT NULL CHECK (gain BETWEEN 0 AND 65535),"
                       " created timestamptz NOT NULL DEFAULT now(),"
                       " job text NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE TABLE stations ("
                       " name text PRIMARY KEY,"
                       " first_seen timestamptz NOT NULL DEFAULT now(),"
                       " last_seen timestamptz NOT NULL DEFAULT now(),"
                       " login text NOT NULL DEFAULT session_user)"),
        QStringLiteral("CREATE TABLE records ("
                       " id text PRIMARY KEY,"
                       " time timestamptz NOT NULL,"
                       " station text NOT NULL,"
                       " operator text NOT NULL DEFAULT '',"
                       " edition text NOT NULL DEFAULT '',"
                       " channel smallint NOT NULL,"
                       " port text NOT NULL DEFAULT '',"
                       " identity text NOT NULL DEFAULT '',"
                       " usb_serial text NOT NULL DEFAULT '',"
                       " chip text NOT NULL DEFAULT '',"
                       " command text NOT NULL DEFAULT '',"
                       " object_file text NOT NULL DEFAULT '',"
                       " crc integer, acc integer,"
                       " series text, serial bigint,"
                       " result_code integer NOT NULL,"
                       " result text NOT NULL DEFAULT '',"
                       " duration_ms bigint NOT NULL DEFAULT 0,"
                       " job text NOT NULL DEFAULT '',"
                       " counted boolean NOT NULL,"
                       " received timestamptz NOT NULL DEFAULT now(),"
                       " login text NOT NULL DEFAULT session_user)"),
        QStringLiteral("CREATE INDEX records_time ON records (time)"),
        QStringLiteral("CREATE INDEX records_series_serial ON records (series, serial)"),
        // The reservation itself is the one UPDATE: the row lock orders the stations, and
        // what it returns is theirs alone. A series unknown so far starts at p_start.
        QStringLiteral(
            "CREATE FUNCTION kelvor_reserve(p_series text, p_count integer, p_gain integer,"
            " p_start bigint, p_job text) RETURNS bigint"
            " LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1, pg_temp AS $f$"
            " DECLARE first bigint;"
            " BEGIN"
            "  IF p_count < 1 OR p_count > 1000000 THEN"
            "   RAISE EXCEPTION 'count % out of range', p_count USING ERRCODE = '22003';"
            "  END IF;"
            "  INSERT INTO series (id, next, gain, job) VALUES (p_series, p_start, p_gain, p_job)"
            "   ON CONFLICT (id) DO NOTHING;"
            "  UPDATE series SET next = next + p_count::bigint * gain"
            "   WHERE id = p_series AND gain = p_gain"
            "   RETURNING next - p_count::bigint * gain INTO first;"
            "  IF NOT FOUND THEN"
            "   RAISE EXCEPTION 'series % counts by another gain than %', p_series, p_gain"
            "    USING ERRCODE = '22023';"
            "  END IF;"
            "  RETURN first;"
            " END $f$")
            .arg(s),
        // Every record notes its station: no round trip of its own when a station starts.
        QStringLiteral(
            "CREATE FUNCTION kelvor_station_seen() RETURNS trigger"
            " LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1, pg_temp AS $f$"
            " BEGIN"
            "  INSERT INTO stations (name) VALUES (NEW.station)"
            "   ON CONFLICT (name) DO UPDATE SET last_seen = now(), login = session_user;"
            "  RETURN NULL;"
            " END $f$")
            .arg(s),
        QStringLiteral("CREATE TRIGGER records_station AFTER INSERT ON records"
                       " FOR EACH ROW EXECUTE FUNCTION kelvor_station_seen()"),
        QStringLiteral("REVOKE ALL ON FUNCTION kelvor_reserve(text, integer, integer, bigint, "
                       "text), kelvor_station_seen() FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON schema_version, series, stations, records FROM PUBLIC"),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, station),
        QStringLiteral("GRANT SELECT ON schema_version, series, stations, records TO %1")
            .arg(station),
        QStringLiteral("GRANT INSERT ON records TO %1").arg(station),
        QStringLiteral("GRANT EXECUTE ON FUNCTION kelvor_reserve(text, integer, integer, "
                       "bigint, text) TO %1")
            .arg(station),
    };
}

// A station is noted once a connection, not by a trigger on every record: the trigger's
// language was loaded and compiled anew by every connection, a millisecond and more on the
// first record of every short run.
QStringList StationsNotedOnce(const QString& s) {
    // The trigger goes first, since PostgreSQL refuses to drop a function that a trigger still
    // depends on. From this step on, inserting a record no longer touches stations: that row
    // changes when kelvor_station_seen is called with a name. A repeated call moves last_seen and
    // login but keeps first_seen. The role has no INSERT right on stations, so the function runs
    // as its owner; session_user still gives the login that connected, where current_user would
    // give the owner.
    const QString station = QLatin1String(kStationRole);
    // QString::arg replaces only a % followed by a digit, so the SQL may hold a bare %, but a
    // literal %1 would be filled in as well. Naming pg_temp last keeps a caller's temporary table
    // called stations from being found before the real one.
    return {
        QStringLiteral("DROP TRIGGER records_station ON records"),
        QStringLiteral("DROP FUNCTION kelvor_station_seen()"),
        QStringLiteral("CREATE FUNCTION kelvor_station_seen(p_station text) RETURNS void"
                       " LANGUAGE sql SECURITY DEFINER SET search_path = %1, pg_temp AS $f$"
                       " INSERT INTO stations (name) VALUES (p_station)"
                       "  ON CONFLICT (name) DO UPDATE SET last_seen = now(), login = session_user"
                       " $f$")
            .arg(s),
        QStringLiteral("REVOKE ALL ON FUNCTION kelvor_station_seen(text) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION kelvor_station_seen(text) TO %1").arg(station),
    };
}

}  // namespace

// The schema name goes into the SQL unchanged, so the caller does the quoting: a schema called
// Line-1 must arrive with its double quotes around it.
std::vector<Migration> Migrations(const QString& schema) {
    // Keep the highest version last, because LatestSchemaVersion reads the last entry. A new
    // database runs step 1 in full as well, creating the trigger that step 2 then drops.
    return {
        {1, "series, records, stations; the station role's rights", FirstSchema(schema)},
        {2, "stations noted once a connection", StationsNotedOnce(schema)},
    };
}

int LatestSchemaVersion() {
    // The schema name has no influence on the version numbers, so any name would do here. back()
    // needs at least one step in the list.
    return Migrations(QStringLiteral("public")).back().Version;
}

}  // namespace kelvor::linedb

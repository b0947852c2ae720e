#pragma once

#include <string>

#include <QString>
#include <QStringList>

namespace kelvor::linedb {

// Every connect and every query is bounded by this many seconds: a server that is down, a
// host that does not answer or a lock held elsewhere ends in a clear line, never a hang.
inline constexpr int kTimeoutSeconds = 5;

// A line database as a libpq connection URI names it
// (postgresql://user@host:port/database?sslmode=require&host=/socket/folder).
struct ConnectionParams {
    QString Host;  // a name, an address, or a socket folder (an absolute path)
    int Port = 0;  // 0: libpq's default
    QString Database;
    QString User;
    QStringList Options;  // further libpq keywords as key=value, the time-outs included
};

// Reads a URI. Refused: another scheme, a password (it belongs in ~/.pgpass, PGPASSWORD or
// a client certificate, never in a setting or a log), an unknown keyword, a value the
// driver could not pass on safely. The time-outs are added unless the URI sets its own.
[[nodiscard]] bool ParseConnectionUri(const QString& uri, ConnectionParams* out,
                                      std::string* reason);

// The URI for messages: user@host:port/database, never a password.
[[nodiscard]] QString DescribeConnection(const ConnectionParams& params);

}  // namespace kelvor::linedb

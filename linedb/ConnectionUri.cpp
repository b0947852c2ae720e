/*
 * Turns a station's connection URI into checked parameters for the PostgreSQL driver, and turns
 * such parameters back into a short text for messages. The parser takes host, port, user and
 * database from the body of the URI, lets the query part override them, collects the other
 * keywords as options and finally adds bounds on waiting. It builds a local result and writes it
 * to the caller only at the very end, so a refused URI sets the reason and leaves the caller's
 * parameters as they were.
 */
#include "linedb/ConnectionUri.h"

#include <algorithm>

#include <QUrl>
#include <QUrlQuery>

#include "editions/LineDbTexts.h"

namespace kelvor::linedb {

namespace {

// The libpq keywords a station may set in its URI. "password" is not among them.
constexpr const char* kKeywords[] = {"host",
                                     "hostaddr",
                                     "port",
                                     "dbname",
                                     "user",
                                     "sslmode",
                                     "sslcert",
                                     "sslkey",
                                     "sslrootcert",
                                     "sslcrl",
                                     "sslcompression",
                                     "requiressl",
                                     "gssencmode",
                                     "krbsrvname",
                                     "passfile",
                                     "connect_timeout",
                                     "application_name",
                                     "target_session_attrs",
                                     "keepalives",
                                     "keepalives_idle",
                                     "keepalives_interval",
                                     "keepalives_count",
                                     "tcp_user_timeout",
                                     "channel_binding",
                                     "service",
                                     "sslsni",
                                     "ssl_min_protocol_version",
                                     "ssl_max_protocol_version"};

// The comparison is exact and case sensitive. "options" is not in the list, so a URI cannot supply
// that keyword itself; LineDatabase::Open uses it for the session time-outs.
bool Known(const QString& key) {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](const char* k) { return key == QLatin1String(k); });
}

// The driver joins the options with spaces, unquoted.
bool SafeValue(const QString& value) {
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('\'') ||
               c == QLatin1Char('\\') || c == QLatin1Char('"') || c.unicode() < 0x20;
    });
}

std::string Format(const char* format, const QString& a) {
    return QString::fromUtf8(format).arg(a).toStdString();
}

// The '=' is part of the prefix, so "keepalives_idle=2" does not count as a setting of
// "keepalives".
bool HasOption(const QStringList& options, const char* key) {
    const QString prefix = QLatin1String(key) + QLatin1Char('=');
    return std::any_of(options.begin(), options.end(),
                       [&](const QString& o) { return o.startsWith(prefix); });
}

}  // namespace

bool ParseConnectionUri(const QString& uri, ConnectionParams* out, std::string* reason) {
    const auto& t = editions::lineDbTexts();
    // Blanks around the URI are trimmed first, because strict mode would refuse them.
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() ||
        (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))) {
        *reason = t.BadUri;
        return false;
    }
    if (!url.password().isEmpty()) {
        *reason = t.PasswordInUri;
        return false;
    }
    ConnectionParams p;
    p.Host = url.host();
    // 0 stands for a URI without a port and lets the driver's default apply.
    p.Port = url.port(0);
    p.User = url.userName();
    p.Database = url.path();
    if (p.Database.startsWith(QLatin1Char('/'))) p.Database.remove(0, 1);
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Tested before the keyword list, so that the user gets the message about passwords and
        // not the one about an unknown keyword.
        if (key == QLatin1String("password")) {
            *reason = t.PasswordInUri;
            return false;
        }
        if (!Known(key)) {
            *reason = Format(t.UnknownUriKeyword, key);
            return false;
        }
        // These four override what the URI's body gave. A socket folder has to come this way, as
        // its slashes cannot stand in the host part.
        if (key == QLatin1String("host")) {
            p.Host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            p.Port = value.toInt(&ok);
            // "port=abc" fails the conversion and "port=70000" the range. "port=0" is refused as
            // well, although a URI with no port at all yields 0.
            if (!ok || p.Port <= 0 || p.Port > 65535) {
                *reason = Format(t.BadUriValue, key);
                return false;
            }
        } else if (key == QLatin1String("dbname")) {
            p.Database = value;
        } else if (key == QLatin1String("user")) {
            p.User = value;
        } else {
            // An empty value passes SafeValue, since it has no bad character, so it needs its own
            // test.
            if (value.isEmpty() || !SafeValue(value)) {
                *reason = Format(t.BadUriValue, key);
                return false;
            }
            p.Options << key + QLatin1Char('=') + value;
        }
    }
    // Host and user meet the same rule as the options but may be empty. The database name may hold
    // spaces; only a single quote is refused here.
    if (!SafeValue(p.Host) || !SafeValue(p.User) || p.Database.contains(QLatin1Char('\''))) {
        *reason = t.BadUri;
        return false;
    }
    // libpq waits for ever by default; a silent peer is noticed by the keep-alives.
    if (!HasOption(p.Options, "connect_timeout")) {
        p.Options << QStringLiteral("connect_timeout=%1").arg(kTimeoutSeconds);
    }
    if (!HasOption(p.Options, "tcp_user_timeout")) {
        // This keyword counts in milliseconds, unlike connect_timeout: 5 seconds become 5000.
        p.Options << QStringLiteral("tcp_user_timeout=%1").arg(kTimeoutSeconds * 1000);
    }
    // Kerberos encryption is asked for by name only: trying it first costs every start.
    if (!HasOption(p.Options, "gssencmode")) p.Options << QStringLiteral("gssencmode=disable");
    // A silent peer is given up after about 2 + 3 × 1 = 5 seconds, in line with kTimeoutSeconds. A
    // URI that sets "keepalives" itself gets none of these four.
    if (!HasOption(p.Options, "keepalives")) {
        p.Options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=2")
                  << QStringLiteral("keepalives_interval=1")
                  << QStringLiteral("keepalives_count=3");
    }
    *out = std::move(p);
    return true;
}

// An empty host shows as "localhost" and a port of 0 is left out, so a URI naming only the
// database "line" reads "localhost/line".
QString DescribeConnection(const ConnectionParams& p) {
    QString text;
    if (!p.User.isEmpty()) text += p.User + QLatin1Char('@');
    text += p.Host.isEmpty() ? QStringLiteral("localhost") : p.Host;
    if (p.Port != 0) text += QLatin1Char(':') + QString::number(p.Port);
    text += QLatin1Char('/') + p.Database;
    return text;
}

}  // namespace kelvor::linedb

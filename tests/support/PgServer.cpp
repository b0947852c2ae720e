/*
 * Sets up and runs a private PostgreSQL server by calling its command-line tools, and hands out
 * connection strings to it. Start creates the cluster on first use, launches the server and makes
 * the roles over the local socket; after that NewDatabase gives a test a database of its own, and
 * Uri or SocketUri says how to reach it. Set-up connections use the socket because it needs no
 * password, whereas TCP logins get theirs from a pass file named in the environment. Functions
 * that can fail report it by their return value and, in most cases, a text in *why.
 */
#include "support/PgServer.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "linedb/LineDatabase.h"

namespace kelvor::testing {

namespace {

constexpr const char* kSuperPassword = "super-secret-1";

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning, so the number is free at that moment but not reserved.
// Returns 0 on failure.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(fd);
    return port;
}

// The newest server installed (Debian puts each major version in a folder of its own).
QString ServerBin() {
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int best = 0;
    // Compared as numbers, since as text 9 would beat 15. A folder whose name is not a whole
    // number converts to 0 and never wins.
    for (const QString& v : versions) best = std::max(best, v.toInt());
    return best == 0 ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(best);
}

}  // namespace

// Any role other than the owner and the station gets the superuser's password, which is how
// InitCluster obtains the one for postgres.
const char* PgServer::Password(const char* role) {
    if (std::string(role) == kOwner) return "owner-secret-2";
    if (std::string(role) == kStation) return "station-secret-3";
    return kSuperPassword;
}

PgServer::~PgServer() {
    Stop();
}

// Runs one command to its end and succeeds only on a normal exit with code 0. The limit applies to
// starting and to finishing separately, and a command that cannot be started is reported with the
// same text as one that ran too long.
bool PgServer::Run(const QStringList& command, std::string* why, int limitMs) {
    QStringList argv = command;
    // The server refuses to run as root: it runs as the user the Debian package made.
    if (::geteuid() == 0)
        argv = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                           QStringLiteral("postgres"), QStringLiteral("--")} +
               argv;
    QProcess p;
    // Error output joins standard output, so the readAll below puts the tool's own message into
    // *why.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(argv.front(), argv.mid(1));
    if (!p.waitForStarted(limitMs) || !p.waitForFinished(limitMs)) {
        p.kill();
        // Gives the killed process time to be collected before p is destroyed.
        p.waitForFinished(5000);
        *why = "timed out: " + argv.join(QLatin1Char(' ')).toStdString();
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = argv.join(QLatin1Char(' ')).toStdString() + ": " + p.readAll().toStdString();
        return false;
    }
    return true;
}

bool PgServer::InitCluster(std::string* why) {
    bin_ = ServerBin();
    if (bin_.isEmpty()) {
        *why = "no PostgreSQL server installed (Debian: postgresql)";
        return false;
    }
    if (!dir_.isValid()) {
        *why = "no scratch folder";
        return false;
    }
    // The scratch folder belongs to root and is closed to others, so postgres could not create the
    // cluster in it without becoming its owner.
    if (::geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        if (pg == nullptr ||
            ::chown(dir_.path().toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0) {
            *why = "no postgres user to run the server as";
            return false;
        }
    }
    const QString pwfile = dir_.filePath(QStringLiteral("superpw"));
    {
        // The inner block closes the file, and so flushes the password to disk, before initdb
        // reads it.
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(kSuperPassword);
    }
    if (::geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        // The server, run as postgres, must read it.
        if (pg == nullptr || ::chown(pwfile.toLocal8Bit().constData(), pg->pw_uid, pg->pw_gid) != 0)
            return false;
    }
    // Passwords over TCP (so a wrong one is refused), trust on the socket for set-up.
    if (!Run({bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"),
              dir_.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("--pwfile=") + pwfile,
              QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
              QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")},
             why)) {
        return false;
    }
    // The pass file of the test process and the programs it starts.
    QFile pass(PassFile());
    if (!pass.open(QIODevice::WriteOnly)) return false;
    // Each line has the form host:port:database:user:password. The stars match whatever port is
    // picked later and every database NewDatabase makes, so the file is written just once.
    for (const char* role : {kOwner, kStation, "postgres"}) {
        pass.write(QStringLiteral("*:*:*:%1:%2\n")
                       .arg(QLatin1String(role), QLatin1String(Password(role)))
                       .toUtf8());
    }
    pass.close();
    // libpq ignores a pass file that group or others can access.
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", PassFile().toLocal8Bit());
    // Set last, because Start skips the whole set-up once this holds.
    initialised_ = true;
    return true;
}

bool PgServer::Start(std::string* why) {
    if (running_) return true;
    if (!initialised_ && !InitCluster(why)) return false;
    // The port is kept across Stop and Start, so URIs handed out earlier still fit after a
    // restart.
    if (port_ == 0) port_ = FreeLoopbackPort();
    // Durability is not what these tests look at: fsync off keeps them quick.
    const QString options = QStringLiteral(
                                "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                "-c synchronous_commit=off -c full_page_writes=off "
                                "-c max_connections=60")
                                .arg(port_)
                                .arg(dir_.path());
    // With -w, pg_ctl returns only once the server is ready for connections or the 60 seconds of
    // -t are over, so the role set-up below can connect straight away.
    if (!Run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
              dir_.filePath(QStringLiteral("data")), QStringLiteral("-o"), options,
              QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
              QStringLiteral("start")},
             why)) {
        return false;
    }
    // Set before the roles are made, so that Stop shuts the server down even if making them fails.
    running_ = true;
    // The roles, once.
    static bool rolesMade = false;
    // Roles belong to the cluster and survive a restart, and creating one twice is an error. The
    // flag is per process, which relies on there being one server per test program.
    if (rolesMade) return true;
    linedb::LineDatabase db;
    if (!db.Open(SocketUri(QStringLiteral("postgres"), "postgres"), why)) return false;
    // station_a is a member of kelvor_station, which cannot log in itself, so rights granted to
    // the group reach the station's login.
    const QString sql =
        QStringLiteral(
            "CREATE ROLE kelvor_owner LOGIN PASSWORD '%1';"
            "CREATE ROLE kelvor_station NOLOGIN;"
            "CREATE ROLE station_a LOGIN PASSWORD '%2' IN ROLE kelvor_station;")
            .arg(QLatin1String(Password(kOwner)), QLatin1String(Password(kStation)));
    if (!db.Exec(sql, why)) return false;
    rolesMade = true;
    return true;
}

// Does nothing unless the server is running, so the destructor can call it after an explicit Stop.
// Fast mode disconnects open sessions instead of waiting for them to end.
void PgServer::Stop() {
    if (!running_) return;
    std::string why;
    (void)Run(
        {bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),
         dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("stop")},
        &why);
    running_ = false;
}

QString PgServer::NewDatabase(std::string* why) {
    // The process id and a running number keep names apart: the first two databases of process
    // 4242 are line_4242_1 and line_4242_2. The number advances even when creation fails.
    const QString name = QStringLiteral("line_%1_%2").arg(::getpid()).arg(++databases_);
    linedb::LineDatabase db;
    if (!db.Open(SocketUri(QStringLiteral("postgres"), "postgres"), why) ||
        !db.Exec(QStringLiteral("CREATE DATABASE %1 OWNER kelvor_owner").arg(name), why)) {
        return {};
    }
    return name;
}

// Holds no password: libpq looks it up in the file PGPASSFILE names. Valid only after Start has
// picked the port.
QString PgServer::Uri(const QString& database, const char* role) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(QLatin1String(role))
        .arg(port_)
        .arg(database);
}

// A host that begins with a slash makes libpq use the Unix socket in that folder; the port is
// still needed, being part of the socket's file name.
QString PgServer::SocketUri(const QString& database, const char* role) const {
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
        .arg(database, dir_.path())
        .arg(port_)
        .arg(QLatin1String(role));
}

QString PgServer::AbsentUri() {
    return QStringLiteral("postgresql://station_a@127.0.0.1:%1/line").arg(FreeLoopbackPort());
}

PgServer& SharedPgServer() {
    // Built on the first call and destroyed at program exit, which stops the server. This only
    // constructs the object, so callers still have to call Start and check its result.
    static PgServer server;
    return server;
}

}  // namespace kelvor::testing

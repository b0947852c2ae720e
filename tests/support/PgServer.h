#pragma once

// A real PostgreSQL server for the line database tests: initdb into a scratch folder,
// pg_ctl start on a free loopback port with its socket in that folder (run as the postgres
// user when the tests run as root), stopped at the end. One per test program: the cases
// share it, each in a database of its own.

#include <string>

#include <QString>
#include <QTemporaryDir>

namespace kelvor::testing {

class PgServer {
  public:
    // The roles the tests use: the owner of the line database and one station's login.
    static constexpr const char* kOwner = "kelvor_owner";
    static constexpr const char* kStation = "station_a";

    PgServer() = default;
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // initdb (first time), then start; false (*why) when the server cannot be had.
    bool Start(std::string* why);
    void Stop();
    [[nodiscard]] bool Running() const { return running_; }
    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] QString SocketFolder() const { return dir_.path(); }

    // A new database owned by the owner role, its name.
    QString NewDatabase(std::string* why);
    // URIs: over TCP on loopback (password from the pass file) or over the socket.
    [[nodiscard]] QString Uri(const QString& database, const char* role) const;
    [[nodiscard]] QString SocketUri(const QString& database, const char* role) const;
    // A URI of a port where no server listens.
    [[nodiscard]] static QString AbsentUri();

    // The test process's (and its children's) pass file: every role's password.
    [[nodiscard]] QString PassFile() const { return dir_.filePath(QStringLiteral("pgpass")); }
    [[nodiscard]] static const char* Password(const char* role);

  private:
    bool Run(const QStringList& command, std::string* why, int limitMs = 60000);
    bool InitCluster(std::string* why);

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool initialised_ = false;
    bool running_ = false;
    int databases_ = 0;
};

// The test program's server, started at the first use.
PgServer& SharedPgServer();

}  // namespace kelvor::testing

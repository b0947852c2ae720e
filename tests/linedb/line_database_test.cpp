// The line database against a real PostgreSQL server the tests start themselves: the schema
// made once however often db init runs, the station role's rights, connections that fail
// with a clear line, stations sharing one serial series, records kept through a server that
// goes away and comes back, and a station that starts without the server.

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <set>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include "cli/cli_support.h"
#include "linedb/ConnectionUri.h"
#include "linedb/LineDatabase.h"
#include "linedb/Schema.h"
#include "production/LineOutbox.h"
#include "simulator/SettingsDecoder.h"
#include "support/PgServer.h"
#include "support/WaitUntil.h"

namespace kelvor::testing {
namespace {

using cli::CliPath;
using cli::LoggedSim;
using cli::LogRecords;
using cli::Sample;

// The server is stopped once, after the last case.
class ServerEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { SharedPgServer().Stop(); }
};
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

constexpr int kPatienceMs = 240000;

// A station: its own settings and log folders, as a PC of its own has.
struct Station {
    QTemporaryDir Home;
    [[nodiscard]] QString Logs() const { return Home.filePath(QStringLiteral("logs")); }
    [[nodiscard]] QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Home.filePath(QStringLiteral("data")));
        return env;
    }
};

using StationRun = cli::CliRun;

// A run in a station's own environment.
StationRun RunIn(const QProcessEnvironment& env, const QStringList& args) {
    std::vector<std::string> texts;
    for (const QString& a : args) texts.push_back(a.toStdString());
    return cli::RunCli(texts, env);
}

// Whether the run said text, on either output.
bool Says(const StationRun& run, const std::string& text) {
    return (run.Out + run.Err).find(text) != std::string::npos;
}

// Rows of a query as the server's superuser (over the socket), each row's columns as text.
std::vector<QStringList> Rows(const QString& database, const QString& sql) {
    std::vector<QStringList> rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
        db.setHostName(SharedPgServer().SocketFolder());
        db.setPort(SharedPgServer().Port());
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

QString Scalar(const QString& database, const QString& sql) {
    const auto rows = Rows(database, sql);
    return rows.empty() || rows[0].isEmpty() ? QString() : rows[0][0];
}

// A record of channel 1 as a station sends it.
linedb::RecordRow Record(const char* id, const char* station) {
    linedb::RecordRow row;
    row.Id = QLatin1String(id);
    row.Time = QStringLiteral("2027-01-02T10:00:00.000+08:00");
    row.Station = QLatin1String(station);
    row.Channel = 1;
    return row;
}

// The serial number a --json run's first result names (-1: none).
int64_t SerialOf(const StationRun& run) {
    const auto results = run.EventsOf("result");
    return results.empty() ? -1 : results[0].value(QStringLiteral("serial")).toInteger(-1);
}

class LineDb : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(SharedPgServer().Start(&why)) << why;
        database_ = SharedPgServer().NewDatabase(&why);
        ASSERT_FALSE(database_.isEmpty()) << why;
    }
    [[nodiscard]] QString OwnerUri() const {
        return SharedPgServer().Uri(database_, PgServer::kOwner);
    }
    [[nodiscard]] QString StationUri() const {
        return SharedPgServer().Uri(database_, PgServer::kStation);
    }
    void Init() {
        const StationRun init = RunIn(Station().Environment(), {"db", "init", OwnerUri()});
        ASSERT_EQ(init.Exit, 0) << init.Out << init.Err;
    }
    // A job with on-line numbers from 1 (at an address the chip is programmed at), saved as
    // name in folder.
    static std::string SaveJob(const QString& folder, const char* name = "line.kjob") {
        const std::string path = folder.toStdString() + "/" + name;
        const StationRun run =
            RunIn(QProcessEnvironment::systemEnvironment(),
                  {"--chip", cli::kChip, "--file", QString::fromStdString(Sample()), "--sn-start",
                   "1", "--sn-online", "--sn-address", "0x0FF0", "--no-lock", "save-job",
                   QString::fromStdString(path)});
        EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
        return path;
    }
    // The numbers the stations logged are each there once, and the database holds every
    // logged record once, with the same numbers.
    void ExpectEachRecordAndNumberOnce(const std::vector<int64_t>& serials, size_t records) {
        EXPECT_EQ(std::set<int64_t>(serials.begin(), serials.end()).size(), serials.size());
        EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM records")).toULongLong(),
                  records);
        EXPECT_EQ(
            Scalar(database_, QStringLiteral("SELECT count(DISTINCT serial) FROM records"
                                             " WHERE command = 'program' AND result_code = 0"))
                .toULongLong(),
            serials.size());
    }
    QString database_;
};

// --- The schema ---------------------------------------------------------------------------

TEST_F(LineDb, InitTwiceMakesTheSchemaOnce) {
    Station s;
    const StationRun first = RunIn(s.Environment(), {"db", "init", OwnerUri()});
    ASSERT_EQ(first.Exit, 0) << first.Err;
    EXPECT_TRUE(Says(first, "schema version 2 (2 steps applied)")) << first.Out;
    const StationRun second = RunIn(s.Environment(), {"db", "init", OwnerUri()});
    ASSERT_EQ(second.Exit, 0) << second.Err;
    EXPECT_TRUE(Says(second, "schema version 2, up to date")) << second.Out;
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM schema_version")), "2");
    const StationRun status = RunIn(
        s.Environment(), {"db", "status", "--database", StationUri(), "--station", "bench-1"});
    EXPECT_EQ(status.Exit, 0) << status.Err;
    EXPECT_TRUE(Says(status, "connected as station_a")) << status.Out;
    EXPECT_TRUE(Says(status, "Station bench-1: 0 records")) << status.Out;
}

// A database made by the first version: brought up by the next init, its records kept, and
// its stations noted by the stations themselves from then on, not at every record.
TEST_F(LineDb, AFirstVersionDatabaseIsBroughtUpToDate) {
    linedb::LineDatabase owner;
    std::string why;
    ASSERT_TRUE(owner.Open(OwnerUri(), &why)) << why;
    ASSERT_TRUE(owner.Exec(QStringLiteral("CREATE TABLE schema_version (version integer PRIMARY"
                                          " KEY, what text NOT NULL, applied timestamptz NOT"
                                          " NULL DEFAULT now())"),
                           &why))
        << why;
    const std::vector<linedb::Migration> steps = linedb::Migrations(QStringLiteral("public"));
    for (const QString& sql : steps[0].Statements) {
        ASSERT_TRUE(owner.Exec(sql, &why)) << why;
    }
    ASSERT_TRUE(owner.Exec(QStringLiteral("INSERT INTO schema_version VALUES (1, 'first')"), &why));
    linedb::LineDatabase station;
    ASSERT_TRUE(station.Open(StationUri(), &why)) << why;
    linedb::RecordRow row = Record("before", "old");
    ASSERT_TRUE(station.Insert(row, &why)) << why;
    // Not there yet: the first version's stations are noted by its trigger.
    EXPECT_FALSE(station.NoteStation(QStringLiteral("old"), &why));
    station.Close();

    const StationRun init = RunIn(Station().Environment(), {"db", "init", OwnerUri()});
    ASSERT_EQ(init.Exit, 0) << init.Err;
    EXPECT_TRUE(Says(init, "schema version 2 (1 steps applied)")) << init.Out;
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM pg_trigger"
                                               " WHERE tgname = 'records_station'")),
              "0");
    ASSERT_TRUE(station.Open(StationUri(), &why)) << why;
    row.Id = QStringLiteral("after");
    row.Station = QStringLiteral("new");
    ASSERT_TRUE(station.Insert(row, &why)) << why;
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT string_agg(name, ',' ORDER BY name)"
                                               " FROM stations")),
              "old");
    ASSERT_TRUE(station.NoteStation(QStringLiteral("new"), &why)) << why;
    ASSERT_TRUE(station.NoteStation(QStringLiteral("new"), &why)) << why;
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT string_agg(name || ' ' || login, ','"
                                               " ORDER BY name) FROM stations")),
              "new station_a,old station_a");
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM records")), "2");
}

TEST_F(LineDb, StatusBeforeInitSaysThereIsNoSchema) {
    Station s;
    const StationRun status = RunIn(s.Environment(), {"db", "status", "--database", OwnerUri()});
    EXPECT_EQ(status.Exit, 2);
    EXPECT_TRUE(Says(status, "no schema yet")) << status.Out << status.Err;
}

// --- The station role ---------------------------------------------------------------------

TEST_F(LineDb, TheStationRoleMayAddButNeverChangeTheHistory) {
    Init();
    linedb::LineDatabase db;
    std::string why;
    ASSERT_TRUE(db.Open(StationUri(), &why)) << why;
    linedb::RecordRow row = Record("r1", "a");
    row.Serial = 7;
    ASSERT_TRUE(db.Insert(row, &why)) << why;
    ASSERT_TRUE(db.Insert(row, &why)) << why;  // again: stored once
    uint32_t first = 0;
    ASSERT_TRUE(db.Reserve(QStringLiteral("s"), 3, 1, 10, QStringLiteral("j"), &first, &why))
        << why;
    EXPECT_EQ(first, 10u);
    const char* refused[] = {
        "UPDATE records SET result = 'changed'",
        "DELETE FROM records",
        "TRUNCATE records",
        "UPDATE series SET next = 0",
        "DELETE FROM series",
        "INSERT INTO series (id, next, gain) VALUES ('t', 1, 1)",
        "UPDATE stations SET login = 'someone'",
        "DELETE FROM stations",
        "DROP TABLE records",
    };
    for (const char* sql : refused) {
        EXPECT_FALSE(db.Exec(QString::fromLatin1(sql), &why)) << sql;
        // insufficient_privilege
        EXPECT_NE(why.find("(42501)"), std::string::npos) << sql << ": " << why;
    }
    EXPECT_EQ(
        Scalar(database_, QStringLiteral("SELECT count(*) || ' ' || min(result) FROM records")),
        "1 ");
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT next FROM series WHERE id = 's'")), "13");
}

// --- Connections --------------------------------------------------------------------------

// A port that takes connections and never says a word: a server hung, or a firewall that
// lets the handshake through.
class SilentListener {
  public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

struct BadConnection {
    const char* Name;
    QString Uri;
    const char* Password;  // PGPASSWORD, nullptr: the pass file
    const char* Says;
};

TEST_F(LineDb, AConnectionThatFailsSaysWhyWithinTheTimeOut) {
    Init();
    const int port = SharedPgServer().Port();
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const BadConnection cases[] = {
        {"wrong password", StationUri(), "not-the-password", "password authentication failed"},
        {"wrong host", QStringLiteral("postgresql://station_a@no-such-host.invalid/line"), nullptr,
         "cannot be reached"},
        {"no server on the port", PgServer::AbsentUri(), nullptr, "cannot be reached"},
        // An address that never answers: the connect time-out ends the wait.
        {"silent host",
         QStringLiteral("postgresql://station_a@192.0.2.1:%1/line?connect_timeout=2").arg(port),
         nullptr, "cannot be reached"},
        {"server that never answers",
         QStringLiteral("postgresql://station_a@127.0.0.1:%1/line?connect_timeout=2")
             .arg(silent.Port()),
         nullptr, "timeout expired"},
        {"password in the URI", QStringLiteral("postgresql://station_a:pw@127.0.0.1/line"), nullptr,
         "never kept"},
    };
    for (const BadConnection& c : cases) {
        Station s;
        QProcessEnvironment env = s.Environment();
        if (c.Password != nullptr)
            env.insert(QStringLiteral("PGPASSWORD"), QLatin1String(c.Password));
        const StationRun run = RunIn(env, {"db", "status", "--database", c.Uri});
        EXPECT_EQ(run.Exit, 2) << c.Name;
        EXPECT_TRUE(Says(run, c.Says)) << c.Name << ": " << run.Err;
        EXPECT_EQ(run.Err.find("secret"), std::string::npos) << c.Name;
    }
}

struct UriCase {
    const char* Uri;
    bool Accepted;
    const char* Host;
    int Port;
    const char* Database;
    const char* User;
};

TEST(LineDbUri, ReadsLibpqUrisAndRefusesPasswords) {
    const UriCase cases[] = {
        {"postgresql://station@db.line:5433/quality?sslmode=require", true, "db.line", 5433,
         "quality", "station"},
        {"postgres:///line?host=/run/postgresql&port=5432&user=a", true, "/run/postgresql", 5432,
         "line", "a"},
        {"postgresql://a:secret@host/line", false, "", 0, "", ""},
        {"postgresql://a@host/line?password=secret", false, "", 0, "", ""},
        {"postgresql://a@host/line?sslmode=require%20x", false, "", 0, "", ""},
        {"postgresql://a@host/line?no_such_keyword=1", false, "", 0, "", ""},
        {"mysql://a@host/line", false, "", 0, "", ""},
        {"host=db dbname=line", false, "", 0, "", ""},
    };
    for (const UriCase& c : cases) {
        linedb::ConnectionParams p;
        std::string why;
        const bool ok = linedb::ParseConnectionUri(QString::fromLatin1(c.Uri), &p, &why);
        EXPECT_EQ(ok, c.Accepted) << c.Uri << ": " << why;
        if (!ok) {
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(why.find("secret"), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(p.Host.toStdString(), c.Host) << c.Uri;
        EXPECT_EQ(p.Port, c.Port) << c.Uri;
        EXPECT_EQ(p.Database.toStdString(), c.Database) << c.Uri;
        EXPECT_EQ(p.User.toStdString(), c.User) << c.Uri;
        // Never an unbounded wait.
        EXPECT_TRUE(p.Options.join(' ').contains(QStringLiteral("connect_timeout=")));
    }
}

// --- Stations sharing a series ------------------------------------------------------------

constexpr int kStations = 8;
constexpr int kParts = 50;  // per station and programmer

// Each station runs its parts as its operator does: erase, then program (which writes the
// on-line number), over and over, with its own copy of the line's job.
struct StationRig {
    Station Home;
    // Each made just before it starts: a simulator announces itself in the runtime folder
    // the newest one set.
    std::unique_ptr<LoggedSim> A;
    std::unique_ptr<LoggedSim> B;
    std::string Job;
    QProcess Shell;
};

QString StationScript(const StationRig& rig, const QString& uri, int index, int ahead) {
    const QString common =
        QStringLiteral(
            "'%1' --port '%2' --port '%3' --job '%4' --log-dir '%5' --database '%6' "
            "--station st%7 --reserve-ahead %8")
            .arg(CliPath(), QString::fromStdString(rig.A->Port()),
                 QString::fromStdString(rig.B->Port()), QString::fromStdString(rig.Job),
                 rig.Home.Logs(), uri)
            .arg(index)
            .arg(ahead);
    return QStringLiteral(
               "for i in $(seq %1); do %2 erase >/dev/null 2>&1; %2 program >/dev/null 2>&1; done")
        .arg(kParts)
        .arg(common);
}

// Starts every station; onWay runs while they work.
void RunStations(std::vector<std::unique_ptr<StationRig>>& rigs, const QString& uri,
                 const std::string& job, int ahead, const std::function<void()>& onWay = {}) {
    for (int i = 0; i < kStations; ++i) {
        auto rig = std::make_unique<StationRig>();
        rig->A = std::make_unique<LoggedSim>();
        ASSERT_TRUE(rig->A->Start("ST" + std::to_string(i) + "A"));
        rig->B = std::make_unique<LoggedSim>();
        ASSERT_TRUE(rig->B->Start("ST" + std::to_string(i) + "B"));
        // Each station its own copy of the job: one series, as a line shares it.
        const std::string copy = rig->Home.Home.filePath(QStringLiteral("line.kjob")).toStdString();
        ASSERT_TRUE(QFile::copy(QString::fromStdString(job), QString::fromStdString(copy)));
        rig->Job = copy;
        rigs.push_back(std::move(rig));
    }
    for (int i = 0; i < kStations; ++i) {
        StationRig& rig = *rigs[static_cast<size_t>(i)];
        rig.Shell.setProcessEnvironment(rig.Home.Environment());
        rig.Shell.start(QStringLiteral("bash"), {"-c", StationScript(rig, uri, i, ahead)});
        ASSERT_TRUE(rig.Shell.waitForStarted(kPatienceMs));
    }
    if (onWay) onWay();
    for (auto& rig : rigs) {
        ASSERT_TRUE(rig->Shell.waitForFinished(kPatienceMs));
    }
}

// The serial numbers the stations' logs say were written into parts programmed.
std::vector<int64_t> LoggedSerials(const std::vector<std::unique_ptr<StationRig>>& rigs,
                                   size_t* records) {
    std::vector<int64_t> serials;
    *records = 0;
    for (const auto& rig : rigs) {
        for (const auto& r : LogRecords(rig->Home.Logs())) {
            ++*records;
            if (r[cli::kCommand] == "program" && r[cli::kCode] == "0") {
                serials.push_back(std::stoll(r[cli::kSerial]));
            }
        }
    }
    return serials;
}

TEST_F(LineDb, EightStationsOnOneSeriesWriteEveryNumberOnce) {
    Init();
    QTemporaryDir dir;
    const std::string job = SaveJob(dir.path());
    std::vector<std::unique_ptr<StationRig>> rigs;
    RunStations(rigs, StationUri(), job, 0);
    size_t records = 0;
    const std::vector<int64_t> serials = LoggedSerials(rigs, &records);
    EXPECT_EQ(serials.size(), size_t{kStations} * 2 * kParts);
    ExpectEachRecordAndNumberOnce(serials, records);
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(DISTINCT station) FROM records")),
              QString::number(kStations));
    // Each record names the series its number came from.
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM records JOIN series"
                                               " ON records.series = series.id"))
                  .toULongLong(),
              records);
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT next FROM series")).toULongLong(),
              1 + serials.size());
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM stations")),
              QString::number(kStations));
}

TEST_F(LineDb, AServerStoppedDuringTheRunsLosesNoRecordAndRepeatsNoNumber) {
    Init();
    QTemporaryDir dir;
    const std::string job = SaveJob(dir.path());
    std::vector<std::unique_ptr<StationRig>> rigs;
    PgServer& server = SharedPgServer();
    RunStations(rigs, StationUri(), job, 6, [&] {
        // Stopped once the stations are well under way, started again a moment later.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Scalar(database_, QStringLiteral("SELECT count(*) FROM records")).toInt() >=
                       200;
            },
            kPatienceMs));
        server.Stop();
        QThread::msleep(1500);
        std::string why;
        ASSERT_TRUE(server.Start(&why)) << why;
    });
    // A last word from each station sends what still waits.
    for (int i = 0; i < kStations; ++i) {
        StationRig& rig = *rigs[static_cast<size_t>(i)];
        const StationRun last =
            RunIn(rig.Home.Environment(),
                  {"--port", QString::fromStdString(rig.A->Port()), "--job",
                   QString::fromStdString(rig.Job), "--log-dir", rig.Home.Logs(), "--database",
                   StationUri(), "--station", QStringLiteral("st%1").arg(i), "erase"});
        EXPECT_TRUE(Says(last, "0 records waiting")) << last.Out << last.Err;
    }
    size_t records = 0;
    const std::vector<int64_t> serials = LoggedSerials(rigs, &records);
    EXPECT_GT(serials.size(), 0u);
    ExpectEachRecordAndNumberOnce(serials, records);
}

// --- A station that starts without the server ---------------------------------------------

TEST_F(LineDb, WithoutTheServerNoNumberIsHandedOutBeforeAnyRequest) {
    Init();
    QTemporaryDir dir;
    const std::string job = SaveJob(dir.path());
    Station s;
    LoggedSim listed;
    ASSERT_TRUE(listed.Start("ABS1"));
    ASSERT_EQ(
        RunIn(s.Environment(), {"--port", QString::fromStdString(listed.Port()), "list"}).Exit, 0);
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("ABS2"));
    const StationRun run =
        RunIn(s.Environment(),
              {"--port", QString::fromStdString(sim.Port()), "--job", QString::fromStdString(job),
               "--log-dir", s.Logs(), "--database", PgServer::AbsentUri(), "program"});
    EXPECT_NE(run.Exit, 0);
    EXPECT_TRUE(Says(run, "No serial number is handed out without the line database"))
        << run.Out << run.Err;
    // Nothing but the identify request reached the programmer.
    EXPECT_EQ(cli::LoggedFrames(sim.Log), cli::LoggedFrames(listed.Log));
    EXPECT_TRUE(LogRecords(s.Logs()).empty());
}

// The window and the command line of one station, or two scripts, may share its log folder
// and so its block: taken one at a time, no number twice.
TEST_F(LineDb, TwoProgramsOfOneStationShareItsBlockWithoutANumberTwice) {
    Init();
    QTemporaryDir dir;
    const std::string job = SaveJob(dir.path());
    Station s;
    auto first = std::make_unique<LoggedSim>();
    ASSERT_TRUE(first->Start("BLK1"));
    auto second = std::make_unique<LoggedSim>();
    ASSERT_TRUE(second->Start("BLK2"));
    // A block of 40 taken while the server is there.
    ASSERT_EQ(
        RunIn(s.Environment(), {"--port", QString::fromStdString(first->Port()), "--job",
                                QString::fromStdString(job), "--log-dir", s.Logs(), "--database",
                                StationUri(), "--reserve-ahead", "40", "program"})
            .Exit,
        0);
    QProcess shells[2];
    const LoggedSim* sims[2] = {first.get(), second.get()};
    for (int i = 0; i < 2; ++i) {
        const QString run =
            QStringLiteral("'%1' --port '%2' --job '%3' --log-dir '%4' --database '%5'")
                .arg(CliPath(), QString::fromStdString(sims[i]->Port()),
                     QString::fromStdString(job), s.Logs(), PgServer::AbsentUri());
        shells[i].setProcessEnvironment(s.Environment());
        shells[i].start(QStringLiteral("bash"),
                        {"-c", QStringLiteral("for i in $(seq 15); do %1 erase >/dev/null 2>&1; "
                                              "%1 program >/dev/null 2>&1; done")
                                   .arg(run)});
    }
    for (QProcess& shell : shells) ASSERT_TRUE(shell.waitForFinished(kPatienceMs));
    std::vector<int64_t> serials;
    for (const auto& r : LogRecords(s.Logs())) {
        if (r[cli::kCommand] == "program" && r[cli::kCode] == "0")
            serials.push_back(std::stoll(r[cli::kSerial]));
    }
    EXPECT_EQ(serials.size(), 31u);  // the first, then 30 from the block
    EXPECT_EQ(std::set<int64_t>(serials.begin(), serials.end()).size(), serials.size());
}

// Programmers that count by themselves get their numbers at the Download: a block of the
// series as large as they may make (the quantity limit each), taken in the database; each
// Auto run then takes its parts from that block, and none is run without one.
TEST_F(LineDb, ProgrammersThatCountThemselvesTakeTheirBlockAtTheDownload) {
    Init();
    QTemporaryDir dir;
    const auto saveJob = [&](const char* folder, const std::vector<QString>& options) {
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        const QString path = dir.filePath(QString::fromLatin1(folder) + "/counted.kjob");
        QStringList args = {"--chip",     cli::kChip, "--file",    QString::fromStdString(Sample()),
                            "--sn-start", "100",      "--sn-gain", "1",
                            "--no-lock"};
        for (const QString& o : options) args << o;
        args << "save-job" << path;
        EXPECT_EQ(RunIn(QProcessEnvironment::systemEnvironment(), args).Exit, 0);
        return path;
    };
    Station a;
    Station b;
    const QString unbounded = saveJob("unbounded", {});
    const QString jobA = saveJob("a", {"--quantity", "3"});
    const QString jobB = saveJob("b", {"--quantity", "3"});
    LoggedSim listed;
    ASSERT_TRUE(listed.Start("PSD0"));
    ASSERT_EQ(
        RunIn(a.Environment(), {"--port", QString::fromStdString(listed.Port()), "list"}).Exit, 0);
    LoggedSim simA;
    ASSERT_TRUE(simA.Start("PSDA"));
    const auto run = [&](const Station& s, const LoggedSim& sim, const QString& job,
                         const char* command) {
        return RunIn(s.Environment(),
                     {"--json", "--port", QString::fromStdString(sim.Port()), "--job", job,
                      "--log-dir", s.Logs(), "--database", StationUri(), command});
    };
    // Without a quantity limit the programmers could count on for ever: refused, nothing sent.
    const StationRun refused = run(a, simA, unbounded, "download");
    EXPECT_NE(refused.Exit, 0);
    EXPECT_TRUE(Says(refused, "need a quantity limit")) << refused.Out << refused.Err;
    EXPECT_EQ(cli::LoggedFrames(simA.Log), cli::LoggedFrames(listed.Log));
    // No Auto run without a block.
    const StationRun first = run(a, simA, jobA, "auto");
    EXPECT_NE(first.Exit, 0);
    EXPECT_TRUE(Says(first, "Download first")) << first.Out << first.Err;

    // Two stations, a block each.
    ASSERT_EQ(run(a, simA, jobA, "download").Exit, 0);
    sim::SettingsRecord settings;
    ASSERT_TRUE(cli::LoggedSettings(simA.Log, &settings));
    EXPECT_EQ(settings.SNValue, 100u);
    LoggedSim simB;
    ASSERT_TRUE(simB.Start("PSDB"));
    ASSERT_EQ(run(b, simB, jobB, "download").Exit, 0);
    ASSERT_TRUE(cli::LoggedSettings(simB.Log, &settings));
    EXPECT_EQ(settings.SNValue, 103u);
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT next FROM series")), "106");

    // Station a's programmer makes its three parts, then is told to download again.
    std::vector<int64_t> serials;
    for (int part = 0; part < 3; ++part) {
        const StationRun made = run(a, simA, jobA, "auto");
        ASSERT_EQ(made.Exit, 0) << made.Out << made.Err;
        serials.push_back(SerialOf(made));
    }
    EXPECT_EQ(serials, (std::vector<int64_t>{100, 101, 102}));
    const StationRun usedUp = run(a, simA, jobA, "auto");
    EXPECT_NE(usedUp.Exit, 0);
    EXPECT_TRUE(Says(usedUp, "used up: Download again")) << usedUp.Out << usedUp.Err;
}

TEST_F(LineDb, ABlockReservedAheadIsUsedWhileTheServerIsAway) {
    Init();
    QTemporaryDir dir;
    const std::string job = SaveJob(dir.path());
    Station s;
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("AHD1"));
    const auto program = [&](const QString& uri, const char* command = "program") {
        return RunIn(s.Environment(), {"--json", "--port", QString::fromStdString(sim.Port()),
                                       "--job", QString::fromStdString(job), "--log-dir", s.Logs(),
                                       "--database", uri, "--reserve-ahead", "3", command});
    };
    // With the server: 1 for this part, 2..4 ahead.
    const StationRun first = program(StationUri());
    ASSERT_EQ(first.Exit, 0) << first.Out << first.Err;
    ASSERT_EQ(program(StationUri(), "erase").Exit, 0);
    // Without it: the block, then nothing.
    std::vector<int64_t> serials;
    for (int part = 0; part < 4; ++part) {
        const StationRun run = program(PgServer::AbsentUri());
        if (run.Exit != 0) {
            EXPECT_TRUE(Says(run, "No serial number is handed out")) << run.Out;
            EXPECT_EQ(part, 3);
            break;
        }
        serials.push_back(SerialOf(run));
        EXPECT_TRUE(Says(run, "\"database\":{\"connected\":false")) << run.Out;
        ASSERT_EQ(program(PgServer::AbsentUri(), "erase").Exit, 0);
    }
    EXPECT_EQ(serials, (std::vector<int64_t>{2, 3, 4}));
    // Back with the server: the next number after the block, and the log sent.
    const StationRun back = program(StationUri());
    ASSERT_EQ(back.Exit, 0) << back.Out << back.Err;
    EXPECT_EQ(SerialOf(back), 5);
    EXPECT_EQ(Scalar(database_, QStringLiteral("SELECT count(*) FROM records")).toULongLong(),
              LogRecords(s.Logs()).size());
}

// --- The station helper -----------------------------------------------------------------

// The helper's process a --json run went through (0: it reached the database itself).
qint64 HelperOf(const StationRun& run) {
    const auto done = run.EventsOf("done");
    if (done.empty()) return -1;
    return done[0]
        .value(QStringLiteral("database"))
        .toObject()
        .value(QStringLiteral("helper"))
        .toInteger(-1);
}

bool Alive(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class LineDbHelper : public LineDb {
  protected:
    // An auto run of the station on the simulator, with the database, as --json.
    StationRun Auto(const Station& s, const LoggedSim& sim) {
        return RunIn(s.Environment(),
                     {"--json", "--port", QString::fromStdString(sim.Port()), "--chip", cli::kChip,
                      "--file", QString::fromStdString(Sample()), "--no-lock", "--log-dir",
                      s.Logs(), "--database", StationUri(), "--station", "helped", "auto"});
    }
    [[nodiscard]] QString Stored() const {
        return Scalar(database_, QStringLiteral("SELECT count(*) || ' ' || count(DISTINCT id)"
                                                " FROM records WHERE station = 'helped'"));
    }
    // The schema, a programmer, and a first run, which starts the station's helper: its
    // process (0 when the run went without one).
    qint64 FirstRun() {
        Init();
        EXPECT_TRUE(sim_.Start("HLP"));
        const StationRun first = Auto(s_, sim_);
        EXPECT_EQ(first.Exit, 0) << first.Out << first.Err;
        return HelperOf(first);
    }
    Station s_;
    LoggedSim sim_;
};

// Runs of one station share a helper that keeps the connection; a helper killed is replaced
// by the next run, and no record is lost or stored twice on the way.
TEST_F(LineDbHelper, RunsOfAStationShareOneHelperAndReplaceAKilledOne) {
    const qint64 helper = FirstRun();
    ASSERT_GT(helper, 0);
    const StationRun second = Auto(s_, sim_);
    ASSERT_EQ(second.Exit, 0) << second.Err;
    EXPECT_EQ(HelperOf(second), helper);
    EXPECT_EQ(Stored(), "2 2");

    ASSERT_EQ(::kill(static_cast<pid_t>(helper), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Alive(helper); }));
    const StationRun third = Auto(s_, sim_);
    ASSERT_EQ(third.Exit, 0) << third.Out << third.Err;
    EXPECT_GT(HelperOf(third), 0);
    EXPECT_NE(HelperOf(third), helper);
    EXPECT_EQ(Stored(), "3 3");
    EXPECT_EQ(LogRecords(s_.Logs()).size(), 3u);
}

// A helper that has stopped answering holds no run: after a short wait the run reaches the
// database itself, and the helper, once going again, stores nothing twice.
TEST_F(LineDbHelper, AHelperThatDoesNotAnswerIsLeftBehind) {
    const qint64 helper = FirstRun();
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(helper), SIGSTOP), 0);
    QElapsedTimer took;
    took.start();
    const StationRun second = Auto(s_, sim_);
    const qint64 ms = took.elapsed();
    ::kill(static_cast<pid_t>(helper), SIGCONT);
    ASSERT_EQ(second.Exit, 0) << second.Out << second.Err;
    EXPECT_EQ(HelperOf(second), 0);
    EXPECT_LT(ms, 8000);
    EXPECT_EQ(Stored(), "2 2");
    // Going again, it reads the log from where it was: the second record is there once.
    const StationRun third = Auto(s_, sim_);
    ASSERT_EQ(third.Exit, 0) << third.Err;
    EXPECT_EQ(Stored(), "3 3");
    ::kill(static_cast<pid_t>(helper), SIGKILL);
}

// Processes whose arguments hold text.
int ProcessesSaying(const std::string& text) {
    int found = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(QByteArray::fromStdString(text))) {
            ++found;
        }
    }
    return found;
}

// A URI with a password is refused before any helper is started: none is given it on its
// command line, where any user could read it.
TEST_F(LineDbHelper, APasswordInTheUriReachesNoHelper) {
    Init();
    LoggedSim sim;
    ASSERT_TRUE(sim.Start("HLPW"));
    const StationRun run =
        RunIn(s_.Environment(),
              {"--port", QString::fromStdString(sim.Port()), "--chip", cli::kChip, "--file",
               QString::fromStdString(Sample()), "--no-lock", "--log-dir", s_.Logs(), "--database",
               "postgresql://station_a:pw-in-the-uri@127.0.0.1/line", "auto"});
    EXPECT_EQ(run.Exit, 2) << run.Out << run.Err;
    EXPECT_TRUE(Says(run, "never kept")) << run.Err;
    EXPECT_EQ(ProcessesSaying("pw-in-the-uri"), 0);
}

// A helper ends by itself: when no run has come for its idle time, or when its log folder or
// its socket is gone; it takes its socket with it.
TEST_F(LineDbHelper, AHelperEndsWhenIdleOrWhenItsPlaceIsGone) {
    Init();
    enum class End { Idle, LogFolderGone, SocketGone };
    for (const End end : {End::Idle, End::LogFolderGone, End::SocketGone}) {
        QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("logs"));
        ASSERT_TRUE(QDir().mkpath(logs));
        const QString socket = dir.filePath(QStringLiteral("h.sock"));
        QProcess helper;
        helper.start(CliPath(),
                     {"db", "helper", "--socket", socket, "--database", StationUri(), "--log-dir",
                      logs, "--idle-seconds", end == End::Idle ? "1" : "600"});
        ASSERT_TRUE(helper.waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo(socket).exists(); })) << static_cast<int>(end);
        if (end == End::LogFolderGone) {
            ASSERT_TRUE(QDir(logs).removeRecursively());
        }
        if (end == End::SocketGone) {
            ASSERT_TRUE(QFile::remove(socket));
        }
        EXPECT_TRUE(helper.waitForFinished(5000)) << static_cast<int>(end);
        EXPECT_EQ(helper.exitCode(), 0) << static_cast<int>(end);
        EXPECT_FALSE(QFileInfo(socket).exists()) << static_cast<int>(end);
        if (helper.state() != QProcess::NotRunning) helper.kill();
        helper.waitForFinished();
    }
}

}  // namespace
}  // namespace kelvor::testing

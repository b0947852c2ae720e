// The station's outbox: the records of its log sent in order from the kept position, a torn
// line passed over without swallowing the records after it, a record over several lines, a
// header a later writer started, a record still being written left for later, and a log sent
// again (its position lost) stored once.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "linedb/LineDatabase.h"
#include "production/LineOutbox.h"
#include "support/PgServer.h"

namespace kelvor::testing {
namespace {

const char* const kOldHeader =
    "time,edition,channel,port,identity,chip,command,object_file,crc,acc,serial,result_code,"
    "result,duration_ms,job_file,counted\r\n";
const char* const kNewHeader =
    "time,edition,channel,port,identity,chip,command,object_file,crc,acc,serial,result_code,"
    "result,duration_ms,job_file,counted,station,operator,series\r\n";

std::string OldRecord(int serial) {
    return "2027-01-02T10:00:00.000+08:00,en,1,/dev/ttyUSB0,Kelvor840GPX V4.0,C8051F340-GQ,"
           "program,a.hex,3A05,1EA3," +
           std::to_string(serial) + ",0,> Channel 1: Programming Success!,7,/l/line.kjob,1\r\n";
}

// The same after the header with the station, operator and series columns.
std::string NewRecord(int serial) {
    std::string r = OldRecord(serial);
    r.insert(r.size() - 2, ",bench-9,ann,5eed");
    return r;
}

void Append(const QString& file, const std::string& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

QStringList Column(const QString& database, const char* sql) {
    QStringList out;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("outbox"));
        db.setHostName(SharedPgServer().SocketFolder());
        db.setPort(SharedPgServer().Port());
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QString::fromLatin1(sql)));
        while (q.next()) out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outbox"));
    return out;
}

TEST(LineOutbox, SendsEachRecordOnceInOrderWhateverTheLogHolds) {
    std::string why;
    PgServer& server = SharedPgServer();
    ASSERT_TRUE(server.Start(&why)) << why;
    const QString database = server.NewDatabase(&why);
    ASSERT_FALSE(database.isEmpty()) << why;
    linedb::LineDatabase owner;
    int applied = 0;
    ASSERT_TRUE(owner.Open(server.Uri(database, PgServer::kOwner), &why) &&
                owner.Init(&applied, &why))
        << why;
    linedb::LineDatabase db;
    ASSERT_TRUE(db.Open(server.Uri(database, PgServer::kStation), &why)) << why;

    QTemporaryDir logs;
    const QString day = logs.filePath(QStringLiteral("production-2027-01-02.csv"));
    Append(day, kOldHeader);
    Append(day, OldRecord(1));
    Append(day, "2027-01-02T10:00:01.000+08:00,en,1,\"/dev/tty\r\n");  // torn: an open quote
    Append(day, OldRecord(2));
    Append(day, kNewHeader);
    Append(day,
           "2027-01-02T10:00:03.000+08:00,en,2,/dev/ttyUSB1,Kelvor840GPX V4.0,C8051F340-GQ,"
           "program,a.hex,3A05,1EA3,3,0,\"> two\r\nlines\",7,/l/line.kjob,1,bench-9,ann,5eed\r\n");
    Append(day, NewRecord(4).substr(0, 40));  // being written

    production::LineOutbox outbox(logs.path());
    EXPECT_EQ(outbox.Waiting(), 4u);  // the torn line counts until it is passed over
    uint64_t sent = 0;
    ASSERT_TRUE(outbox.Send(db, QStringLiteral("bench-1"), &sent, &why)) << why;
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(outbox.Waiting(), 0u);
    EXPECT_EQ(Column(database, "SELECT serial FROM records ORDER BY time"),
              (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(database,
                     "SELECT station || '/' || operator || '/' || coalesce(series, '')"
                     " FROM records ORDER BY time"),
              (QStringList{"bench-1//", "bench-1//", "bench-9/ann/5eed"}));
    EXPECT_EQ(Column(database, "SELECT result FROM records WHERE serial = 3"),
              QStringList{"> two\r\nlines"});

    // The record finished, then a later one: only they go.
    Append(day, NewRecord(4).substr(40));
    ASSERT_TRUE(outbox.Send(db, QStringLiteral("bench-1"), &sent, &why)) << why;
    EXPECT_EQ(sent, 1u);
    // Its position lost, the station sends the whole log again: stored once.
    ASSERT_TRUE(QFile::remove(outbox.PositionFile()));
    ASSERT_TRUE(outbox.Send(db, QStringLiteral("bench-1"), &sent, &why)) << why;
    EXPECT_EQ(sent, 4u);
    EXPECT_EQ(Column(database, "SELECT count(*) FROM records"), QStringList{"4"});
}

// A FIFO planted where the position is kept: the station counts from the log's start instead
// of waiting for a writer that never comes.
TEST(LineOutbox, AFifoInPlaceOfThePositionHoldsNothing) {
    QTemporaryDir logs;
    const QString day = logs.filePath(QStringLiteral("production-2027-01-02.csv"));
    Append(day, kOldHeader);
    Append(day, OldRecord(1));
    production::LineOutbox outbox(logs.path());
    const QByteArray fifo = QFile::encodeName(outbox.PositionFile());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    auto waiting = std::async(std::launch::async, [&] { return outbox.Waiting(); });
    const bool answered = waiting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        // Lets the blocked reader go, so that the test can end.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    ASSERT_TRUE(answered) << "the outbox waited on the FIFO";
    EXPECT_EQ(waiting.get(), 1u);
}

}  // namespace
}  // namespace kelvor::testing

// The production log: RFC 4180 quoting read back exactly, a header once per daily file,
// counting per job, a torn last line left by a crash, and a planted link refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

#include "production/ProductionLog.h"
#include "production/SyncedSave.h"

namespace kelvor::production {
namespace {

// Builds a full record in which the counted flag also picks the outcome: result code 0 with a
// success line, or 21 with a failure line. The other values are fixed because later tests compare
// them cell by cell, so a change here moves the expected strings in RecordColumns. The time
// carries its own offset of 3600 seconds, which keeps the written stamp independent of the
// machine's zone. Station is left at its default.
ProductionRecord Record(const QDate& day, const std::string& job, bool counted) {
    ProductionRecord r;
    r.Time = QDateTime(day, QTime(9, 30, 15, 250), QTimeZone(3600));
    r.Edition = "en";
    r.Channel = 2;
    r.Port = "/dev/ttyUSB1";
    r.Identity = "Kelvor840GPX V4";
    r.Chip = "C8051F340-GQ";
    r.Command = "auto";
    r.ObjectFile = "demo.hex";
    r.Crc = 0x0A0B;
    r.Acc = 0xFFFF;
    r.SerialWritten = true;
    r.Serial = 4097;
    r.ResultCode = counted ? 0 : 21;
    r.ResultLine =
        counted ? "> Channel 2: Write Security Lock Byte Success!" : "> Channel 2: failed";
    r.DurationMs = 1480;
    r.JobFile = job;
    r.Counted = counted;
    return r;
}

// Splits the raw bytes at CRLF and drops the empty piece after the last line end, so a header and
// one record give 2. It knows nothing of quoting: a cell holding CRLF would be split in two, so it
// suits only files whose cells have no line ends. The open is checked with EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value.
QStringList Lines(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

TEST(ProductionCsv, FieldsComeBackExactly) {
    // These cover the characters that force quoting (comma, quote, CRLF), a cell that is nothing
    // but one of them, an empty cell and text outside ASCII.
    const std::vector<std::string> tricky = {"plain", "a,b", "say \"hi\"", "two\r\nlines",
                                             "",      "\"",  ",",          "中文 ok"};
    for (const std::string& text : tricky) {
        SCOPED_TRACE(text);
        ProductionRecord r = Record(QDate(2026, 12, 31), "/jobs/a.kjob", true);
        r.ResultLine = text;
        r.Identity = text;
        std::vector<std::string> fields;
        ASSERT_TRUE(SplitCsvLine(CsvLine(r), &fields));
        std::vector<std::string> header;
        ASSERT_TRUE(SplitCsvLine(CsvHeader(), &header));
        // A comma or line end that escaped its quotes would add or cut columns, so the width is
        // compared with the header before cells are read by index.
        ASSERT_EQ(fields.size(), header.size());
        EXPECT_EQ(fields[4], text);
        EXPECT_EQ(fields[12], text);
    }
}

TEST(ProductionCsv, RecordColumns) {
    std::vector<std::string> f;
    ASSERT_TRUE(SplitCsvLine(CsvLine(Record(QDate(2026, 12, 31), "/jobs/a.kjob", true)), &f));
    // 9:30:15 plus 250 ms at 3600 seconds east of UTC: the milliseconds take three digits and the
    // offset is written as +01:00.
    EXPECT_EQ(f[0], "2026-12-31T09:30:15.250+01:00");
    EXPECT_EQ(f[2], "2");
    // The CRC is written as four upper-case hex digits with its leading zero kept, while the
    // serial number below is decimal.
    EXPECT_EQ(f[8], "0A0B");
    EXPECT_EQ(f[9], "FFFF");
    EXPECT_EQ(f[10], "4097");
    EXPECT_EQ(f[11], "0");
    EXPECT_EQ(f[13], "1480");
    EXPECT_EQ(f[15], "1");
    ProductionRecord noSerial = Record(QDate(2026, 12, 31), "", false);
    // Serial still holds 4097 here. The flag alone decides whether the cell is filled, so a number
    // that was never written to a part does not show up in the log.
    noSerial.SerialWritten = false;
    ASSERT_TRUE(SplitCsvLine(CsvLine(noSerial), &f));
    EXPECT_EQ(f[10], "");
    EXPECT_EQ(f[15], "0");
}

// The recorder stamps records with the local time; the zone must still be written.
TEST(ProductionCsv, ALocalTimeIsWrittenWithItsOffset) {
    const QDate day(2026, 12, 31);
    const QTime time(9, 30, 15, 250);
    // Besides local time and UTC, the list holds offsets that are easy to format wrongly: 19800
    // seconds is +05:30, -9000 is -02:30, and 14 hours is tried in the last millisecond of a day.
    // The year 999 needs a leading zero to fill four digits.
    for (const QDateTime& at :
         {QDateTime(day, time, Qt::LocalTime), QDateTime(day, time, Qt::UTC),
          QDateTime(day, time, QTimeZone(-5 * 3600)), QDateTime(day, time, QTimeZone(19800)),
          QDateTime(day, time, QTimeZone(-9000)), QDateTime(QDate(999, 1, 2), time, Qt::UTC),
          QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59, 999), QTimeZone(14 * 3600)), LocalNow()}) {
        ProductionRecord r = Record(day, "", true);
        r.Time = at;
        std::vector<std::string> f;
        ASSERT_TRUE(SplitCsvLine(CsvLine(r), &f));
        const QDateTime back =
            QDateTime::fromString(QString::fromStdString(f[0]), Qt::ISODateWithMs);
        // Qt reads a stamp without any zone as local time. The instant below would still match on
        // the same machine, so this check is what catches a missing offset.
        EXPECT_NE(back.timeSpec(), Qt::LocalTime) << f[0];  // "Z" or an offset
        EXPECT_EQ(back.toMSecsSinceEpoch(), at.toMSecsSinceEpoch()) << f[0];
        // The expected text comes from Qt itself, after the time is pinned to the offset it has at
        // that moment.
        EXPECT_EQ(f[0],
                  at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString());
    }
    // An invalid time gives an empty cell.
    EXPECT_EQ(LogTime(QDateTime()), "");
}

TEST(ProductionCsv, NowIsTheLocalTimeWithItsOffset) {
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = LocalNow();
    const QDateTime after = QDateTime::currentDateTime();
    // The two clock readings around the call bracket it, so no exact time has to be guessed.
    EXPECT_GE(now.toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
    EXPECT_LE(now.toMSecsSinceEpoch(), after.toMSecsSinceEpoch());
    EXPECT_EQ(now.offsetFromUtc(), after.offsetFromUtc());
    EXPECT_EQ(now.date(), after.toLocalTime().date());
}

TEST(ProductionCsv, BrokenQuotingIsRefused) {
    std::vector<std::string> f;
    // In turn: a quote that is never closed, text straight after a closing quote, and an open
    // quote in a later field.
    for (const char* line : {"\"open", "\"a\"b,c", "a,\"b"}) {
        EXPECT_FALSE(SplitCsvLine(line, &f)) << line;
    }
}

TEST(ProductionLogFile, HeaderOncePerDayAndCountsPerJob) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder does not exist yet, so the first Append has to create it.
    const ProductionLog log(dir.filePath("logs"));
    const QDate today(2026, 12, 31);
    const QDate tomorrow(2027, 1, 1);
    std::string reason;
    ASSERT_TRUE(log.Append(Record(today, "/jobs/a.kjob", true), &reason)) << reason;
    ASSERT_TRUE(log.Append(Record(today, "/jobs/a.kjob", false), &reason));
    ASSERT_TRUE(log.Append(Record(today, "/jobs/b.kjob", true), &reason));
    ASSERT_TRUE(log.Append(Record(today, "/jobs/a.kjob", true), &reason));
    ASSERT_TRUE(log.Append(Record(tomorrow, "/jobs/a.kjob", true), &reason));

    const QStringList lines = Lines(log.FileFor(today));
    // The header and four records. The record that was not counted is logged like the others and
    // is left out only of the count.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].toStdString(), CsvHeader());
    EXPECT_EQ(Lines(log.FileFor(tomorrow)).size(), 2);
    // Three records of this job were written today, one of them with counted false, which leaves
    // 2.
    EXPECT_EQ(log.CountedOn(today, "/jobs/a.kjob"), 2u);
    EXPECT_EQ(log.CountedOn(today, "/jobs/b.kjob"), 1u);
    // No record carries an empty job name, and the last check asks for a day that has no file:
    // both give 0 and not an error.
    EXPECT_EQ(log.CountedOn(today, ""), 0u);
    EXPECT_EQ(log.CountedOn(tomorrow, "/jobs/a.kjob"), 1u);
    EXPECT_EQ(log.CountedOn(QDate(2027, 1, 2), "/jobs/a.kjob"), 0u);
}

TEST(ProductionLogFile, ATornLastLineDoesNotSwallowTheNextRecord) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProductionLog log(dir.path());
    const QDate today(2026, 12, 31);
    std::string reason;
    ASSERT_TRUE(log.Append(Record(today, "/j.kjob", true), &reason));
    {
        QFile f(log.FileFor(today));
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The piece ends without CRLF. A record appended straight after it would become the tail
        // of this line and be lost to the count.
        f.write("2026-12-31T09:31:00.000+01:00,en,1,/dev/tty");  // power lost mid-line
    }
    ASSERT_TRUE(log.Append(Record(today, "/j.kjob", true), &reason));
    // Both whole records count and the torn piece adds nothing.
    EXPECT_EQ(log.CountedOn(today, "/j.kjob"), 2u);
}

// The day's file is kept open between records, but a record always goes to the file that
// bears the day's name: what happened to the name meanwhile is seen.
TEST(ProductionLogFile, TheNameIsFollowedBetweenRecords) {
    enum class Change { MovedAway, Deleted, FolderRemoved, ReplacedByLink, ReplacedByFolder };
    struct Case {
        const char* name;
        Change change;
        bool appends;  // the second record is written
    };
    const Case cases[] = {
        {"moved away", Change::MovedAway, true},
        {"deleted", Change::Deleted, true},
        {"folder removed", Change::FolderRemoved, true},
        {"replaced by a link", Change::ReplacedByLink, false},
        {"replaced by a folder", Change::ReplacedByFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The same object must make both appends, since what it keeps open from the first is what
        // could lead the second astray.
        const ProductionLog log(dir.filePath("logs"));
        const QDate today(2026, 12, 31);
        const QString name = log.FileFor(today);
        const QString moved = dir.filePath("moved.csv");
        const QString victim = dir.filePath("victim.txt");
        std::string reason;
        ASSERT_TRUE(log.Append(Record(today, "/j.kjob", true), &reason)) << reason;
        switch (c.change) {
            case Change::MovedAway:
                ASSERT_TRUE(QFile::rename(name, moved));
                break;
            case Change::Deleted:
                ASSERT_TRUE(QFile::remove(name));
                break;
            case Change::FolderRemoved:
                ASSERT_TRUE(QDir(log.Folder()).removeRecursively());
                break;
            case Change::ReplacedByLink: {
                QFile f(victim);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("keep");
                f.close();
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(QFile::link(victim, name));
                break;
            }
            case Change::ReplacedByFolder:
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(QDir().mkpath(name));
                break;
        }
        // Emptied so that a reason found below can only come from the second append.
        reason.clear();
        EXPECT_EQ(log.Append(Record(today, "/j.kjob", true), &reason), c.appends) << reason;
        if (c.appends) {
            const QStringList lines = Lines(name);
            ASSERT_EQ(lines.size(), 2);  // a header and the new record
            EXPECT_EQ(lines[0].toStdString(), CsvHeader());
            // One and not two: the first record left with the old file, so a count remembered from
            // it must not carry over.
            EXPECT_EQ(log.CountedOn(today, "/j.kjob"), 1u);
        } else {
            EXPECT_FALSE(reason.empty());
        }
        if (c.change == Change::MovedAway) {
            // The moved file still has just its header and first record, which shows that the
            // second one did not go through the handle opened earlier.
            EXPECT_EQ(Lines(moved).size(), 2);
        }
        if (c.change == Change::ReplacedByLink) {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("keep"));
        }
    }
}

// Another writer's records between two of ours (the command line beside the window).
TEST(ProductionLogFile, TwoLogsOnOneFileKeepEveryLineWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProductionLog first(dir.path());
    const ProductionLog second(dir.path());
    const QDate today(2026, 12, 31);
    std::string reason;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first.Append(Record(today, "/j.kjob", true), &reason)) << reason;
        ASSERT_TRUE(second.Append(Record(today, "/j.kjob", true), &reason)) << reason;
    }
    const QStringList lines = Lines(first.FileFor(today));
    // One header and six records: the second log found the file already begun and wrote no header
    // of its own.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0].toStdString(), CsvHeader());
    EXPECT_EQ(first.CountedOn(today, "/j.kjob"), 6u);
}

TEST(ProductionLogFile, APlantedLinkIsNotFollowed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProductionLog log(dir.filePath("logs"));
    ASSERT_TRUE(QDir().mkpath(log.Folder()));
    const QString victim = dir.filePath("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QDate today(2026, 12, 31);
    // Here the link is in place before the log opens anything, unlike the case above where it
    // replaces a file already in use.
    ASSERT_TRUE(QFile::link(victim, log.FileFor(today)));
    std::string reason;
    EXPECT_FALSE(log.Append(Record(today, "/j.kjob", true), &reason));
    EXPECT_FALSE(reason.empty());
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

// Cells a spreadsheet would run as formulas are written as text; the rest as they are.
TEST(ProductionCsv, FormulaCellsAreWrittenAsText) {
    struct Case {
        const char* given;
        const char* written;
    };
    // A leading =, @, +, -, tab or carriage return gets an apostrophe in front. The same sign
    // further in, as in a=b.hex, changes nothing, and an empty cell stays empty.
    const Case cases[] = {{"=HYPERLINK(\"x\")+1.hex", "'=HYPERLINK(\"x\")+1.hex"},
                          {"@SUM(1).hex", "'@SUM(1).hex"},
                          {"+1.hex", "'+1.hex"},
                          {"-2.hex", "'-2.hex"},
                          {"\tx.hex", "'\tx.hex"},
                          {"\rx.hex", "'\rx.hex"},
                          {"plain.hex", "plain.hex"},
                          {"a=b.hex", "a=b.hex"},
                          {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ProductionRecord r = Record(QDate(2026, 12, 31), c.given, true);
        r.ObjectFile = c.given;
        r.Port = c.given;
        r.ResultLine = c.given;
        r.Station = c.given;
        std::vector<std::string> f;
        ASSERT_TRUE(SplitCsvLine(CsvLine(r), &f));
        // The columns are Port, ObjectFile, ResultLine, JobFile and Station, all filled from the
        // same text.
        for (size_t column : {3u, 7u, 12u, 14u, 16u}) EXPECT_EQ(f[column], c.written) << column;
        EXPECT_EQ(f[2], "2");  // numbers are left alone
    }
}

// Python's own csv reader on the file: a record whose cells hold line ends and quotes, and
// a torn line with an open quote before the next record, each read as they were written.
TEST(ProductionLogFile, ASpreadsheetReaderSeesEveryRecordWhole) {
    QTemporaryDir dir;
    const ProductionLog log(dir.path());
    const QDate today(2026, 12, 31);
    std::string reason;
    ProductionRecord tricky = Record(today, "/jobs/two\nlines \"q\".kjob", true);
    tricky.ResultLine = "a,\"b\"\r\nc";
    ASSERT_TRUE(log.Append(tricky, &reason)) << reason;
    {
        QFile f(log.FileFor(today));
        ASSERT_TRUE(f.open(QIODevice::Append));
        // With the quote left open, a reader would take the following record as more text of this
        // cell, so a line end alone is not enough to part them.
        f.write("2026-12-31T09:31:00.000+01:00,en,1,\"/dev/tt");  // power lost in a quote
    }
    ASSERT_TRUE(log.Append(Record(today, "/jobs/after.kjob", true), &reason));
    QProcess python;
    // The script opens the file with newline='' so that line ends inside cells reach the csv
    // reader unchanged. It takes slices and not single indexes, because the torn row may be too
    // short and an index would raise an error. repr escapes line ends, which keeps each row on one
    // output line for the split below.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                                 "print(len(rows))\n"
                                 "for r in rows: print(len(r), repr(r[14:15]), repr(r[12:13]))"),
                  log.FileFor(today)});
    ASSERT_TRUE(python.waitForFinished(10000));
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    ASSERT_GE(out.size(), 5) << python.readAllStandardError().toStdString();
    EXPECT_EQ(out[0], "4");  // header, tricky, torn, after
    EXPECT_TRUE(out[2].startsWith("19 ['/jobs/two\\nlines \"q\".kjob'] ['a,\"b\"\\r\\nc']"))
        << out[2].toStdString();
    // A whole record has 19 cells. The torn one must stay a row of its own with another width.
    EXPECT_FALSE(out[3].startsWith("19 ")) << out[3].toStdString();
    EXPECT_TRUE(out[4].startsWith("19 ['/jobs/after.kjob']")) << out[4].toStdString();
    // The count reads the file as the spreadsheet does.
    EXPECT_EQ(log.CountedOn(today, "/jobs/two\nlines \"q\".kjob"), 1u);
    EXPECT_EQ(log.CountedOn(today, "/jobs/after.kjob"), 1u);
}

// Every record is synced to disk before it is taken as kept.
TEST(ProductionLogFile, EachRecordIsSynced) {
    QTemporaryDir dir;
    const ProductionLog log(dir.path());
    // The counter may already have moved in earlier tests, so only the difference is compared.
    const uint64_t before = Syncs().Data;
    std::string reason;
    ASSERT_TRUE(log.Append(Record(QDate(2026, 12, 31), "/j.kjob", true), &reason));
    ASSERT_TRUE(log.Append(Record(QDate(2026, 12, 31), "/j.kjob", true), &reason));
    EXPECT_EQ(Syncs().Data - before, 2u);
}

// The day's count is kept beside the log: it is read back without reading the records, and
// built again from them when it is lost, stale or does not belong to the file.
TEST(ProductionLogFile, TheDaysCountIsKeptBesideTheLog) {
    QTemporaryDir dir;
    const ProductionLog log(dir.path());
    const QDate today(2026, 12, 31);
    std::string reason;
    // The record with i equal to 2 is not counted, which gives 4 out of 5.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(log.Append(Record(today, "/a.kjob", i != 2), &reason));
    EXPECT_EQ(log.CountedOn(today, "/a.kjob"), 4u);
    ASSERT_TRUE(QFile::exists(log.CountsFileFor(today)));
    // Kept up to date by each record written after it.
    ASSERT_TRUE(log.Append(Record(today, "/a.kjob", true), &reason));
    EXPECT_EQ(log.CountedOn(today, "/a.kjob"), 5u);
    // Records another program wrote are read from where the count was left.
    const ProductionLog other(dir.path());
    {
        QFile f(log.FileFor(today));
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Written past Append, so the kept count knows nothing of it. The line end has to be added
        // by hand because CsvLine returns the record without one.
        f.write((CsvLine(Record(today, "/a.kjob", true)) + "\r\n").c_str());
    }
    EXPECT_EQ(other.CountedOn(today, "/a.kjob"), 6u);
    // A count that says more than the file holds, or one lost, is built again.
    {
        QFile f(log.CountsFileFor(today));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // If this were believed, the answer would be 1000. The offset lies far beyond the end of
        // the log, so the records have to be read again.
        f.write(
            "{\"version\":1,\"device\":\"0\",\"inode\":\"0\",\"offset\":\"99999999\","
            "\"counted\":{\"/a.kjob\":1000}}");
    }
    EXPECT_EQ(log.CountedOn(today, "/a.kjob"), 6u);
    ASSERT_TRUE(QFile::remove(log.CountsFileFor(today)));
    EXPECT_EQ(log.CountedOn(today, "/a.kjob"), 6u);
    // A log replaced by another file of the same day is counted as it is.
    ASSERT_TRUE(QFile::remove(log.FileFor(today)));
    ASSERT_TRUE(log.Append(Record(today, "/a.kjob", true), &reason));
    // The new file holds a single record. Adding to the kept count would give 7.
    EXPECT_EQ(log.CountedOn(today, "/a.kjob"), 1u);
}

TEST(ProductionLogFile, ReadyOnlyWhenARecordCanBeWritten) {
    QTemporaryDir dir;
    const QDate today(2026, 12, 31);
    std::string reason;
    // Neither of the two folder levels exists yet, and that alone must not make the log unready.
    EXPECT_TRUE(ProductionLog(dir.filePath("new/logs")).Ready(today, &reason)) << reason;
    const ProductionLog log(dir.filePath("logs"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("logs")));
    // A FIFO has a valid name but cannot hold a log, and a plain blocking open for writing would
    // wait for a reader. Ready has to answer false with a reason and not hang.
    ASSERT_EQ(::mkfifo(log.FileFor(today).toLocal8Bit().constData(), 0644), 0);
    EXPECT_FALSE(log.Ready(today, &reason));
    EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace kelvor::production

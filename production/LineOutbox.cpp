/*
 * Sends the records of the production log to a line database and remembers how far it got. Send()
 * starts at the last position, walks the day files in name order, turns records into rows and
 * inserts them, and moves on only past what was inserted or is not a record. The position lives in
 * a small file in the log folder, or in unstored_ until StoreNow() writes it, and the one in
 * memory takes precedence. A record's id comes from the station and its text, so sending it again
 * gives the same id.
 */
#include "production/LineOutbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "production/ProductionLog.h"
#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

// Does not match the "production-*.csv" pattern, so DayFiles never takes it for a log.
constexpr const char* kPositionName = ".linedb-sent";
// First line of the position file. Load() ignores a file that starts otherwise, so changing this
// text makes the next Send() begin at the oldest log.
constexpr const char* kPositionMagic = "kelvor840gpx-sent 1";
// Read a file this much at a time: a long backlog is sent in pieces.
constexpr int64_t kChunkBytes = 4 << 20;

// A day file's bytes from offset on (at most kChunkBytes), and its first line.
bool ReadFrom(const QString& path, int64_t offset, QByteArray* header, QByteArray* bytes,
              std::string* reason) {
    const int fd = OpenRegularForReading(path, reason);
    if (fd < 0) return false;
    // The size is taken once; bytes appended after this are left for a later read.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    const auto readAt = [&](int64_t at, int64_t most, QByteArray* out) {
        // An offset at or past the end gives a length of 0, and so an empty result, not an error.
        out->resize(static_cast<qsizetype>(std::max<int64_t>(0, std::min(most, st.st_size - at))));
        int64_t done = 0;
        // pread may return fewer bytes than asked for, so it is repeated until the buffer is full
        // or nothing more comes.
        while (done < out->size()) {
            const ssize_t n =
                ::pread(fd, out->data() + done, static_cast<size_t>(out->size() - done), at + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        out->resize(static_cast<qsizetype>(done));
    };
    readAt(0, 4096, header);
    const qsizetype end = header->indexOf('\n');
    // A first line that does not end within the 4096 bytes read counts as no header.
    header->truncate(end < 0 ? 0 : end);
    if (header->endsWith('\r')) header->chop(1);
    readAt(offset, kChunkBytes, bytes);
    ::close(fd);
    return true;
}

std::vector<QString> DayFiles(const QString& folder) {
    // Walk() relies on the name order: it skips the names that sort before the saved one.
    QStringList names = QDir(folder).entryList({QStringLiteral("production-*.csv")},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    return {names.begin(), names.end()};
}

// Where the record starting at from ends: the first line end outside quotes (a quoted cell
// may hold line ends), -1 when the bytes end first.
qsizetype RecordEnd(const QByteArray& bytes, qsizetype from) {
    bool quoted = false;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A doubled quote inside a cell flips the state twice and changes nothing. In a,"x\ny",b\n
        // the line end after x is passed over and the one after b ends the record.
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) return i;
    }
    return -1;
}

// Cells are found by column name, so files with columns in another order can be read alike; -1
// means there is no such column.
int Column(const std::vector<std::string>& header, const char* name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

}  // namespace

LineOutbox::LineOutbox(QString logFolder) : folder_(std::move(logFolder)) {}

QString LineOutbox::PositionFile() const {
    return folder_ + QLatin1Char('/') + QLatin1String(kPositionName);
}

// The line end between the two parts keeps station "ab" with line "c" apart from "a" with "bc".
// The first 16 bytes of the hash give 32 hex digits. The same station name must be passed each
// time, or a record sent again gets another id.
QString LineOutbox::RecordId(const QString& station, const std::string& line) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(station.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
    return QString::fromLatin1(hash.result().left(16).toHex());
}

bool LineOutbox::RowOf(const std::vector<std::string>& header, const std::string& line,
                       const QString& station, linedb::RecordRow* row) {
    std::vector<std::string> f;
    // A line cut short has fewer cells than the header and is refused here.
    if (!SplitCsvLine(line, &f) || f.size() != header.size()) return false;
    const auto text = [&](const char* name) {
        const int i = Column(header, name);
        return i < 0 ? QString() : QString::fromStdString(f[static_cast<size_t>(i)]);
    };
    const auto number = [&](const char* name, int base, bool* ok) {
        const QString t = text(name);
        return t.toLongLong(ok, base);
    };
    linedb::RecordRow r;
    r.Time = text("time");
    bool ok = false;
    r.Channel = static_cast<int>(number("channel", 10, &ok));
    // Time, channel and result code are required; the other columns may be empty or absent.
    if (r.Time.isEmpty() || !ok) return false;
    r.ResultCode = static_cast<int>(number("result_code", 10, &ok));
    if (!ok) return false;
    r.Station = text("station");
    if (r.Station.isEmpty()) r.Station = station;
    r.Operator = text("operator");
    r.Edition = text("edition");
    r.Port = text("port");
    r.Identity = text("identity");
    r.UsbSerial = text("usb_serial");
    r.Chip = text("chip");
    r.Command = text("command");
    r.ObjectFile = text("object_file");
    // Hexadecimal: "1F" gives 31. An empty cell does not convert, and the field keeps its initial
    // state.
    if (const int crc = static_cast<int>(number("crc", 16, &ok)); ok) r.Crc = crc;
    if (const int acc = static_cast<int>(number("acc", 16, &ok)); ok) r.Acc = acc;
    r.Series = text("series");
    if (const qlonglong serial = number("serial", 10, &ok); ok) r.Serial = serial;
    r.Result = text("result");
    r.DurationMs = number("duration_ms", 10, &ok);
    r.Job = text("job_file");
    r.Counted = text("counted") == QLatin1String("1");
    // Uses the station passed in, even when the row's own station column holds another.
    r.Id = RecordId(station, line);
    *row = std::move(r);
    return true;
}

LineOutbox::Position LineOutbox::Load() const {
    Position at;
    // Never waits on a FIFO planted under its name: that would hold the station.
    QByteArray bytes;
    std::string reason;
    // Each early return gives a position with no file name, which makes Walk() start with the
    // first day file.
    if (!ReadRegularFile(PositionFile(), 65536, &bytes, &reason)) return at;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3 || lines[0] != kPositionMagic) return at;
    bool ok = false;
    const int64_t offset = lines[2].toLongLong(&ok);
    if (!ok || offset < 0) return at;
    at.File = QString::fromUtf8(lines[1]);
    at.Offset = offset;
    // The header is optional; without it Walk() uses the first line of the day file.
    if (lines.size() >= 4) at.Header = lines[3].toStdString();
    return at;
}

bool LineOutbox::Store(const Position& at, std::string* reason) const {
    // Not synced: a position lost to a crash only sends records again, and they are
    // stored once.
    const QByteArray text = QByteArray(kPositionMagic) + '\n' + at.File.toUtf8() + '\n' +
                            QByteArray::number(static_cast<qlonglong>(at.Offset)) + '\n' +
                            QByteArray::fromStdString(at.Header) + '\n';
    return SaveUnsynced(PositionFile(), text, reason);
}

template <typename Visit>
bool LineOutbox::Walk(const Position& from, Visit&& visit, std::string* reason) const {
    for (const QString& name : DayFiles(folder_)) {
        // If the saved file is gone, the ones after it are still read, each from its start.
        if (!from.File.isEmpty() && name < from.File) continue;
        int64_t offset = name == from.File ? from.Offset : 0;
        const QString path = folder_ + QLatin1Char('/') + name;
        std::string headerText;
        std::vector<std::string> header;
        bool firstChunk = true;
        while (true) {
            QByteArray headerLine;
            QByteArray bytes;
            if (!ReadFrom(path, offset, &headerLine, &bytes, reason)) return false;
            if (firstChunk) {
                headerText = headerLine.toStdString();
                // The header in force at the saved position may have begun midway through the
                // file, so the first line could give the wrong columns.
                if (offset > 0 && name == from.File && !from.Header.empty()) {
                    headerText = from.Header;
                }
                if (!SplitCsvLine(headerText, &header)) header.clear();
                firstChunk = false;
            }
            qsizetype at = 0;
            while (true) {
                const qsizetype lineEnd = bytes.indexOf('\n', at);
                if (lineEnd < 0) break;  // a record still being written: not yet
                qsizetype end = RecordEnd(bytes, at);
                std::string line;
                const auto take = [&] {
                    line = bytes.mid(at, end - at).toStdString();
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                };
                // The two ends differ when a quote is open at the first line end. The longer text
                // is tried first, and is kept only if it has as many cells as the header.
                if (end != lineEnd) {
                    // Over several lines: a record only when it reads as one; else a torn
                    // line (an open quote) that must not swallow the records after it.
                    std::vector<std::string> fields;
                    if (end >= 0) take();
                    if (end < 0 || !SplitCsvLine(line, &fields) || fields.size() != header.size())
                        end = lineEnd;
                }
                take();
                at = end + 1;
                // The file's header, or one a later writer started.
                std::vector<std::string> fields;
                // A header is not visited, so a saved position can lie just before one; the next
                // walk then reads it again.
                if (line.rfind("time,", 0) == 0 && SplitCsvLine(line, &fields)) {
                    header = std::move(fields);
                    headerText = line;
                    continue;
                }
                // The position is the first byte after the record: the chunk's place in the file
                // plus the place in the chunk. A visitor that stops the walk still gets true, so
                // it must note its own failure.
                if (!visit(header, line, Position{name, offset + at, headerText})) return true;
            }
            // A short chunk was the file's last. After a full one, reading resumes behind the last
            // complete record, so a record cut at the chunk's end is read again whole.
            if (at == 0 || bytes.size() < kChunkBytes) break;
            offset += at;
        }
    }
    return true;
}

bool LineOutbox::Send(linedb::LineDatabase& db, const QString& station, uint64_t* sent,
                      std::string* reason, bool storeLater) {
    *sent = 0;
    // A position not yet written is newer than the one in the file.
    Position at = unstored_ ? *unstored_ : Load();
    const Position start = at;
    bool failed = false;
    linedb::RecordRow row;
    const bool walked = Walk(
        at,
        [&](const std::vector<std::string>& header, const std::string& line, const Position& next) {
            // A torn line (a crash in the middle of a write) is not a record: passed over.
            if (RowOf(header, line, station, &row)) {
                // On a failed insert the position stays before this record, and the next Send()
                // begins with it.
                if (!db.Insert(row, reason)) {
                    failed = true;
                    return false;
                }
                ++*sent;
            }
            at = next;
            return true;
        },
        reason);
    // Progress is kept even when the walk ended in a failure, so the records already inserted are
    // not sent again.
    if (at.File != start.File || at.Offset != start.Offset) {
        unstored_ = at;
        std::string storeReason;
        // A failure to store is reported only when nothing else went wrong, so the first reason is
        // not overwritten. With storeLater the caller has to call StoreNow() itself.
        if (!storeLater && !StoreNow(&storeReason) && !failed && walked) {
            *reason = storeReason;
            return false;
        }
    }
    return walked && !failed;
}

bool LineOutbox::StoreNow(std::string* reason) {
    if (!unstored_) return true;
    const Position at = *unstored_;
    // Cleared before the write: if that fails, the next Send() starts from the older position in
    // the file and repeats records under the same ids.
    unstored_.reset();
    return Store(at, reason);
}

uint64_t LineOutbox::Waiting() const {
    uint64_t count = 0;
    std::string reason;
    (void)Walk(
        unstored_ ? *unstored_ : Load(),
        [&](const std::vector<std::string>&, const std::string& line, const Position&) {
            // Counts lines without building rows, so a torn line is included although Send() would
            // pass over it.
            if (!line.empty()) ++count;
            return true;
        },
        &reason);
    return count;
}

}  // namespace kelvor::production

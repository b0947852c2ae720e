#include "production/ProductionLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <map>
#include <string_view>

#include <sys/file.h>
#include <sys/statvfs.h>

#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

constexpr const char* kColumns[] = {
    "time",        "edition", "channel", "port",     "identity",    "chip",   "command",
    "object_file", "crc",     "acc",     "serial",   "result_code", "result", "duration_ms",
    "job_file",    "counted", "station", "operator", "series"};
constexpr size_t kColumnCount = std::size(kColumns);
// Records written before the station, operator and series columns.
constexpr size_t kOldColumnCount = 16;
constexpr size_t kJobColumn = 14;
constexpr size_t kCountedColumn = 15;
// A disk with less room than this takes no record: a part would not be traced.
constexpr uint64_t kMinFreeBytes = 64 * 1024;
constexpr int kCountsVersion = 1;

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// An exclusive lock on the day's file, waited for a few seconds at most: its holders keep it
// for one write and its sync.
class DayLock {
  public:
    explicit DayLock(int fd) : fd_(fd) {
        for (int i = 0; i < 2500; ++i) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(2000);
        }
    }
    ~DayLock() {
        if (held_) (void)::flock(fd_, LOCK_UN);
    }
    DayLock(const DayLock&) = delete;
    DayLock& operator=(const DayLock&) = delete;
    [[nodiscard]] bool Held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

bool IsRecord(const std::vector<std::string>& fields) {
    return fields.size() == kColumnCount || fields.size() == kOldColumnCount;
}

// Whether the tail of a file (from its last line end) leaves a quoted cell open.
bool OpenQuote(int fd, off_t size) {
    char tail[4096];
    const off_t from = size > static_cast<off_t>(sizeof tail) ? size - sizeof tail : 0;
    const ssize_t n = ::pread(fd, tail, static_cast<size_t>(size - from), from);
    if (n <= 0) return false;
    bool open = false;
    for (ssize_t i = n - 1; i >= 0 && tail[i] != '\n'; --i) {
        if (tail[i] == '"') open = !open;
    }
    return open;
}

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

}  // namespace

std::string LogTime(const QDateTime& time) {
    if (!time.isValid()) return {};
    const QDate d = time.date();
    const QTime t = time.time();
    // A local time is written with its offset too, so that records read alike anywhere.
    const int offset = time.offsetFromUtc();
    if (d.year() < 0 || d.year() > 9999) {
        return time.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs).toStdString();
    }
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(),
                          d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    if (offset == 0) {
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "Z");
    } else {
        const int minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02d:%02d",
                      offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
    return text;
}

QDateTime LocalNow() {
    timespec now{};
    tm local{};
    // The C library keeps the zone it loaded; Qt's own local-time path re-reads it each call.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        ::localtime_r(&now.tv_sec, &local) == nullptr) {
        return QDateTime::currentDateTime();
    }
    const QDate day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const QTime time(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 1000000));
    return QDateTime(day, time, Qt::OffsetFromUTC, static_cast<int>(local.tm_gmtoff));
}

std::string CsvHeader() {
    std::string line;
    for (size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) line += ',';
        line += kColumns[i];
    }
    return line;
}

std::string SpreadsheetSafe(const std::string& cell) {
    if (cell.empty() || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos) {
        return cell;
    }
    return "'" + cell;
}

std::string CsvLine(const ProductionRecord& r) {
    const std::string fields[kColumnCount] = {
        LogTime(r.Time),
        r.Edition,
        std::to_string(r.Channel),
        SpreadsheetSafe(r.Port),
        SpreadsheetSafe(r.Identity),
        SpreadsheetSafe(r.Chip),
        r.Command,
        SpreadsheetSafe(r.ObjectFile),
        Hex4(r.Crc),
        Hex4(r.Acc),
        r.SerialWritten ? std::to_string(r.Serial) : std::string(),
        std::to_string(r.ResultCode),
        SpreadsheetSafe(r.ResultLine),
        std::to_string(r.DurationMs),
        SpreadsheetSafe(r.JobFile),
        r.Counted ? "1" : "0",
        SpreadsheetSafe(r.Station),
        SpreadsheetSafe(r.Operator),
        SpreadsheetSafe(r.SeriesId)};
    std::string line;
    for (size_t i = 0; i < kColumnCount; ++i) {
        if (i > 0) line += ',';
        line += Quoted(fields[i]);
    }
    return line;
}

bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            fields->push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (wasQuoted) {
            return false;  // text after a closing quote
        } else {
            field += c;
        }
    }
    if (quoted) return false;
    fields->push_back(std::move(field));
    return true;
}

QString DefaultLogFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

QString ProductionLog::FileFor(const QDate& day) const {
    return folder_ + QStringLiteral("/production-") + day.toString(Qt::ISODate) +
           QStringLiteral(".csv");
}

ProductionLog::~ProductionLog() {
    CloseDay();
}

ProductionLog::ProductionLog(ProductionLog&& other) noexcept
    : folder_(std::move(other.folder_)), open_(std::move(other.open_)) {
    other.open_.Fd = -1;
}

ProductionLog& ProductionLog::operator=(ProductionLog&& other) noexcept {
    if (this != &other) {
        CloseDay();
        folder_ = std::move(other.folder_);
        open_ = std::move(other.open_);
        other.open_.Fd = -1;
    }
    return *this;
}

void ProductionLog::CloseDay() const {
    if (open_.Fd >= 0) ::close(open_.Fd);
    open_ = DayFile{};
}

// The kept file is used only while its name leads to it: a log moved away, deleted or
// replaced (by a link too) is opened again by name.
bool ProductionLog::StillNamed() const {
    struct stat st {};
    return ::lstat(open_.Name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == open_.Device && st.st_ino == open_.Inode;
}

bool ProductionLog::OpenDay(const QDate& day, std::string* reason) const {
    const QString path = FileFor(day);
    constexpr int kFlags = O_RDWR | O_APPEND | O_CREAT;
    struct stat st {};
    int fd = OpenRegular(path, kFlags, reason, &st);
    if (fd < 0 && errno == ENOENT) {
        if (!QDir().mkpath(folder_)) {
            *reason = std::strerror(errno);
            return false;
        }
        fd = OpenRegular(path, kFlags, reason, &st);
    }
    if (fd < 0) return false;
    open_ = DayFile{fd, day, QFile::encodeName(path), st.st_dev, st.st_ino};
    return true;
}

bool ProductionLog::Append(const ProductionRecord& record, std::string* reason) const {
    const QDate day = record.Time.date();
    if (open_.Fd >= 0 && (open_.Day != day || !StillNamed())) CloseDay();
    if (open_.Fd < 0 && !OpenDay(day, reason)) return false;
    // Other programs append to the same day's file: the end, the torn-line check and the
    // counts beside it are one step.
    const DayLock lock(open_.Fd);
    if (!lock.Held()) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(open_.Fd, &st) != 0) {
        *reason = std::strerror(errno);
        CloseDay();
        return false;
    }
    // A whole line in one write: a crash leaves at most a torn last line, which readers skip.
    // A torn line gets its open quote closed, so that no reader takes the next record
    // into it.
    std::string text;
    if (st.st_size == 0) {
        text = CsvHeader() + "\r\n";
    } else {
        char last = '\n';
        if (::pread(open_.Fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
            text = OpenQuote(open_.Fd, st.st_size) ? "\"\r\n" : "\r\n";
        }
    }
    text += CsvLine(record) + "\r\n";
    const bool ok = WriteAll(open_.Fd, text) && SyncData(open_.Fd) == 0;
    if (!ok) {
        *reason = std::strerror(errno);
        // A short write may leave part of the line: cut it off again where it can be.
        if (::ftruncate(open_.Fd, st.st_size) != 0) {
            // The torn line is closed and skipped by the next record's write.
        }
        // The next record starts again from the name.
        CloseDay();
        return false;
    }
    AddToCounts(day, static_cast<uint64_t>(st.st_size),
                static_cast<uint64_t>(st.st_size) + text.size(), record);
    return true;
}

bool ProductionLog::Ready(const QDate& day, std::string* reason) const {
    if (open_.Fd >= 0 && (open_.Day != day || !StillNamed())) CloseDay();
    if (open_.Fd < 0 && !OpenDay(day, reason)) return false;
    struct statvfs fs {};
    if (::fstatvfs(open_.Fd, &fs) == 0 &&
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < kMinFreeBytes) {
        *reason = std::strerror(ENOSPC);
        return false;
    }
    return true;
}

QString ProductionLog::CountsFileFor(const QDate& day) const {
    return folder_ + QStringLiteral("/.production-") + day.toString(Qt::ISODate) +
           QStringLiteral(".counts");
}

namespace {

// The counts file: what the day's file held up to an offset, for the file with that inode.
struct DayCounts {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Offset = 0;
    std::map<std::string, uint32_t> Counted;  // job file (as written) -> parts counted
};

bool ReadCounts(const QString& path, DayCounts* out) {
    QByteArray bytes;
    std::string reason;
    if (!ReadRegularFile(path, 1 << 20, &bytes, &reason)) return false;
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QLatin1String("version")).toInt() != kCountsVersion) return false;
    out->Device = o.value(QLatin1String("device")).toString().toULongLong();
    out->Inode = o.value(QLatin1String("inode")).toString().toULongLong();
    out->Offset = o.value(QLatin1String("offset")).toString().toULongLong();
    const QJsonObject counted = o.value(QLatin1String("counted")).toObject();
    for (auto it = counted.begin(); it != counted.end(); ++it) {
        out->Counted[it.key().toStdString()] = static_cast<uint32_t>(it.value().toInteger());
    }
    return true;
}

// Kept only to save time: a lost or stale counts file is built again from the records.
void WriteCounts(const QString& path, const DayCounts& c) {
    QJsonObject counted;
    for (const auto& [job, n] : c.Counted) counted.insert(QString::fromStdString(job), qint64{n});
    const QJsonObject o{{"version", kCountsVersion},
                        {"device", QString::number(c.Device)},
                        {"inode", QString::number(c.Inode)},
                        {"offset", QString::number(c.Offset)},
                        {"counted", counted}};
    // Not synced either: the disk is not waited for at every part for a file that a crash
    // can only make stale or unreadable, and either is read again from the records.
    std::string why;
    (void)SaveUnsynced(path, QJsonDocument(o).toJson(QJsonDocument::Compact), &why);
}

void Count(const std::vector<std::string>& fields, DayCounts* c) {
    if (IsRecord(fields) && fields[kCountedColumn] == "1") ++c->Counted[fields[kJobColumn]];
}

}  // namespace

void ProductionLog::AddToCounts(const QDate& day, uint64_t before, uint64_t after,
                                const ProductionRecord& record) const {
    // Moved on only from where it was left: records another program wrote in between are
    // read from the day's file the next time the count is asked for.
    const QString path = CountsFileFor(day);
    DayCounts c;
    if (!ReadCounts(path, &c) || c.Device != open_.Device || c.Inode != open_.Inode ||
        c.Offset != before) {
        return;
    }
    c.Offset = after;
    if (record.Counted) ++c.Counted[SpreadsheetSafe(record.JobFile)];
    WriteCounts(path, c);
}

uint32_t ProductionLog::CountedOn(const QDate& day, const std::string& jobFile) const {
    const QByteArray name = QFile::encodeName(FileFor(day));
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    const QString countsPath = CountsFileFor(day);
    DayCounts c;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (!ReadCounts(countsPath, &c) || c.Device != static_cast<uint64_t>(st.st_dev) ||
        c.Inode != static_cast<uint64_t>(st.st_ino) || c.Offset > size) {
        c = DayCounts{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0, {}};
    }
    const uint64_t from = c.Offset;
    if (from < size) {
        CsvRecordReader reader;
        char chunk[1 << 16];
        off_t at = static_cast<off_t>(from);
        ssize_t n = 0;
        while ((n = ::pread(fd, chunk, sizeof chunk, at)) > 0) {
            at += n;
            reader.Feed(chunk, static_cast<size_t>(n),
                        [&](const std::vector<std::string>& fields, uint64_t end) {
                            Count(fields, &c);
                            c.Offset = from + end;
                        });
        }
        WriteCounts(countsPath, c);
    }
    ::close(fd);
    const auto it = c.Counted.find(SpreadsheetSafe(jobFile));
    return it == c.Counted.end() ? 0 : it->second;
}

}  // namespace kelvor::production

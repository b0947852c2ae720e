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
#include <QStandardPaths>

#include "production/SyncedSave.h"

namespace kelvor::production {

namespace {

constexpr const char* kColumns[] = {"time",     "edition",     "channel",  "port",
                                    "identity", "chip",        "command",  "object_file",
                                    "crc",      "acc",         "serial",   "result_code",
                                    "result",   "duration_ms", "job_file", "counted"};
constexpr size_t kColumnCount = std::size(kColumns);
constexpr size_t kJobColumn = 14;
constexpr size_t kCountedColumn = 15;
constexpr qint64 kMaxLogBytes = 256LL << 20;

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

std::string Hex4(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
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

std::string CsvLine(const ProductionRecord& r) {
    const std::string fields[kColumnCount] = {
        LogTime(r.Time),
        r.Edition,
        std::to_string(r.Channel),
        r.Port,
        r.Identity,
        r.Chip,
        r.Command,
        r.ObjectFile,
        Hex4(r.Crc),
        Hex4(r.Acc),
        r.SerialWritten ? std::to_string(r.Serial) : std::string(),
        std::to_string(r.ResultCode),
        r.ResultLine,
        std::to_string(r.DurationMs),
        r.JobFile,
        r.Counted ? "1" : "0"};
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
    const QByteArray name = QFile::encodeName(FileFor(day));
    // Never through a planted link, and never onto a FIFO or device.
    constexpr int kFlags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), kFlags, 0644);
    if (fd < 0 && errno == ENOENT) {
        if (!QDir().mkpath(folder_)) {
            *reason = std::strerror(errno);
            return false;
        }
        fd = ::open(name.constData(), kFlags, 0644);
    }
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        ::close(fd);
        return false;
    }
    open_ = DayFile{fd, day, name, st.st_dev, st.st_ino};
    return true;
}

bool ProductionLog::Append(const ProductionRecord& record, std::string* reason) const {
    const QDate day = record.Time.date();
    if (open_.Fd >= 0 && (open_.Day != day || !StillNamed())) CloseDay();
    if (open_.Fd < 0 && !OpenDay(day, reason)) return false;
    struct stat st {};
    if (::fstat(open_.Fd, &st) != 0) {
        *reason = std::strerror(errno);
        CloseDay();
        return false;
    }
    // A whole line in one write: a crash leaves at most a torn last line, which readers skip.
    std::string text;
    if (st.st_size == 0) {
        text = CsvHeader() + "\r\n";
    } else {
        char last = '\n';
        if (::pread(open_.Fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text = "\r\n";
    }
    text += CsvLine(record) + "\r\n";
    const bool ok = WriteAll(open_.Fd, text) && ::fdatasync(open_.Fd) == 0;
    if (!ok) {
        *reason = std::strerror(errno);
        // The next record starts again from the name.
        CloseDay();
    }
    return ok;
}

uint32_t ProductionLog::CountedOn(const QDate& day, const std::string& jobFile) const {
    QByteArray bytes;
    std::string reason;
    if (!ReadRegularFile(FileFor(day), kMaxLogBytes, &bytes, &reason)) return 0;
    uint32_t count = 0;
    std::vector<std::string> fields;
    for (const QByteArray& raw : bytes.split('\n')) {
        std::string line = raw.toStdString();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!SplitCsvLine(line, &fields) || fields.size() != kColumnCount) continue;
        if (fields[kJobColumn] == jobFile && fields[kCountedColumn] == "1") ++count;
    }
    return count;
}

}  // namespace kelvor::production

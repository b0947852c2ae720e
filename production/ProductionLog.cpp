#include "production/ProductionLog.h"

#include <cerrno>
#include <cstring>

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
        // A local time is written with its offset too, so that records read alike anywhere.
        r.Time.toOffsetFromUtc(r.Time.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString(),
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

bool ProductionLog::Append(const ProductionRecord& record, std::string* reason) const {
    if (!QDir().mkpath(folder_)) {
        *reason = std::strerror(errno);
        return false;
    }
    const QByteArray name = QFile::encodeName(FileFor(record.Time.date()));
    // Never through a planted link, and never onto a FIFO or device.
    const int fd = ::open(name.constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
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
    // A whole line in one write: a crash leaves at most a torn last line, which readers skip.
    std::string text;
    if (st.st_size == 0) {
        text = CsvHeader() + "\r\n";
    } else {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text = "\r\n";
    }
    text += CsvLine(record) + "\r\n";
    const bool ok = WriteAll(fd, text) && ::fdatasync(fd) == 0;
    if (!ok) *reason = std::strerror(errno);
    ::close(fd);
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

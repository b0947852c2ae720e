#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kelvor::production {

// One finished channel operation.
struct ProductionRecord {
    QDateTime Time;  // when it finished; written as ISO 8601 with the zone offset
    std::string Edition;
    int Channel = 1;
    std::string Port;
    std::string Identity;  // the programmer's identity text
    std::string Chip;
    std::string Command;  // "auto", "program", ...
    std::string ObjectFile;
    uint16_t Crc = 0;
    uint16_t Acc = 0;
    bool SerialWritten = false;
    uint32_t Serial = 0;
    int ResultCode = 0;
    std::string ResultLine;
    int64_t DurationMs = 0;
    std::string JobFile;
    bool Counted = false;  // the part counted as programmed
    std::string Station;   // the computer the part was made at
    std::string Operator;  // the login name of the one who ran it
    std::string SeriesId;  // the series its serial number belongs to (empty without a job)
};

// The CSV header line (without line end) and one record as a CSV line (RFC 4180 quoting;
// a text cell a spreadsheet would take for a formula starts with a ').
[[nodiscard]] std::string CsvHeader();
[[nodiscard]] std::string CsvLine(const ProductionRecord& record);
// A text cell as the log writes it: one that starts with =, +, -, @, tab or CR gets a
// leading ', so that a spreadsheet shows it as text instead of running it.
[[nodiscard]] std::string SpreadsheetSafe(const std::string& cell);
// Splits one CSV line into its fields; false when the quoting is broken.
[[nodiscard]] bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields);
// Reads CSV records one after the other, whatever their quoted cells hold (line ends too).
class CsvRecordReader {
  public:
    // Feeds the next bytes; calls onRecord(fields, endOffset) for every complete record,
    // endOffset counting from the first byte ever fed. A record that does not parse is
    // passed with no fields.
    template <typename OnRecord>
    void Feed(const char* bytes, size_t count, OnRecord&& onRecord);
    [[nodiscard]] uint64_t Consumed() const { return consumed_; }

  private:
    std::string pending_;
    bool quoted_ = false;
    uint64_t consumed_ = 0;
    std::vector<std::string> fields_;
};

// Default folder: the program's local data folder, "logs" below it.
[[nodiscard]] QString DefaultLogFolder();

// The time as the log writes it: ISO 8601 with milliseconds and the zone offset ("Z" for UTC).
[[nodiscard]] std::string LogTime(const QDateTime& time);
// Now, in local time with its offset from UTC.
[[nodiscard]] QDateTime LocalNow();

// One CSV file per day in a folder; each record is appended and flushed to disk. The day's
// file stays open between records while its name still leads to it.
class ProductionLog {
  public:
    explicit ProductionLog(QString folder) : folder_(std::move(folder)) {}
    ~ProductionLog();
    ProductionLog(ProductionLog&& other) noexcept;
    ProductionLog& operator=(ProductionLog&& other) noexcept;

    [[nodiscard]] const QString& Folder() const { return folder_; }
    [[nodiscard]] QString FileFor(const QDate& day) const;

    // Appends a record to the file of its day (creating the folder and the header first).
    // On failure reason says why; nothing is half-written that a reader would take.
    [[nodiscard]] bool Append(const ProductionRecord& record, std::string* reason) const;

    // Whether a record of day can be written now (the folder and file can be written, the
    // file is a regular file, the disk has room); reason says why not.
    [[nodiscard]] bool Ready(const QDate& day, std::string* reason) const;

    // Parts counted as programmed on day with the given job file (empty: runs without a job).
    // Kept in a small file of counts beside the day's file, brought up to date from the
    // records after it, so the time taken does not grow with the day's records.
    [[nodiscard]] uint32_t CountedOn(const QDate& day, const std::string& jobFile) const;
    [[nodiscard]] QString CountsFileFor(const QDate& day) const;

  private:
    struct DayFile {
        int Fd = -1;
        QDate Day;
        QByteArray Name;
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    [[nodiscard]] bool StillNamed() const;
    [[nodiscard]] bool OpenDay(const QDate& day, std::string* reason) const;
    void CloseDay() const;
    void AddToCounts(const QDate& day, uint64_t before, uint64_t after,
                     const ProductionRecord& record) const;

    QString folder_;
    mutable DayFile open_;
};

template <typename OnRecord>
void CsvRecordReader::Feed(const char* bytes, size_t count, OnRecord&& onRecord) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        ++consumed_;
        if (c == '"') quoted_ = !quoted_;
        if (c != '\n' || quoted_) {
            pending_ += c;
            continue;
        }
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        if (!SplitCsvLine(pending_, &fields_)) fields_.clear();
        onRecord(fields_, consumed_);
        pending_.clear();
    }
}

}  // namespace kelvor::production

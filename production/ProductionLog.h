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
};

// The CSV header line (without line end) and one record as a CSV line (RFC 4180 quoting).
[[nodiscard]] std::string CsvHeader();
[[nodiscard]] std::string CsvLine(const ProductionRecord& record);
// Splits one CSV line into its fields; false when the quoting is broken.
[[nodiscard]] bool SplitCsvLine(const std::string& line, std::vector<std::string>* fields);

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

    // Parts counted as programmed on day with the given job file (empty: runs without a job).
    [[nodiscard]] uint32_t CountedOn(const QDate& day, const std::string& jobFile) const;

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

    QString folder_;
    mutable DayFile open_;
};

}  // namespace kelvor::production

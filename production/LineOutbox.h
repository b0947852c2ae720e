#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QString>

#include "linedb/LineDatabase.h"

namespace kelvor::production {

// The records of the station's production log (the journal, written first) that the line
// database has not yet confirmed. They are sent in the log's order from a position kept in
// a file beside the log; each goes with an id made from the station and its line, so a
// record sent twice (a crash between the insert and the position) is stored once.
class LineOutbox {
  public:
    explicit LineOutbox(QString logFolder);

    // Sends what waits; stops at the first failure (the position stays before it).
    // *sent: records sent now. storeLater: the position is kept for StoreNow (the caller
    // answers first; a position lost meanwhile only sends the records again).
    [[nodiscard]] bool Send(linedb::LineDatabase& db, const QString& station, uint64_t* sent,
                            std::string* reason, bool storeLater = false);
    // The position a Send left for later, written now (nothing when there is none).
    [[nodiscard]] bool StoreNow(std::string* reason);
    // Records in the log after the position.
    [[nodiscard]] uint64_t Waiting() const;

    // A log line as the database keeps it; false when the line is not a record.
    [[nodiscard]] static bool RowOf(const std::vector<std::string>& header, const std::string& line,
                                    const QString& station, linedb::RecordRow* row);
    [[nodiscard]] static QString RecordId(const QString& station, const std::string& line);
    // The file beside the log that keeps the position.
    [[nodiscard]] QString PositionFile() const;

  private:
    struct Position {
        QString File;  // the day file's name ("" : from the first one)
        int64_t Offset = 0;
        std::string Header;  // the header the records there follow (a writer of another
                             // version may have started a new one in the file)
    };
    // Walks the lines after the position; each complete line goes to visit (header, line,
    // the position after it). Stops when visit returns false.
    template <typename Visit>
    bool Walk(const Position& from, Visit&& visit, std::string* reason) const;
    [[nodiscard]] Position Load() const;
    [[nodiscard]] bool Store(const Position& at, std::string* reason) const;

    QString folder_;
    std::optional<Position> unstored_;  // reached, not yet written
};

}  // namespace kelvor::production

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QString>

#include "linedb/LineDatabase.h"
#include "linedb/StationSettings.h"
#include "production/LineOutbox.h"

namespace kelvor::production {

// A station of a line with a line database, on the thread that uses it: its serial numbers come
// from the database (or from a block it reserved ahead while the server was there), its records go
// there after the log. One for the window and the command line alike.
class LineStationCore {
  public:
    LineStationCore(linedb::StationSettings settings, QString logFolder);
    ~LineStationCore();
    LineStationCore(const LineStationCore&) = delete;
    LineStationCore& operator=(const LineStationCore&) = delete;

    [[nodiscard]] bool Enabled() const { return !settings_.Uri.isEmpty(); }
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] const linedb::StationSettings& Settings() const { return settings_; }
    [[nodiscard]] QString Where() const { return db_.Where(); }

    // The driver's libraries, loaded before any server is asked.
    void LoadDriver() { db_.LoadDriver(); }
    // Connects, notes the station and sends what waits. False (*reason) when the server
    // cannot be reached; the station then works from its block and its log.
    [[nodiscard]] bool Connect(std::string* reason);
    // As Connect, without sending: Send does that.
    [[nodiscard]] bool Open(std::string* reason);
    [[nodiscard]] bool Connected() const { return db_.IsOpen(); }
    // Sends what waits in the log; false (*reason, Problem()) at the first refusal.
    [[nodiscard]] bool Send(std::string* reason);
    // Keeps the position the last sending reached (sending answers before it is kept).
    void StoreNow();

    // count numbers of the series for the parts about to start, before any reaches a chip:
    // the block reserved ahead first, else from the database (topping the block up). A
    // series new to the database starts at start. False (*reason): no number.
    [[nodiscard]] bool Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                               const QString& job, uint32_t* first, std::string* reason);
    // Numbers left in the block of the series.
    [[nodiscard]] uint64_t ReservedAhead(const QString& series) const;

    // A Download to programmers that count by themselves: count numbers of the series from
    // the database, kept beside the log as the programmers' block (a new Download replaces
    // the last one's, whose numbers left are skipped).
    [[nodiscard]] bool ReserveForProgrammers(const QString& series, uint32_t count, uint16_t gain,
                                             uint32_t start, const QString& job, uint32_t* first,
                                             std::string* reason);
    // An Auto run of count parts on such programmers: the numbers they write next, from the
    // block the Download gave them (no server needed). False (*reason) when there is no
    // block for the series or it has not count numbers left.
    [[nodiscard]] bool TakeProgrammerParts(const QString& series, uint16_t gain, uint32_t count,
                                           uint32_t* first, std::string* reason);

    // A record was appended to the log: sends it and whatever waits before it. A lost
    // server is tried again at most every few seconds.
    void RecordWritten();
    // Sends what waits, connecting first if need be; false (*reason) when some still wait.
    [[nodiscard]] bool Flush(std::string* reason);
    [[nodiscard]] uint64_t Waiting() const { return outbox_.Waiting(); }
    // Whether the last sending reached the end of the log (nothing of it refused).
    [[nodiscard]] bool SentAll() const { return sentAll_; }
    // The last failure's line, empty when the last call went through.
    [[nodiscard]] const std::string& Problem() const { return problem_; }

  private:
    struct Block {
        QString Series;
        uint16_t Gain = 0;
        uint32_t Next = 0;
        uint32_t Left = 0;
    };
    [[nodiscard]] QString BlockFile() const;
    [[nodiscard]] QString ProgrammerBlockFile() const;
    [[nodiscard]] bool LoadBlocks(const QString& file, std::vector<Block>* blocks,
                                  std::string* reason) const;
    [[nodiscard]] bool SaveBlocks(const QString& file, const std::vector<Block>& blocks,
                                  std::string* reason) const;
    [[nodiscard]] bool EnsureConnected(std::string* reason);
    void NoteStationIfDue();
    // count numbers from the database, connecting (once more, after a restart) if need be.
    [[nodiscard]] bool FromDatabase(const QString& series, uint32_t count, uint16_t gain,
                                    uint32_t start, const QString& job, uint32_t* first,
                                    std::string* reason);

    linedb::StationSettings settings_;
    QString name_;
    QString folder_;
    linedb::LineDatabase db_;
    LineOutbox outbox_;
    QElapsedTimer lastTry_;
    std::string problem_;
    bool sentAll_ = false;
    std::string connectProblem_;  // why the last connect failed
};

}  // namespace kelvor::production

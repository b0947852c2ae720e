#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QString>

#include "job/JobRecord.h"
#include "link/ChannelSession.h"
#include "operations/OperationObserver.h"
#include "production/ProductionLog.h"
#include "production/SerialSource.h"

namespace kelvor::ops {
struct AppContext;
}

namespace kelvor::production {

class LineStation;

// Keeps the production records of a program run: one log record per finished channel
// operation, and, while a job is open, its series of serial numbers, taken from the job
// (or another SerialSource) before a number can reach a chip.
class ProductionRecorder : public ops::OperationObserver {
  public:
    ProductionRecorder(ops::AppContext& ctx, QString logFolder);
    ~ProductionRecorder() override;

    // Told the next serial number after each change, so the window can show it.
    std::function<void(uint32_t)> NextSerialChanged;
    // Told of every record as it is appended; kept is false when it could not be.
    std::function<void(const ProductionRecord&, bool kept)> Recorded;
    // Told when a record or the job file cannot be written, or a part may not start (a line
    // for the operator).
    std::function<void(const std::string&)> Problem;
    // Told lines for the information log (the series in use).
    std::function<void(const std::string&)> Note;
    // The line database, when the station has one: numbers of the job's series are
    // reserved there instead of in the job file, and every record goes there after the log.
    LineStation* Line = nullptr;

    // The job now in use (empty path: none) and its serialization state. floor: a start the
    // operator gave for this run; the series goes on from it when it lies beyond the job's
    // next number.
    void UseJob(const QString& jobPath, const job::JobRecord& job, uint32_t floor = 0);
    // Another keeper of the job's series (after UseJob), e.g. a database.
    void UseSerialSource(std::unique_ptr<SerialSource> source);
    [[nodiscard]] const QString& JobPath() const { return jobPath_; }
    [[nodiscard]] const job::SerialState& Serial() const { return job_.Serial; }
    // The job record the window keeps current when the job is saved again.
    void UpdateJob(const job::JobRecord& job) { job_ = job; }

    void SetLogFolder(const QString& folder) { log_ = ProductionLog(folder); }
    // No records at all (bench use): parts are programmed without a trace.
    void DisableLog() { logEnabled_ = false; }
    [[nodiscard]] bool LogEnabled() const { return logEnabled_; }
    [[nodiscard]] const ProductionLog& Log() const { return log_; }
    // Whether a record can be written now; reason (the operator's line) says why not.
    [[nodiscard]] bool CheckLog(std::string* reason) const;
    // Parts counted today with the job in use, from the log.
    [[nodiscard]] uint32_t CountedToday() const;

    // The station named in every record: the host name unless set.
    void SetStation(std::string station) { station_ = std::move(station); }
    [[nodiscard]] const std::string& Station() const { return station_; }

    // OperationObserver
    bool ReadyForParts() override;
    void OperationStarted(const link::ChannelSession& ch) override;
    void ChannelLine(const link::ChannelSession& ch, std::string_view line) override;
    bool OperationEnded(const link::ChannelSession& ch, int code, bool counts) override;
    bool ReserveOnlineSerials(uint16_t gain, uint32_t count, uint32_t* first) override;
    bool ReserveDownloadSerials(uint8_t programmers, uint16_t gain, uint32_t* first) override;
    bool ReserveProgrammerSerials(uint32_t count) override;

  private:
    struct Running {
        bool Active = false;
        QElapsedTimer Clock;
        ProductionRecord Record;
    };

    bool Reserve(uint32_t count, uint16_t gain, Reservation* out);
    [[nodiscard]] bool FromLine() const;
    // A programmer's own count is kept by station and port.
    [[nodiscard]] std::string CountingKey(const link::ChannelSession& ch) const;
    void SerialMoved(const Reservation& r);
    [[nodiscard]] bool ProgrammerSideSerial() const;
    void Report(const std::string& line);

    ops::AppContext& ctx_;
    ProductionLog log_;
    bool logEnabled_ = true;
    std::string station_;
    std::string operator_;
    QString jobPath_;
    job::JobRecord job_;
    std::unique_ptr<SerialSource> source_;
    std::string seriesShown_;
    std::array<Running, link::kChannelCount> running_{};
    // What each programmer counts next, as far as the computer knows (programmer-side S/N).
    struct Counting {
        uint32_t Next = 0;
        uint16_t Gain = 0;
    };
    std::array<Counting, link::kChannelCount> counting_{};
    // The first number of the Auto run now starting that the computer does not count itself.
    uint32_t reservedSerial_ = 0;
};

// The serial series of a job in the line database.
[[nodiscard]] QString SeriesOf(const QString& jobPath);

// The command's name in the log.
[[nodiscard]] const char* CommandName(uint8_t operation, bool autoMode);

}  // namespace kelvor::production

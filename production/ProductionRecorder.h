#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QString>

#include "job/JobRecord.h"
#include "link/ChannelSession.h"
#include "operations/OperationObserver.h"
#include "production/ProductionLog.h"

namespace kelvor::ops {
struct AppContext;
}

namespace kelvor::production {

class LineStation;

// What the owner knows of the programmer on a channel.
struct ProgrammerInfo {
    std::string Port;
    std::string Identity;
};

// Keeps the production records of a program run: one log record per finished channel
// operation, and, while a job is open, its serialization state in the job file, written
// before the success it belongs to is shown.
class ProductionRecorder : public ops::OperationObserver {
  public:
    ProductionRecorder(ops::AppContext& ctx, QString logFolder);

    // The programmer on a channel (1..4), asked when an operation starts.
    std::function<ProgrammerInfo(link::ChannelIndex)> Programmer;
    // Told the next serial number after each change, so the window can show it.
    std::function<void(uint32_t)> NextSerialChanged;
    // Told of every record as it is appended (or failed to be).
    std::function<void(const ProductionRecord&)> Recorded;
    // Told when a record or the job file cannot be written (a line for the operator).
    std::function<void(const std::string&)> Problem;
    // The line database, when the station has one: numbers of the job's series are
    // reserved there and every record goes there after the log.
    LineStation* Line = nullptr;

    // The job now in use (empty path: none) and its serialization state.
    void UseJob(const QString& jobPath, const job::JobRecord& job);
    [[nodiscard]] const QString& JobPath() const { return jobPath_; }
    [[nodiscard]] const job::SerialState& Serial() const { return job_.Serial; }
    // The job record written on each serial change; the window keeps it current when the
    // job is saved again.
    void UpdateJob(const job::JobRecord& job) { job_ = job; }

    void SetLogFolder(const QString& folder) { log_ = ProductionLog(folder); }
    [[nodiscard]] const ProductionLog& Log() const { return log_; }
    // Parts counted today with the job in use, from the log.
    [[nodiscard]] uint32_t CountedToday() const;

    // OperationObserver
    void OperationStarted(const link::ChannelSession& ch) override;
    void ChannelLine(const link::ChannelSession& ch, std::string_view line) override;
    void PartCounted(const link::ChannelSession& ch) override;
    void OperationEnded(const link::ChannelSession& ch, uint8_t code) override;
    bool ReserveOnlineSerials(uint32_t value, uint16_t gain, uint32_t count) override;
    bool ReserveProgrammerSerials(uint32_t count) override;

  private:
    struct Running {
        bool Active = false;
        QElapsedTimer Clock;
        ProductionRecord Record;
    };

    bool SaveSerial();
    [[nodiscard]] bool ProgrammerSideSerial() const;
    void Report(const std::string& line);

    ops::AppContext& ctx_;
    ProductionLog log_;
    QString jobPath_;
    job::JobRecord job_;
    std::array<Running, link::kChannelCount> running_{};
    // What each programmer counts next, as far as the computer knows (programmer-side S/N).
    struct Counting {
        uint32_t Next = 0;
        uint16_t Gain = 0;
    };
    std::array<Counting, link::kChannelCount> counting_{};
    // The first number of the Auto run now starting that the computer does not count itself.
    uint32_t reservedSerial_ = 0;
    bool onlineSerialPending_ = false;
    uint32_t onlineSerial_ = 0;
};

// The serial series of a job in the line database.
[[nodiscard]] QString SeriesOf(const QString& jobPath);

// The command's name in the log.
[[nodiscard]] const char* CommandName(uint8_t operation, bool autoMode);

}  // namespace kelvor::production

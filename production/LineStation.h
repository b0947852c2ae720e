#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QString>

class QObject;

#include "linedb/StationSettings.h"

namespace kelvor::production {

class LineStationCore;
class StepThread;

// The station's line database on a thread of its own: the driver's loading, the connect and
// every record sent go on while the programmers work; only a reservation (a number must be
// had before a part starts) and the last flush are waited for. Each wait is bounded by the
// database's time-outs.
class LineStation {
  public:
    // On thread when one is given (it must outlive the station), else on a thread of its own.
    LineStation(linedb::StationSettings settings, QString logFolder, StepThread* thread = nullptr);
    ~LineStation();
    LineStation(const LineStation&) = delete;
    LineStation& operator=(const LineStation&) = delete;

    [[nodiscard]] bool Enabled() const { return !settings_.Uri.isEmpty(); }
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] const QString& Where() const { return where_; }
    [[nodiscard]] const linedb::StationSettings& Settings() const { return settings_; }

    // The driver starts loading as the station is made; nothing reaches a server before
    // ConnectSoon or Connect.
    // Connects in the background (the first reservation or flush waits for it).
    void ConnectSoon();
    // Connects now; false (*reason) when the server cannot be reached.
    [[nodiscard]] bool Connect(std::string* reason);
    [[nodiscard]] bool Connected() const { return connected_; }

    // As LineStationCore::Reserve, waited for.
    [[nodiscard]] bool Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                               const QString& job, uint32_t* first, std::string* reason);
    // As LineStationCore's, waited for.
    [[nodiscard]] bool ReserveForProgrammers(const QString& series, uint32_t count, uint16_t gain,
                                             uint32_t start, const QString& job, uint32_t* first,
                                             std::string* reason);
    [[nodiscard]] bool TakeProgrammerParts(const QString& series, uint16_t gain, uint32_t count,
                                           uint32_t* first, std::string* reason);
    // A record was appended to the log: sent in the background.
    void RecordWritten();
    // Sends what waits in the background, connecting again first when the server was lost.
    void FlushSoon();
    // Sends what waits, waited for; false (*reason) when some still wait.
    [[nodiscard]] bool Flush(std::string* reason);
    [[nodiscard]] uint64_t Waiting() const;
    [[nodiscard]] std::string Problem() const;

    // Told on the thread that made the station after every step in the background, so that
    // what shows the state can show it anew.
    std::function<void()> Changed;

  private:
    void Note();
    // On the thread: sends what waits unless every record written up to now went already.
    [[nodiscard]] bool SendUnlessSent(bool connectFirst, std::string* reason);

    linedb::StationSettings settings_;
    QString name_;
    QString where_;
    QString folder_;
    QObject* home_ = nullptr;  // lives on the thread that made the station
    std::unique_ptr<StepThread> own_;
    StepThread* thread_;
    std::unique_ptr<LineStationCore> core_;  // used on thread_ only
    std::atomic<bool> connected_{false};
    // Records this station was told of, and how many of them the thread knows are sent:
    // a step finds the log's end reached already without reading the log again.
    std::atomic<uint64_t> written_{0};
    uint64_t sentThrough_ = 0;  // thread_ only
    mutable std::mutex problemLock_;
    std::string problem_;
};

}  // namespace kelvor::production

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <condition_variable>
#include <deque>
#include <thread>

#include <QString>

class QObject;

#include "linedb/StationSettings.h"

namespace kelvor::production {

class LineStationCore;

// The station's line database on a thread of its own: the driver's loading, the connect and
// every record sent go on while the programmers work; only a reservation (a number must be
// had before a part starts) and the last flush are waited for. Each wait is bounded by the
// database's time-outs.
class LineStation {
  public:
    LineStation(linedb::StationSettings settings, QString logFolder);
    ~LineStation();
    LineStation(const LineStation&) = delete;
    LineStation& operator=(const LineStation&) = delete;

    [[nodiscard]] bool Enabled() const { return !settings_.Uri.isEmpty(); }
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] const QString& Where() const { return where_; }

    // Connects in the background (the first reservation or flush waits for it).
    void ConnectSoon();
    // Connects now; false (*reason) when the server cannot be reached.
    [[nodiscard]] bool Connect(std::string* reason);
    [[nodiscard]] bool Connected() const { return connected_; }

    // As LineStationCore::Reserve, waited for.
    [[nodiscard]] bool Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                               const QString& job, uint32_t* first, std::string* reason);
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
    using Step = std::function<void()>;
    // Runs step on the thread and returns when it is done.
    void Wait(Step step);
    // Queues step for the thread.
    void Post(Step step);
    void Run();
    void Note();

    linedb::StationSettings settings_;
    QString name_;
    QString where_;
    QString folder_;
    QObject* home_ = nullptr;  // lives on the thread that made the station
    // The steps for the thread, in order. A std::thread is joined to its very end (the
    // driver's libraries free their per-thread state as it ends).
    std::mutex queueLock_;
    std::condition_variable queued_;
    std::deque<Step> steps_;
    bool stopping_ = false;
    std::thread thread_;
    std::unique_ptr<LineStationCore> core_;  // used on thread_ only
    std::atomic<bool> connected_{false};
    mutable std::mutex problemLock_;
    std::string problem_;
};

}  // namespace kelvor::production

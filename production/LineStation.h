#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QString>

class QObject;
class QJsonObject;

#include "linedb/StationSettings.h"

namespace kelvor::production {

class LineStationCore;
class StationLink;
class StepThread;
struct HelperProgram;

// The station's line database on a thread of its own: the driver's loading, the connect and
// every record sent go on while the programmers work; only a reservation (a number must be
// had before a part starts) and the last flush are waited for. Each wait is bounded by the
// database's time-outs. A short-lived program reaches it through the station's helper
// instead (StationLink), and on its own again when the helper goes away.
class LineStation {
  public:
    // Connected from this process.
    [[nodiscard]] static std::unique_ptr<LineStation> Local(linedb::StationSettings settings,
                                                            QString logFolder);
    // Through the station's helper, started by program when none serves it; null (*why)
    // when there can be none here.
    [[nodiscard]] static std::unique_ptr<LineStation> ThroughHelper(
        linedb::StationSettings settings, QString logFolder, const HelperProgram& program,
        std::string* why);
    ~LineStation();
    LineStation(const LineStation&) = delete;
    LineStation& operator=(const LineStation&) = delete;

    [[nodiscard]] bool Enabled() const { return !settings_.Uri.isEmpty(); }
    [[nodiscard]] const QString& Name() const { return name_; }
    [[nodiscard]] const QString& Where() const { return where_; }
    [[nodiscard]] const linedb::StationSettings& Settings() const { return settings_; }

    // The helper's process, 0 when this station works on its own.
    [[nodiscard]] qint64 HelperPid() const;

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
    // Sends what waits, waited for; false (*reason) when some still wait. *waiting: the
    // records that wait after it.
    [[nodiscard]] bool Flush(std::string* reason, uint64_t* waiting = nullptr);
    [[nodiscard]] uint64_t Waiting() const;
    [[nodiscard]] std::string Problem() const;

    // Told on the thread that made the station after every step in the background, so that
    // what shows the state can show it anew.
    std::function<void()> Changed;

  private:
    LineStation(linedb::StationSettings settings, QString logFolder);
    void StartLocal();
    // The helper went away: this station works on its own from now on.
    void LinkBroke();
    // True when the helper answered; false when there is none (any more).
    [[nodiscard]] bool AskHelper(const QJsonObject& request, int timeoutMs, QJsonObject* answer);
    [[nodiscard]] bool TellHelper(const QJsonObject& request);
    [[nodiscard]] static bool Answered(const QJsonObject& answer, uint32_t* first,
                                       std::string* reason);
    void Note();
    // On the thread, after a step that sent: the position is kept in a step of its own.
    void PostStore();
    // On the thread: sends what waits unless every record written up to now went already.
    [[nodiscard]] bool SendUnlessSent(bool connectFirst, std::string* reason);

    linedb::StationSettings settings_;
    QString name_;
    QString where_;
    QString folder_;
    QObject* home_ = nullptr;            // lives on the thread that made the station
    std::unique_ptr<StationLink> link_;  // through the helper while it answers
    std::unique_ptr<StepThread> own_;
    StepThread* thread_ = nullptr;           // working on its own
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

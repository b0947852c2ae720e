/*
 * Gives callers one station that sends log records and hands out serial numbers, either through a
 * helper process over link_ or on its own thread with core_. Each public call tries the helper
 * first, and falls through to a step on thread_ when there is no link or it has just broken. core_
 * and sentThrough_ belong to that thread alone. After a step, Note copies the state out for the
 * caller's side, and a step that sent then posts another to keep the log position.
 */
#include "production/LineStation.h"

#include <algorithm>

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>

#include "linedb/ConnectionUri.h"
#include "linedb/LineDatabase.h"
#include "production/LineOutbox.h"
#include "production/LineStationCore.h"
#include "production/StationLink.h"
#include "production/StepThread.h"

namespace kelvor::production {

namespace {

// A helper's answers come within the database's own bounds: a connect, a query, and for a
// reservation the wait for the block beside the log, and a second for the way there.
constexpr int kConnectMs = (2 * linedb::kTimeoutSeconds + 2) * 1000;
// With kTimeoutSeconds at 5, for example, this gives 22000 ms against 12000 for kConnectMs.
constexpr int kReserveMs = (4 * linedb::kTimeoutSeconds + 2) * 1000;

QJsonObject Request(const char* op) {
    return QJsonObject{{QStringLiteral("op"), QLatin1String(op)}};
}

QJsonObject ReserveRequest(const char* op, const QString& series, uint32_t count, uint16_t gain,
                           uint32_t start, const QString& job) {
    QJsonObject ask = Request(op);
    ask.insert(QStringLiteral("series"), series);
    // Widened because JSON values take no uint32_t: as an int, a count or start above 2147483647
    // would turn negative.
    ask.insert(QStringLiteral("count"), static_cast<qint64>(count));
    ask.insert(QStringLiteral("gain"), gain);
    ask.insert(QStringLiteral("start"), static_cast<qint64>(start));
    ask.insert(QStringLiteral("job"), job);
    return ask;
}

}  // namespace

LineStation::LineStation(linedb::StationSettings settings, QString logFolder)
    : settings_(std::move(settings)),
      name_(linedb::StationName(settings_)),
      folder_(std::move(logFolder)) {
    linedb::ConnectionParams params;
    std::string reason;
    // A URI that does not parse is shown as it was entered, and the parser's reason is dropped;
    // the failure itself comes up when connecting.
    where_ = linedb::ParseConnectionUri(settings_.Uri, &params, &reason)
                 ? linedb::DescribeConnection(params)
                 : settings_.Uri;
    // Made here so that it belongs to the constructing thread; Note's queued calls run on the
    // thread home_ lives on.
    home_ = new QObject;
}

std::unique_ptr<LineStation> LineStation::Local(linedb::StationSettings settings,
                                                QString logFolder) {
    std::unique_ptr<LineStation> station(
        new LineStation(std::move(settings), std::move(logFolder)));
    station->StartLocal();
    return station;
}

std::unique_ptr<LineStation> LineStation::ThroughHelper(linedb::StationSettings settings,
                                                        QString logFolder,
                                                        const HelperProgram& program,
                                                        std::string* why) {
    // Open must come before the station is made, since the constructor call moves settings and
    // logFolder away.
    std::unique_ptr<StationLink> link = StationLink::Open(settings, logFolder, program, why);
    if (!link) return nullptr;
    std::unique_ptr<LineStation> station(
        new LineStation(std::move(settings), std::move(logFolder)));
    // No thread and no core exist on this path; thread_ stays null until LinkBroke starts them.
    station->link_ = std::move(link);
    return station;
}

void LineStation::StartLocal() {
    own_ = std::make_unique<StepThread>();
    thread_ = own_.get();
    // This has to be the first step posted: every later one uses core_ without making it. The core
    // is made on the thread because it is used and destroyed there too.
    thread_->Post([this] {
        core_ = std::make_unique<LineStationCore>(settings_, folder_);
        // Loading the driver takes longer than a short run: it starts at once, before the
        // caller has decided to connect.
        core_->LoadDriver();
    });
}

// The order matters. With link_ gone, ConnectSoon's TellHelper returns false and the connect goes
// to the thread, which StartLocal must have made by then. The caller that found the link broken
// falls through to the same thread.
void LineStation::LinkBroke() {
    link_.reset();
    StartLocal();
    // What the helper had not confirmed waits in the log; this station sends it.
    ConnectSoon();
}

// False does not mean that the request was refused, only that the caller must do the work on
// thread_, which is set whenever link_ is null. A refusal by the helper returns true here and is
// read by Answered.
bool LineStation::AskHelper(const QJsonObject& request, int timeoutMs, QJsonObject* answer) {
    if (!link_) return false;
    std::string why;
    if (!link_->Ask(request, timeoutMs, answer, &why)) {
        LinkBroke();
        return false;
    }
    // Each answer carries the helper's state, which takes the place of Note on this path. A
    // missing field reads as not connected or as no problem.
    connected_ = answer->value(QStringLiteral("connected")).toBool();
    const std::lock_guard<std::mutex> hold(problemLock_);
    problem_ = answer->value(QStringLiteral("problem")).toString().toStdString();
    return true;
}

// Nothing comes back from a Tell, so connected_ and problem_ keep the values of the last answer.
bool LineStation::TellHelper(const QJsonObject& request) {
    if (!link_) return false;
    if (link_->Tell(request)) return true;
    LinkBroke();
    return false;
}

bool LineStation::Answered(const QJsonObject& answer, uint32_t* first, std::string* reason) {
    // Written even when the answer is a refusal, and 0 when the field is missing, so *first counts
    // only when this returns true.
    if (first != nullptr) {
        *first = static_cast<uint32_t>(answer.value(QStringLiteral("first")).toInteger());
    }
    const bool ok = answer.value(QStringLiteral("ok")).toBool();
    if (!ok) *reason = answer.value(QStringLiteral("reason")).toString().toStdString();
    return ok;
}

qint64 LineStation::HelperPid() const {
    return link_ ? link_->HelperPid() : 0;
}

LineStation::~LineStation() {
    // Steps posted from steps may still follow the core's reset, which is why PostStore checks
    // core_. The core's destructor writes a position not yet kept.
    link_.reset();
    // The connection is closed on the thread that opened it.
    if (thread_ != nullptr) thread_->Wait([this] { core_.reset(); });
    // Before home_, because steps on this thread post to it.
    own_.reset();
    // Its posted calls go with it.
    delete home_;
}

// After every step on the thread: what the caller's side shows.
void LineStation::Note() {
    connected_ = core_->Connected();
    {
        // Held for the copy only, so that a caller in Problem never waits for a database step.
        const std::lock_guard<std::mutex> hold(problemLock_);
        problem_ = core_->Problem();
    }
    // Changed is looked at and called on home_'s thread only, once its event loop gets to it, so
    // the step does not wait for it.
    QMetaObject::invokeMethod(
        home_,
        [this] {
            if (Changed) Changed();
        },
        Qt::QueuedConnection);
}

bool LineStation::SendUnlessSent(bool connectFirst, std::string* reason) {
    // With connectFirst the result tells whether the server was reached, not whether the records
    // went; without it, a failed send returns false.
    if (connectFirst && !core_->Open(reason)) return false;
    // Taken before the log is read: a record told of later is sent by a step of its own.
    const uint64_t told = written_.load();
    if (connectFirst) {
        // Connected: what failed to go waits for the next step, as after any record.
        std::string sendReason;
        (void)core_->Send(&sendReason);
    } else {
        // All three are needed: the count covers only records told to this object, while SentAll
        // is cleared by each Open, so the log is read at least once per connection.
        if (core_->Connected() && core_->SentAll() && told <= sentThrough_) return true;
        if (!core_->Flush(reason)) return false;
    }
    // If told was 5 and a sixth record comes during the send, this stays at 5, and the sixth
    // record's own step (told 6) looks at the log again.
    if (core_->SentAll()) sentThrough_ = std::max(sentThrough_, told);
    return true;
}

void LineStation::ConnectSoon() {
    if (TellHelper(Request("connect-soon"))) return;
    thread_->Post([this] {
        std::string reason;
        (void)SendUnlessSent(true, &reason);
        Note();
        PostStore();
    });
}

bool LineStation::Connect(std::string* reason) {
    QJsonObject answer;
    if (AskHelper(Request("connect"), kConnectMs, &answer)) {
        return Answered(answer, nullptr, reason);
    }
    bool ok = false;
    thread_->Wait([&] {
        // An open connection is kept as it is; Open would start a new one.
        ok = core_->Connected() || SendUnlessSent(true, reason);
        Note();
        PostStore();
    });
    return ok;
}

bool LineStation::Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                          const QString& job, uint32_t* first, std::string* reason) {
    QJsonObject answer;
    if (AskHelper(ReserveRequest("reserve", series, count, gain, start, job), kReserveMs,
                  &answer)) {
        return Answered(answer, first, reason);
    }
    bool ok = false;
    // The step may capture locals and the caller's pointers by reference because Wait returns only
    // after it has run.
    thread_->Wait([&] {
        // Example with no fitting block beside the log, count 3, gain 2 and ReserveAhead 10: 13
        // numbers are asked of the database. If they start at 100, *first is 100 and the block
        // goes on at 106 with 10 left.
        ok = core_->Reserve(series, count, gain, start, job, first, reason);
        Note();
    });
    return ok;
}

bool LineStation::ReserveForProgrammers(const QString& series, uint32_t count, uint16_t gain,
                                        uint32_t start, const QString& job, uint32_t* first,
                                        std::string* reason) {
    QJsonObject answer;
    if (AskHelper(ReserveRequest("reserve-programmers", series, count, gain, start, job),
                  kReserveMs, &answer)) {
        return Answered(answer, first, reason);
    }
    bool ok = false;
    thread_->Wait([&] {
        // Nothing is added for ReserveAhead here. The whole count is kept as the programmers'
        // block, replacing the earlier one of this series, for TakeProgrammerParts to draw on.
        ok = core_->ReserveForProgrammers(series, count, gain, start, job, first, reason);
        Note();
    });
    return ok;
}

bool LineStation::TakeProgrammerParts(const QString& series, uint16_t gain, uint32_t count,
                                      uint32_t* first, std::string* reason) {
    QJsonObject ask = Request("take-programmer-parts");
    ask.insert(QStringLiteral("series"), series);
    ask.insert(QStringLiteral("gain"), gain);
    ask.insert(QStringLiteral("count"), static_cast<qint64>(count));
    QJsonObject answer;
    if (AskHelper(ask, kReserveMs, &answer)) return Answered(answer, first, reason);
    bool ok = false;
    thread_->Wait([&] {
        // Draws on the kept block without asking the database. From a block at 500 with 4 left and
        // gain 1, taking 3 gives 500 and leaves 1 at 503; taking 3 more is refused.
        ok = core_->TakeProgrammerParts(series, gain, count, first, reason);
        Note();
    });
    return ok;
}

void LineStation::RecordWritten() {
    if (TellHelper(Request("record-written"))) return;
    // Counted on the caller's side, before the step is posted, so a step already running can see
    // it.
    const uint64_t told = ++written_;
    thread_->Post([this, told] {
        // Three records written quickly may all go with the first step, which then sets
        // sentThrough_ to 3; the steps told 2 and 3 skip the log.
        if (told > sentThrough_ || !core_->SentAll()) {
            const uint64_t through = written_.load();
            core_->RecordWritten();
            // The core's RecordWritten returns nothing and may leave without trying when the
            // server was lost a moment ago, so success is read from the state.
            if (core_->Connected() && core_->SentAll())
                sentThrough_ = std::max(sentThrough_, through);
        }
        Note();
        PostStore();
    });
}

void LineStation::FlushSoon() {
    if (TellHelper(Request("flush-soon"))) return;
    thread_->Post([this] {
        // The reason is dropped; a failure reaches the caller's side through Problem and Changed.
        std::string reason;
        (void)SendUnlessSent(false, &reason);
        Note();
        PostStore();
    });
}

bool LineStation::Flush(std::string* reason, uint64_t* waiting) {
    QJsonObject answer;
    if (AskHelper(Request("flush"), kConnectMs, &answer)) {
        if (waiting != nullptr) {
            *waiting = static_cast<uint64_t>(answer.value(QStringLiteral("waiting")).toInteger());
        }
        return Answered(answer, nullptr, reason);
    }
    bool ok = false;
    thread_->Wait([&] {
        // Without a database there is nowhere to send to, and that counts as success.
        ok = core_->Enabled() ? SendUnlessSent(false, reason) : true;
        // A log sent to its end leaves nothing waiting (its position is kept just after).
        if (waiting != nullptr) *waiting = core_->SentAll() ? 0 : core_->Waiting();
        Note();
        PostStore();
    });
    return ok;
}

void LineStation::PostStore() {
    // Posted from a step, so it may come after the station's end.
    thread_->Post([this] {
        // Null once the destructor's step has run.
        if (core_) core_->StoreNow();
    });
}

// Works with or without a helper. Until StoreNow has written the position, the count can still
// include records the database already has.
uint64_t LineStation::Waiting() const {
    // Reads the log and the kept position only: safe beside the thread's sending.
    return LineOutbox(folder_).Waiting();
}

std::string LineStation::Problem() const {
    const std::lock_guard<std::mutex> hold(problemLock_);
    return problem_;
}

}  // namespace kelvor::production

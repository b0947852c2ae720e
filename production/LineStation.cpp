#include "production/LineStation.h"

#include <algorithm>

#include <QMetaObject>
#include <QObject>

#include "linedb/ConnectionUri.h"
#include "production/LineOutbox.h"
#include "production/LineStationCore.h"
#include "production/StepThread.h"

namespace kelvor::production {

LineStation::LineStation(linedb::StationSettings settings, QString logFolder, StepThread* thread)
    : settings_(std::move(settings)),
      name_(linedb::StationName(settings_)),
      folder_(std::move(logFolder)),
      own_(thread == nullptr ? std::make_unique<StepThread>() : nullptr),
      thread_(thread == nullptr ? own_.get() : thread) {
    linedb::ConnectionParams params;
    std::string reason;
    where_ = linedb::ParseConnectionUri(settings_.Uri, &params, &reason)
                 ? linedb::DescribeConnection(params)
                 : settings_.Uri;
    home_ = new QObject;
    // Not waited for: the thread may still be loading the driver for a station to come.
    thread_->Post([this] {
        core_ = std::make_unique<LineStationCore>(settings_, folder_);
        // Loading the driver takes longer than a short run: it starts at once, before the
        // caller has decided to connect.
        core_->LoadDriver();
    });
}

LineStation::~LineStation() {
    // The connection is closed on the thread that opened it.
    thread_->Wait([this] { core_.reset(); });
    own_.reset();
    // Its posted calls go with it.
    delete home_;
}

// After every step on the thread: what the caller's side shows.
void LineStation::Note() {
    connected_ = core_->Connected();
    {
        const std::lock_guard<std::mutex> hold(problemLock_);
        problem_ = core_->Problem();
    }
    QMetaObject::invokeMethod(
        home_,
        [this] {
            if (Changed) Changed();
        },
        Qt::QueuedConnection);
}

bool LineStation::SendUnlessSent(bool connectFirst, std::string* reason) {
    if (connectFirst && !core_->Open(reason)) return false;
    // Taken before the log is read: a record told of later is sent by a step of its own.
    const uint64_t told = written_.load();
    if (connectFirst) {
        // Connected: what failed to go waits for the next step, as after any record.
        std::string sendReason;
        (void)core_->Send(&sendReason);
    } else {
        if (core_->Connected() && core_->SentAll() && told <= sentThrough_) return true;
        if (!core_->Flush(reason)) return false;
    }
    if (core_->SentAll()) sentThrough_ = std::max(sentThrough_, told);
    return true;
}

void LineStation::ConnectSoon() {
    thread_->Post([this] {
        std::string reason;
        (void)SendUnlessSent(true, &reason);
        Note();
    });
}

bool LineStation::Connect(std::string* reason) {
    bool ok = false;
    thread_->Wait([&] {
        ok = core_->Connected() || SendUnlessSent(true, reason);
        Note();
    });
    return ok;
}

bool LineStation::Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                          const QString& job, uint32_t* first, std::string* reason) {
    bool ok = false;
    thread_->Wait([&] {
        ok = core_->Reserve(series, count, gain, start, job, first, reason);
        Note();
    });
    return ok;
}

bool LineStation::ReserveForProgrammers(const QString& series, uint32_t count, uint16_t gain,
                                        uint32_t start, const QString& job, uint32_t* first,
                                        std::string* reason) {
    bool ok = false;
    thread_->Wait([&] {
        ok = core_->ReserveForProgrammers(series, count, gain, start, job, first, reason);
        Note();
    });
    return ok;
}

bool LineStation::TakeProgrammerParts(const QString& series, uint16_t gain, uint32_t count,
                                      uint32_t* first, std::string* reason) {
    bool ok = false;
    thread_->Wait([&] {
        ok = core_->TakeProgrammerParts(series, gain, count, first, reason);
        Note();
    });
    return ok;
}

void LineStation::RecordWritten() {
    const uint64_t told = ++written_;
    thread_->Post([this, told] {
        if (told > sentThrough_ || !core_->SentAll()) {
            const uint64_t through = written_.load();
            core_->RecordWritten();
            if (core_->Connected() && core_->SentAll())
                sentThrough_ = std::max(sentThrough_, through);
        }
        Note();
    });
}

void LineStation::FlushSoon() {
    thread_->Post([this] {
        std::string reason;
        (void)SendUnlessSent(false, &reason);
        Note();
    });
}

bool LineStation::Flush(std::string* reason) {
    bool ok = false;
    thread_->Wait([&] {
        ok = core_->Enabled() ? SendUnlessSent(false, reason) : true;
        Note();
    });
    return ok;
}

uint64_t LineStation::Waiting() const {
    // Reads the log and the kept position only: safe beside the thread's sending.
    return LineOutbox(folder_).Waiting();
}

std::string LineStation::Problem() const {
    const std::lock_guard<std::mutex> hold(problemLock_);
    return problem_;
}

}  // namespace kelvor::production

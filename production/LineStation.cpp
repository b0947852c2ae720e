#include "production/LineStation.h"

#include <QMetaObject>
#include <QObject>

#include "linedb/ConnectionUri.h"
#include "production/LineOutbox.h"
#include "production/LineStationCore.h"

namespace kelvor::production {

LineStation::LineStation(linedb::StationSettings settings, QString logFolder)
    : settings_(std::move(settings)),
      name_(linedb::StationName(settings_)),
      folder_(std::move(logFolder)) {
    linedb::ConnectionParams params;
    std::string reason;
    where_ = linedb::ParseConnectionUri(settings_.Uri, &params, &reason)
                 ? linedb::DescribeConnection(params)
                 : settings_.Uri;
    home_ = new QObject;
    thread_ = std::thread([this] { Run(); });
    Wait([this] { core_ = std::make_unique<LineStationCore>(settings_, folder_); });
}

LineStation::~LineStation() {
    // The connection is closed on the thread that opened it.
    Wait([this] { core_.reset(); });
    {
        const std::lock_guard<std::mutex> hold(queueLock_);
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
    // Its posted calls go with it.
    delete home_;
}

void LineStation::Run() {
    while (true) {
        Step step;
        {
            std::unique_lock<std::mutex> hold(queueLock_);
            queued_.wait(hold, [this] { return stopping_ || !steps_.empty(); });
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step();
    }
}

void LineStation::Post(Step step) {
    {
        const std::lock_guard<std::mutex> hold(queueLock_);
        steps_.push_back(std::move(step));
    }
    queued_.notify_one();
}

void LineStation::Wait(Step step) {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        step();
        const std::lock_guard<std::mutex> hold(doneLock);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock<std::mutex> hold(doneLock);
    doneSignal.wait(hold, [&] { return done; });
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

void LineStation::ConnectSoon() {
    Post([this] {
        std::string reason;
        (void)core_->Connect(&reason);
        Note();
    });
}

bool LineStation::Connect(std::string* reason) {
    bool ok = false;
    Wait([&] {
        ok = core_->Connected() || core_->Connect(reason);
        Note();
    });
    return ok;
}

bool LineStation::Reserve(const QString& series, uint32_t count, uint16_t gain, uint32_t start,
                          const QString& job, uint32_t* first, std::string* reason) {
    bool ok = false;
    Wait([&] {
        ok = core_->Reserve(series, count, gain, start, job, first, reason);
        Note();
    });
    return ok;
}

void LineStation::RecordWritten() {
    Post([this] {
        core_->RecordWritten();
        Note();
    });
}

void LineStation::FlushSoon() {
    Post([this] {
        std::string reason;
        (void)core_->Flush(&reason);
        Note();
    });
}

bool LineStation::Flush(std::string* reason) {
    bool ok = false;
    Wait([&] {
        ok = core_->Flush(reason);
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

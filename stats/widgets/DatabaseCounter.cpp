#include "stats/widgets/DatabaseCounter.h"

#include <QMetaObject>

#include "linedb/LineDatabase.h"
#include "stats/LineSummary.h"

namespace kelvor::stats::widgets {

DatabaseCounter::DatabaseCounter() : openUri_(std::make_shared<QString>()) {
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

DatabaseCounter::~DatabaseCounter() {
    // The connection is closed in the thread that made it, once a count under way has ended
    // (within the database's own time bound).
    QMetaObject::invokeMethod(
        worker_, [this] { db_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool DatabaseCounter::Count(const QString& uri, const Query& query, QObject* receiver,
                            std::function<void(const Result&)> done) {
    if (busy_) return false;
    busy_ = true;
    // The receiver owns this counter, whose end waits for the thread: what is posted to the
    // receiver is posted before it goes, and dropped with it.
    auto finish = [this, receiver, done](const Result& result) {
        QMetaObject::invokeMethod(receiver, [this, done, result] {
            busy_ = false;
            done(result);
        });
    };
    QMetaObject::invokeMethod(worker_, [this, uri, query, finish] {
        if (!db_) db_ = std::make_shared<linedb::LineDatabase>();
        Result r;
        if (uri != *openUri_ || !db_->IsOpen()) {
            *openUri_ = uri;
            r.Counted = db_->Open(uri, &r.Problem) &&
                        SummarizeLineDatabase(*db_, query, &r.Figures, &r.Problem);
        } else {
            r.Counted = SummarizeLineDatabase(*db_, query, &r.Figures, &r.Problem);
        }
        r.Where = db_->Where();
        finish(r);
    });
    return true;
}

}  // namespace kelvor::stats::widgets

#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QThread>

#include "stats/Summary.h"

namespace kelvor::linedb {
class LineDatabase;
}

namespace kelvor::stats::widgets {

// Counts from the line database in a thread of its own, so that a slow or absent server never
// holds up the window (and the programmer's window it belongs to). The connection is kept in
// that thread between counts and opened again when it was lost.
class DatabaseCounter {
  public:
    struct Result {
        bool Counted = false;
        Summary Figures;
        std::string Problem;
        QString Where;  // user@host:port/database
    };

    DatabaseCounter();
    ~DatabaseCounter();
    DatabaseCounter(const DatabaseCounter&) = delete;
    DatabaseCounter& operator=(const DatabaseCounter&) = delete;

    // Starts a count; done is called in receiver's thread when it ends. The receiver owns
    // this counter. One count at a time: false while one runs.
    bool Count(const QString& uri, const Query& query, QObject* receiver,
               std::function<void(const Result&)> done);
    [[nodiscard]] bool Busy() const { return busy_; }

  private:
    QThread thread_;
    QObject* worker_ = nullptr;                 // lives in thread_
    std::shared_ptr<linedb::LineDatabase> db_;  // used in thread_ only
    std::shared_ptr<QString> openUri_;          // likewise
    bool busy_ = false;
};

}  // namespace kelvor::stats::widgets

#pragma once

#include <functional>

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "stats/Summary.h"
#include "stats/widgets/DatabaseCounter.h"

class QBarSet;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class QBarCategoryAxis;
class QLineSeries;
class QValueAxis;
class QChartView;

namespace kelvor::stats::widgets {

// The supervisor's view of the production records in a log folder: a period, filters, the
// figures, parts per hour, the failure causes as a Pareto and a table per programmer. It
// counts again whenever the folder's files change while it is open.
class StatisticsWindow : public QWidget {
    Q_OBJECT
  public:
    enum class Period { Today, Last8Hours, Last7Days, FromTo };

    StatisticsWindow(std::function<QString()> logFolder, QWidget* parent = nullptr);

    // The clock of the rolling periods (tests set one of their own).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // The line database read instead of the log when not empty: the station's own by default.
    std::function<QString()> DatabaseUri;

    void SetPeriod(Period period);
    // The from-to period, in the zone of from.
    void SetFromTo(const QDateTime& from, const QDateTime& to);
    void SetFilter(const Filter& only);
    // Counts the records again now (from the line database: in the background; Counting()
    // until it has).
    void Refresh();
    [[nodiscard]] bool Counting() const { return counter_ && counter_->Busy(); }

    [[nodiscard]] const Summary& Shown() const { return shown_; }
    [[nodiscard]] QString Problem() const;

    // The chart models, as drawn.
    [[nodiscard]] QBarSet* GoodPerHour() const { return good_; }
    [[nodiscard]] QBarSet* FailedPerHour() const { return failed_; }
    [[nodiscard]] QStringList HourLabels() const;
    [[nodiscard]] QBarSet* CauseCounts() const { return causes_; }
    [[nodiscard]] QStringList CauseLabels() const;
    [[nodiscard]] QLineSeries* CumulativeShare() const { return cumulative_; }
    [[nodiscard]] QTableWidget* ProgrammerTable() const { return programmers_; }

  private:
    void BuildControls();
    void BuildCharts();
    [[nodiscard]] Query CurrentQuery() const;
    void Show(const Summary& summary);
    void WatchFiles();
    void CountLog(const Query& query);
    void DatabaseCounted(const DatabaseCounter::Result& result);

    std::function<QString()> logFolder_;
    Summary shown_;
    QString problem_;
    QComboBox* period_ = nullptr;
    QDateTimeEdit* from_ = nullptr;
    QDateTimeEdit* to_ = nullptr;
    QLineEdit* jobOrSeries_ = nullptr;
    QLineEdit* chip_ = nullptr;
    QLineEdit* station_ = nullptr;
    QComboBox* channel_ = nullptr;
    QLabel* started_ = nullptr;
    QLabel* goodCount_ = nullptr;
    QLabel* failedCount_ = nullptr;
    QLabel* yield_ = nullptr;
    QLabel* note_ = nullptr;
    QChartView* hoursView_ = nullptr;
    QBarSet* good_ = nullptr;
    QBarSet* failed_ = nullptr;
    QBarCategoryAxis* hourAxis_ = nullptr;
    QValueAxis* hourCounts_ = nullptr;
    QChartView* paretoView_ = nullptr;
    QBarSet* causes_ = nullptr;
    QLineSeries* cumulative_ = nullptr;
    QBarCategoryAxis* causeAxis_ = nullptr;
    QValueAxis* causeCounts_ = nullptr;
    QTableWidget* programmers_ = nullptr;
    QFileSystemWatcher watcher_;
    QTimer settle_;   // a burst of writes is counted once
    QTimer rolling_;  // the rolling periods move on with the clock
    QTimer poll_;     // the line database says nothing when records come: it is asked
    std::unique_ptr<DatabaseCounter> counter_;
    bool countAgain_ = false;          // asked while a count ran
    QDateTime customFrom_, customTo_;  // the from-to period, in the zone it was given in
};

}  // namespace kelvor::stats::widgets

/*
 * Shows the production figures of a chosen period and filter and keeps them up to date. Controls,
 * timers and file changes lead to Refresh, which makes a Query from the controls and counts from
 * the database if an address is set, otherwise from the log folder. A database count ends later,
 * in DatabaseCounted, which falls back to CountLog on failure; both ways end in Show, then
 * WatchFiles. problem_ carries the reason of a failure into Show, so it must be set before. A
 * request made during a database count is kept in countAgain_ and served when that count ends.
 */
#include "stats/widgets/StatisticsWindow.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "editions/StatsTexts.h"
#include "linedb/StationSettings.h"
#include "stats/LineSummary.h"
#include "stats/ReportFormats.h"

namespace kelvor::stats::widgets {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// In order: the quiet time awaited after a file change, the step at which periods tied to the
// clock are counted anew, and the step at which the database is asked again.
constexpr int kSettleMs = 300;
constexpr int kRollingMs = 60000;
constexpr int kPollMs = 10000;

const QColor kGood(0x2e, 0x8b, 0x57);
const QColor kFailed(0xc0, 0x39, 0x2b);

// The dash stands until the first Show sets a figure.
QLabel* FigureLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    label->setFont(f);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// The view takes ownership of the chart, and the parent owns the view, so neither is deleted by
// hand.
QChartView* ChartView(QChart* chart, const char* name, QWidget* parent) {
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

}  // namespace

StatisticsWindow::StatisticsWindow(std::function<QString()> logFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), logFolder_(std::move(logFolder)) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(Q(editions::statsTexts().WindowTitle));
    // The order matters: BuildControls creates the layout that BuildCharts adds to, and the
    // Refresh at the end writes into the labels, charts and table that both have made.
    BuildControls();
    BuildCharts();
    resize(1000, 860);

    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &StatisticsWindow::Refresh);
    // Starting a running timer sets it back to its full 300 ms, so a burst of file changes gives
    // one count after the last of them instead of one per change.
    auto later = [this] { settle_.start(); };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, later);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, later);
    rolling_.setInterval(kRollingMs);
    connect(&rolling_, &QTimer::timeout, this, [this] {
        // A From-To period has fixed bounds, so the passing of time does not alter it; the other
        // periods are worked out from Now and move on.
        if (period_->currentIndex() != static_cast<int>(Period::FromTo)) Refresh();
    });
    rolling_.start();
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &StatisticsWindow::Refresh);
    // Refresh calls this each time, so a changed setting takes effect at the next count. It must
    // be set before the first Refresh, which treats an empty function as no database.
    DatabaseUri = [] { return linedb::LoadStationSettings().Uri; };
    Refresh();
}

void StatisticsWindow::BuildControls() {
    const auto& t = editions::statsTexts();
    auto* layout = new QVBoxLayout(this);

    auto* controls = new QGridLayout;
    period_ = new QComboBox(this);
    period_->setObjectName(QStringLiteral("Period"));
    // CurrentQuery casts the item's index to Period, so the items must stay in the order of that
    // enum.
    period_->addItems(
        {Q(t.PeriodToday), Q(t.PeriodLast8Hours), Q(t.PeriodLast7Days), Q(t.PeriodFromTo)});
    from_ = new QDateTimeEdit(this);
    from_->setObjectName(QStringLiteral("From"));
    to_ = new QDateTimeEdit(this);
    to_->setObjectName(QStringLiteral("To"));
    for (QDateTimeEdit* edit : {from_, to_}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    // The custom period starts out as the whole of today, up to the midnight that follows. The
    // edits stay disabled until From-To is chosen.
    const QDate today = QDate::currentDate();
    customFrom_ = QDateTime(today, QTime(0, 0));
    customTo_ = QDateTime(today.addDays(1), QTime(0, 0));
    from_->setDateTime(customFrom_);
    to_->setDateTime(customTo_);

    jobOrSeries_ = new QLineEdit(this);
    jobOrSeries_->setObjectName(QStringLiteral("JobOrSeries"));
    chip_ = new QLineEdit(this);
    chip_->setObjectName(QStringLiteral("Chip"));
    station_ = new QLineEdit(this);
    station_->setObjectName(QStringLiteral("Station"));
    channel_ = new QComboBox(this);
    channel_->setObjectName(QStringLiteral("Channel"));
    // The index doubles as the filter's channel number: 0 takes any channel, 1 to 4 that channel.
    // An item put in between would shift the numbers.
    channel_->addItems({Q(t.AnyChannel), QStringLiteral("1"), QStringLiteral("2"),
                        QStringLiteral("3"), QStringLiteral("4")});
    auto* refresh = new QPushButton(Q(t.Refresh), this);
    refresh->setObjectName(QStringLiteral("Refresh"));

    int column = 0;
    // column is captured by reference, so each assignment below moves the following pairs to the
    // right. The label goes into that column and its field into the next; row 0 holds the period,
    // row 1 the filters.
    auto add = [&](const char* label, QWidget* field, int row) {
        controls->addWidget(new QLabel(Q(label), this), row, column);
        controls->addWidget(field, row, column + 1);
    };
    add(t.Period, period_, 0);
    add(t.JobOrSeries, jobOrSeries_, 1);
    column = 2;
    add(t.From, from_, 0);
    add(t.Chip, chip_, 1);
    column = 4;
    add(t.To, to_, 0);
    add(t.Station, station_, 1);
    column = 6;
    add(t.Channel, channel_, 1);
    controls->addWidget(refresh, 0, 7);
    layout->addLayout(controls);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(32);
    started_ = FigureLabel("Started", this);
    goodCount_ = FigureLabel("Good", this);
    failedCount_ = FigureLabel("Failed", this);
    yield_ = FigureLabel("Yield", this);
    // The same colours as kGood and kFailed, which paint the bars; change them together.
    goodCount_->setStyleSheet(QStringLiteral("color: #2e8b57;"));
    failedCount_->setStyleSheet(QStringLiteral("color: #c0392b;"));
    const std::pair<const char*, QLabel*> boxes[] = {{t.Started, started_},
                                                     {t.Good, goodCount_},
                                                     {t.Failed, failedCount_},
                                                     {t.FirstPassYield, yield_}};
    for (const auto& [caption, value] : boxes) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(Q(caption), this));
        box->addWidget(value);
        figures->addLayout(box);
    }
    figures->addStretch();
    layout->addLayout(figures);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Note"));
    layout->addWidget(note_);

    // Signals are connected only now, after the combo boxes are filled. Adding the first item
    // changes the current index, which would otherwise start a count before the charts exist.
    connect(period_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool custom = index == static_cast<int>(Period::FromTo);
        from_->setEnabled(custom);
        to_->setEnabled(custom);
        Refresh();
    });
    for (QDateTimeEdit* edit : {from_, to_}) {
        // editingFinished comes on Enter or when the focus leaves, not at each key, so a
        // half-typed date starts no count. Both bounds are taken over as local times, replacing
        // any offset that SetFromTo left in them.
        connect(edit, &QDateTimeEdit::editingFinished, this, [this] {
            customFrom_ = from_->dateTime();
            customTo_ = to_->dateTime();
            Refresh();
        });
    }
    for (QLineEdit* edit : {jobOrSeries_, chip_, station_}) {
        connect(edit, &QLineEdit::editingFinished, this, &StatisticsWindow::Refresh);
    }
    connect(channel_, &QComboBox::currentIndexChanged, this, &StatisticsWindow::Refresh);
    connect(refresh, &QPushButton::clicked, this, &StatisticsWindow::Refresh);
}

// Builds the hour chart, the chart of causes and the programmer table with no data in them; Show
// fills them later through the members kept here. Sets belong to their series, and series and axes
// to their chart, so those members are not deleted by hand.
void StatisticsWindow::BuildCharts() {
    const auto& t = editions::statsTexts();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    good_ = new QBarSet(Q(t.Good));
    good_->setColor(kGood);
    failed_ = new QBarSet(Q(t.Failed));
    failed_->setColor(kFailed);
    auto* stacked = new QStackedBarSeries;
    stacked->append(good_);
    stacked->append(failed_);
    auto* hours = new QChart;
    hours->setTitle(Q(t.PartsPerHour));
    // A series and an axis must both be in the chart before attachAxis can join them, hence the
    // order here and in the chart of causes.
    hours->addSeries(stacked);
    hourAxis_ = new QBarCategoryAxis;
    hourCounts_ = new QValueAxis;
    hourCounts_->setLabelFormat(QStringLiteral("%d"));
    hours->addAxis(hourAxis_, Qt::AlignBottom);
    hours->addAxis(hourCounts_, Qt::AlignLeft);
    stacked->attachAxis(hourAxis_);
    stacked->attachAxis(hourCounts_);
    hoursView_ = ChartView(hours, "PartsPerHour", this);
    layout->addWidget(hoursView_, 3);

    causes_ = new QBarSet(Q(t.Count));
    causes_->setColor(kFailed);
    auto* bars = new QBarSeries;
    bars->append(causes_);
    cumulative_ = new QLineSeries;
    cumulative_->setName(Q(t.CumulativeShare));
    cumulative_->setPointsVisible(true);
    cumulative_->setColor(QColor(0x1f, 0x4e, 0x9c));
    auto* pareto = new QChart;
    pareto->setTitle(Q(t.Causes));
    pareto->addSeries(bars);
    pareto->addSeries(cumulative_);
    causeAxis_ = new QBarCategoryAxis;
    causeCounts_ = new QValueAxis;
    causeCounts_->setLabelFormat(QStringLiteral("%d"));
    // The share has an axis of its own, fixed at 0 to 100, because the counts on the left may run
    // to any height. Both series use the same category axis, so each point stands over its cause's
    // bar.
    auto* share = new QValueAxis;
    share->setRange(0, 100);
    share->setLabelFormat(QStringLiteral("%d %%"));
    pareto->addAxis(causeAxis_, Qt::AlignBottom);
    pareto->addAxis(causeCounts_, Qt::AlignLeft);
    pareto->addAxis(share, Qt::AlignRight);
    bars->attachAxis(causeAxis_);
    bars->attachAxis(causeCounts_);
    cumulative_->attachAxis(causeAxis_);
    cumulative_->attachAxis(share);
    paretoView_ = ChartView(pareto, "Pareto", this);

    // The six columns must match the headers below and the cells that Show writes, in number and
    // order.
    programmers_ = new QTableWidget(0, 6, this);
    programmers_->setObjectName(QStringLiteral("Programmers"));
    programmers_->setHorizontalHeaderLabels(
        {Q(t.Channel), Q(t.Port), Q(t.Identity), Q(t.Parts), Q(t.Failures), Q(t.Yield)});
    programmers_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    programmers_->verticalHeader()->setVisible(false);
    programmers_->horizontalHeader()->setStretchLastSection(true);

    auto* lower = new QHBoxLayout;
    lower->addWidget(paretoView_, 1);
    lower->addWidget(programmers_, 1);
    layout->addLayout(lower, 3);
}

void StatisticsWindow::SetPeriod(Period period) {
    period_->setCurrentIndex(static_cast<int>(period));
    // setCurrentIndex signals only a change, so this call makes sure of a count when the period
    // was already the chosen one.
    Refresh();
}

void StatisticsWindow::SetFromTo(const QDateTime& from, const QDateTime& to) {
    customFrom_ = from;
    // The instant stays the same; only the offset it is expressed in becomes that of from. The
    // edits show local time, while the custom bounds keep the caller's offset, which CurrentQuery
    // uses to cut the hours.
    customTo_ = to.toOffsetFromUtc(from.offsetFromUtc());
    for (auto [edit, time] : {std::pair{from_, from}, std::pair{to_, to}}) {
        const QSignalBlocker block(edit);
        edit->setDateTime(time.toLocalTime());
        edit->setEnabled(true);
    }
    // With the signal blocked, the period's handler does not run: the edits are enabled above
    // instead, and one Refresh serves the whole change.
    const QSignalBlocker block(period_);
    period_->setCurrentIndex(static_cast<int>(Period::FromTo));
    Refresh();
}

void StatisticsWindow::SetFilter(const Filter& only) {
    jobOrSeries_->setText(Q(only.JobOrSeries));
    chip_->setText(Q(only.Chip));
    station_->setText(Q(only.Station));
    // Setting a line edit's text does not emit editingFinished, so only the channel box has to be
    // kept quiet for a single Refresh to follow.
    const QSignalBlocker block(channel_);
    channel_->setCurrentIndex(std::clamp(only.Channel, 0, 4));
    Refresh();
}

Query StatisticsWindow::CurrentQuery() const {
    Query q;
    // Read once, so that both bounds come from the same moment even when midnight passes
    // meanwhile.
    const QDateTime now = Now();
    QDateTime from, to;
    switch (static_cast<Period>(period_->currentIndex())) {
        case Period::Today:
            // The time spec and offset of now are carried over, so a Now with a UTC offset of its
            // own gets midnight in that offset, not in the machine's zone.
            from = QDateTime(now.date(), QTime(0, 0), now.timeSpec(), now.offsetFromUtc());
            to = QDateTime(now.date().addDays(1), QTime(0, 0), now.timeSpec(), now.offsetFromUtc());
            break;
        case Period::Last8Hours:
            // Whole hours, so that the first bar is not a part of one.
            to = now.addSecs(3600 - now.time().minute() * 60 - now.time().second());
            to = to.addMSecs(-to.time().msec());
            from = to.addSecs(-8 * 3600);
            break;
        case Period::Last7Days:
            // Ends at the coming midnight, so the seven days are today and the six before it.
            to = QDateTime(now.date().addDays(1), QTime(0, 0), now.timeSpec(), now.offsetFromUtc());
            from = to.addDays(-7);
            break;
        case Period::FromTo:
            from = customFrom_;
            to = customTo_;
            break;
    }
    q.FromMs = from.toMSecsSinceEpoch();
    // A To before From becomes an empty period, in which no record falls, instead of a reversed
    // one.
    q.ToMs = std::max<int64_t>(to.toMSecsSinceEpoch(), q.FromMs);
    // One offset serves the whole period, the one in force at its start.
    q.DisplayOffsetSeconds = from.offsetFromUtc();
    q.Only.JobOrSeries = jobOrSeries_->text().trimmed().toStdString();
    q.Only.Chip = chip_->text().trimmed().toStdString();
    q.Only.Station = station_->text().trimmed().toStdString();
    q.Only.Channel = channel_->currentIndex();
    return q;
}

// Without a database the count is done and shown before this returns; with one, it is only
// started, and the old figures stay until DatabaseCounted. The counter and its thread are made at
// the first need, so a station without a database has neither.
void StatisticsWindow::Refresh() {
    const QString uri = DatabaseUri ? DatabaseUri().trimmed() : QString();
    if (uri.isEmpty()) {
        poll_.stop();
        // Cleared before CountLog, which adds to this text, so that an earlier failure is not
        // shown again.
        problem_.clear();
        CountLog(CurrentQuery());
        return;
    }
    if (!poll_.isActive()) poll_.start();
    if (!counter_) counter_ = std::make_unique<DatabaseCounter>();
    if (!counter_->Count(uri, CurrentQuery(), this,
                         [this](const DatabaseCounter::Result& r) { DatabaseCounted(r); })) {
        // However many requests come during a count, one more count serves them all, as it reads
        // the controls afresh when it starts.
        countAgain_ = true;
    }
}

// Runs in the window's thread after the counter has cleared its busy flag, so the Refresh at the
// end can start the next count at once.
void StatisticsWindow::DatabaseCounted(const DatabaseCounter::Result& r) {
    const auto& t = editions::statsTexts();
    problem_.clear();
    if (r.Counted) {
        note_->setToolTip(Q(t.FromDatabase).arg(r.Where));
        Show(r.Figures);
        // The log folder is watched here too, so a new record of this station starts a database
        // count without waiting for the next poll.
        WatchFiles();
    } else {
        // The station's own records, rather than nothing, while the server is away.
        problem_ = Q(t.DatabaseFallback).arg(Q(r.Problem));
        CountLog(CurrentQuery());
    }
    if (countAgain_) {
        // Reset before Refresh, which may set it again.
        countAgain_ = false;
        Refresh();
    }
}

void StatisticsWindow::CountLog(const Query& query) {
    Summary summary;
    std::string problem;
    note_->setToolTip(logFolder_());
    if (!SummarizeLogFolder(QDir(logFolder_()).absolutePath().toStdString(), query, &summary,
                            &problem)) {
        // Added to what is there, so that after a failed database count the note gives both
        // reasons. The summary is shown all the same, with whatever could be read.
        problem_ += (problem_.isEmpty() ? QString() : QStringLiteral("  ")) +
                    Q(editions::statsTexts().ReadProblem).arg(Q(problem));
    }
    Show(summary);
    WatchFiles();
}

QString StatisticsWindow::Problem() const {
    return problem_;
}

// Renews the whole watch after each count, since QFileSystemWatcher drops a file that was removed
// or replaced, and a new day's file has to be added.
void StatisticsWindow::WatchFiles() {
    const QString folder = logFolder_();
    const QStringList watched = watcher_.files() + watcher_.directories();
    // removePaths warns about an empty list, hence the test.
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    if (!QDir(folder).exists()) return;
    QStringList paths = {folder};
    // The latest days: a new record changes one of them, a new day adds a file to the folder.
    const QDir dir(folder);
    const QStringList days = dir.entryList({QStringLiteral("production-*.csv")}, QDir::Files,
                                           QDir::Name | QDir::Reversed);
    // Names are sorted in reverse, so these are the last eight by name, or fewer if the folder
    // holds fewer.
    for (qsizetype i = 0; i < std::min<qsizetype>(days.size(), 8); ++i) {
        paths << dir.filePath(days[i]);
    }
    watcher_.addPaths(paths);
}

void StatisticsWindow::Show(const Summary& s) {
    const auto& t = editions::statsTexts();
    shown_ = s;
    started_->setText(Q(CountText(s.Started)));
    goodCount_->setText(Q(CountText(s.Good)));
    failedCount_->setText(Q(CountText(s.Failed)));
    yield_->setText(Q(YieldText(s.Started, s.FirstPassYield())));
    QStringList notes;
    if (!problem_.isEmpty()) notes << problem_;
    if (s.Started == 0) notes << Q(t.NoRecords);
    if (s.Read.Skipped > 0) notes << Q(Fill(t.SkippedLines, std::to_string(s.Read.Skipped)));
    note_->setText(notes.join(QStringLiteral("  ")));

    const int offset = s.Asked.DisplayOffsetSeconds;
    QStringList hours;
    QList<qreal> good, failed;
    // Starts at 1 so that the axis keeps some height when no hour has a part.
    uint64_t most = 1;
    for (const HourFigures& h : s.Hours) {
        const std::string when = TimeText(h.StartMs, offset);
        // A period of more than a day labels its hours with the day too.
        hours << Q(s.Hours.size() > 24 ? when.substr(5, 8) : when.substr(11, 2));
        good << static_cast<qreal>(h.Good);
        failed << static_cast<qreal>(h.Failed);
        most = std::max(most, h.Good + h.Failed);
    }
    // The sets and axes are emptied and filled again, not replaced, so they stay attached to their
    // charts.
    good_->remove(0, good_->count());
    failed_->remove(0, failed_->count());
    good_->append(good);
    failed_->append(failed);
    hourAxis_->clear();
    hourAxis_->append(hours);
    hourAxis_->setLabelsAngle(s.Hours.size() > 24 ? -90 : 0);
    hourCounts_->setRange(0, static_cast<qreal>(most));
    hourCounts_->applyNiceNumbers();

    QStringList codes;
    QList<qreal> counts;
    QList<QPointF> shares;
    for (size_t i = 0; i < s.Causes.size(); ++i) {
        const Cause& c = s.Causes[i];
        codes << QString::number(c.Code);
        counts << static_cast<qreal>(c.Count);
        // The x value is the cause's position, where the category axis centres its bar. A share of
        // 0.6 becomes 60 on the percent axis.
        shares << QPointF(static_cast<qreal>(i), c.CumulativeShare * 100);
    }
    causes_->remove(0, causes_->count());
    causes_->append(counts);
    cumulative_->replace(shares);
    causeAxis_->clear();
    causeAxis_->append(codes);
    // The causes come most frequent first, so the front one has the highest bar; without causes
    // the range is 0 to 1.
    causeCounts_->setRange(0, s.Causes.empty() ? 1 : static_cast<qreal>(s.Causes.front().Count));
    causeCounts_->applyNiceNumbers();
    // The causes' texts, beside their codes.
    QStringList tips;
    for (const Cause& c : s.Causes)
        tips << QString::number(c.Code) + QStringLiteral(": ") + Q(c.Text);
    paretoView_->setToolTip(tips.join(QLatin1Char('\n')));

    // Surplus rows of the last count go away here; in the remaining ones setItem deletes the old
    // item and takes ownership of the new.
    programmers_->setRowCount(static_cast<int>(s.Programmers.size()));
    for (size_t i = 0; i < s.Programmers.size(); ++i) {
        const ProgrammerFigures& p = s.Programmers[i];
        const QString cells[] = {QString::number(p.Channel),
                                 Q(p.Port),
                                 Q(p.Identity),
                                 Q(CountText(p.Parts)),
                                 Q(CountText(p.Failures)),
                                 Q(YieldText(p.Parts, p.Yield()))};
        // The line's rate includes this programmer, so one that is alone has exactly that rate and
        // is not marked.
        const bool marked = StandsOut(p, s);
        for (int column = 0; column < 6; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Channel, parts, failures and yield are figures and go to the right; port and
            // identity keep the default.
            if (column == 0 || column >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (marked) item->setForeground(kFailed);
            programmers_->setItem(static_cast<int>(i), column, item);
        }
    }
    programmers_->resizeColumnsToContents();
    programmers_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
}

// Read back from the axis, so these are the labels the chart holds after the latest Show.
QStringList StatisticsWindow::HourLabels() const {
    return hourAxis_->categories();
}

QStringList StatisticsWindow::CauseLabels() const {
    return causeAxis_->categories();
}

}  // namespace kelvor::stats::widgets

/*
 * Puts the statistics entry into a menu and ties it to a single StatisticsWindow, built on first
 * use and found again by its object name.
 */
#include "stats/widgets/StatisticsEntry.h"

#include <QAction>
#include <QMenu>

#include "editions/StatsTexts.h"
#include "stats/widgets/StatisticsWindow.h"

namespace kelvor::stats::widgets {

void AddStatisticsEntry(QWidget* window, QMenu* fileMenu, std::function<QString()> logFolder) {
    QAction* entry = fileMenu->addAction(QString::fromUtf8(editions::statsTexts().MenuStatistics));
    entry->setObjectName(QStringLiteral("Statistics1"));
    fileMenu->addSeparator();
    QObject::connect(entry, &QAction::triggered, window, [window, logFolder] {
        // One window, raised again when asked for again.
        auto* shown = window->findChild<StatisticsWindow*>(QStringLiteral("StatisticsWindow"));
        if (shown == nullptr) {
            shown = new StatisticsWindow(logFolder, window);
            // Closing deletes the window, so findChild then returns null and the next request
            // builds a new one.
            shown->setAttribute(Qt::WA_DeleteOnClose);
        }
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
}

}  // namespace kelvor::stats::widgets

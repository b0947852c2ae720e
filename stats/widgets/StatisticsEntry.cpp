#include "seam/StatisticsEntry.h"

#include <QAction>
#include <QMenu>

#include "editions/StatsTexts.h"
#include "stats/widgets/StatisticsWindow.h"

namespace kelvor::seam {

void AddStatisticsEntry(QWidget* window, QMenu* fileMenu, std::function<QString()> logFolder) {
    QAction* entry = fileMenu->addAction(QString::fromUtf8(editions::statsTexts().MenuStatistics));
    entry->setObjectName(QStringLiteral("Statistics1"));
    fileMenu->addSeparator();
    QObject::connect(entry, &QAction::triggered, window, [window, logFolder] {
        // One window, raised again when asked for again.
        auto* shown = window->findChild<stats::widgets::StatisticsWindow*>(
            QStringLiteral("StatisticsWindow"));
        if (shown == nullptr) {
            shown = new stats::widgets::StatisticsWindow(logFolder, window);
            shown->setAttribute(Qt::WA_DeleteOnClose);
        }
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
}

}  // namespace kelvor::seam

#pragma once

#include <functional>

class QMenu;
class QString;
class QWidget;

namespace kelvor::stats::widgets {

// Adds File > Production Statistics... at the end of fileMenu: the statistics window over the
// records of logFolder (asked each time the window counts).
void AddStatisticsEntry(QWidget* window, QMenu* fileMenu, std::function<QString()> logFolder);

}  // namespace kelvor::stats::widgets

#pragma once

#include <functional>

class QMenu;
class QString;
class QWidget;

namespace kelvor::seam {

// Adds File > Production Statistics... at the end of fileMenu: the statistics window over the
// records of logFolder (asked each time the window counts). The main window calls it without
// knowing the statistics window; the statistics window's library provides it.
void AddStatisticsEntry(QWidget* window, QMenu* fileMenu, std::function<QString()> logFolder);

}  // namespace kelvor::seam

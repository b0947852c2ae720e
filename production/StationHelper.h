#pragma once

#include <QString>

#include "linedb/StationSettings.h"

namespace kelvor::production {

struct HelperOptions {
    QString Socket;  // where runs find it (StationLink::SocketFor)
    linedb::StationSettings Settings;
    QString LogFolder;
    int IdleSeconds = 600;  // ends after so long without a run
};

// Serves the runs of one station (its settings and log folder) through the socket, with one
// connection to the line database kept from run to run, until no run has come for a while,
// its socket or log folder is gone, or it is told to end. Another helper already serving
// the station makes this one end at once. On the thread of the application object, which
// must exist; the exit status.
[[nodiscard]] int RunStationHelper(const HelperOptions& options);

}  // namespace kelvor::production

#pragma once

#include <cstdint>

#include <QString>

namespace kelvor::linedb {

// How this station reaches the line database, kept once for the window and the command
// line alike. Never a password: libpq finds it in ~/.pgpass, PGPASSWORD or a certificate.
struct StationSettings {
    QString Uri;                // empty: no line database, the job file and the log as before
    QString Station;            // empty: the host name
    uint32_t ReserveAhead = 0;  // numbers taken ahead while the server is there
};

inline constexpr uint32_t kMostReservedAhead = 100000;

[[nodiscard]] StationSettings LoadStationSettings();
// False (and *reason) when the settings cannot be written, or the URI carries a password.
[[nodiscard]] bool SaveStationSettings(const StationSettings& settings, std::string* reason);

// The station's name as recorded: the setting, else the host name.
[[nodiscard]] QString StationName(const StationSettings& settings);

}  // namespace kelvor::linedb

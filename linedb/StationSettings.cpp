/*
 * Reads and writes the station's settings in the user's native QSettings store, with checks on
 * both sides: saving refuses a URI that does not parse, and loading blanks one with a password and
 * limits the reserve count.
 */
#include "linedb/StationSettings.h"

#include <string>

#include <algorithm>

#include <QSettings>
#include <QSysInfo>
#include <QUrl>

#include "editions/LineDbTexts.h"
#include "linedb/ConnectionUri.h"

namespace kelvor::linedb {

namespace {

QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kelvor"),
                     QStringLiteral("line-database"));
}

constexpr const char* kUriKey = "database/uri";
constexpr const char* kStationKey = "database/station";
constexpr const char* kAheadKey = "database/reserveAhead";

}  // namespace

StationSettings LoadStationSettings() {
    const QSettings s = Store();
    StationSettings out;
    out.Uri = s.value(QLatin1String(kUriKey)).toString();
    out.Station = s.value(QLatin1String(kStationKey)).toString();
    // Clamped while still 64 bits wide, so that 4294967297 becomes 100000 instead of wrapping to
    // 1. Text that is no number reads as 0.
    const qlonglong ahead = s.value(QLatin1String(kAheadKey), 0).toLongLong();
    out.ReserveAhead = static_cast<uint32_t>(std::clamp<qlonglong>(ahead, 0, kMostReservedAhead));
    // A URI with a password put there by hand is not used.
    if (!QUrl(out.Uri).password().isEmpty()) out.Uri.clear();
    return out;
}

bool SaveStationSettings(const StationSettings& settings, std::string* reason) {
    // Parsed only for the verdict, and before the first setValue, so a refused URI leaves the
    // stored settings as they were.
    if (!settings.Uri.isEmpty()) {
        ConnectionParams params;
        if (!ParseConnectionUri(settings.Uri, &params, reason)) return false;
    }
    QSettings s = Store();
    s.setValue(QLatin1String(kUriKey), settings.Uri);
    s.setValue(QLatin1String(kStationKey), settings.Station);
    s.setValue(QLatin1String(kAheadKey), static_cast<qlonglong>(settings.ReserveAhead));
    // setValue may only cache the value; sync forces the write, so that status can report its
    // failure.
    s.sync();
    if (s.status() != QSettings::NoError) {
        *reason = QString::fromUtf8(editions::lineDbTexts().SettingsNotSaved)
                      .arg(s.fileName())
                      .toStdString();
        return false;
    }
    return true;
}

QString StationName(const StationSettings& settings) {
    // A name of blanks only counts as unset.
    const QString name = settings.Station.trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

}  // namespace kelvor::linedb

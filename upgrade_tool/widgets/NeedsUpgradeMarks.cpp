#include "upgrade_tool/widgets/NeedsUpgradeMarks.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace kelvor::upgrade {

namespace {
constexpr char kKey[] = "NeedsUpgrade/serials";
}  // namespace

NeedsUpgradeMarks::NeedsUpgradeMarks(QString path) : path_(std::move(path)) {
    if (path_.isEmpty()) return;
    const QSettings settings(path_, QSettings::IniFormat);
    for (const QString& serial : settings.value(kKey).toStringList()) {
        if (!serial.isEmpty()) marks_.insert(serial);
    }
}

void NeedsUpgradeMarks::Set(const QString& serial, bool needsUpgrade) {
    if (serial.isEmpty() || marks_.contains(serial) == needsUpgrade) return;
    if (needsUpgrade) {
        marks_.insert(serial);
    } else {
        marks_.remove(serial);
    }
    if (path_.isEmpty()) return;
    QStringList list(marks_.begin(), marks_.end());
    std::sort(list.begin(), list.end());
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(kKey, list);
    settings.sync();
}

}  // namespace kelvor::upgrade

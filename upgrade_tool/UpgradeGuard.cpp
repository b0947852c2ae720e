#include "upgrade_tool/UpgradeGuard.h"

namespace kelvor::upgrade {

UpgradeGate CheckUpgradeGate(const ReleaseSet& release, bool simulatedDevice,
                             const Identification& id) {
    if (release.kind == ReleaseKind::Demo && !simulatedDevice) {
        return UpgradeGate::DemoOnRealDevice;
    }
    if (id.reportsVersion && release.version < id.reportedVersion) {
        return UpgradeGate::OlderThanDevice;
    }
    return UpgradeGate::Go;
}

}  // namespace kelvor::upgrade

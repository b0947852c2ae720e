#pragma once

// What must hold before a release set is written into a programmer: a demo set goes only to
// a simulated device, and a set older than the firmware the device reports is written only
// when the operator confirms it.

#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/UpgradeProtocol.h"

namespace kelvor::upgrade {

enum class UpgradeGate {
    Go,
    DemoOnRealDevice,  // refused: demo images are no firmware
    OlderThanDevice,   // only with the operator's confirmation
};

[[nodiscard]] UpgradeGate CheckUpgradeGate(const ReleaseSet& release, bool simulatedDevice,
                                           const Identification& id);

}  // namespace kelvor::upgrade

#pragma once

#include <cstdint>

namespace kelvor::upgrade {

// Result of an upgrade-tool step: 0 is success, anything else names what failed. A
// programmer's status byte travels through unchanged.
using UpgradeResult = uint8_t;

inline constexpr UpgradeResult kUpgradeOk = 0;
inline constexpr UpgradeResult kUpgradeCommError = 3;  // preset before each run
inline constexpr UpgradeResult kUpgradeCannotOpen = 5;
inline constexpr UpgradeResult kUpgradeSetupRefused = 7;
inline constexpr UpgradeResult kUpgradePurgeFailed = 9;
inline constexpr UpgradeResult kUpgradeStateReadFailed = 11;
inline constexpr UpgradeResult kUpgradeNoReply = 13;
inline constexpr UpgradeResult kUpgradeReplyTimeout = 15;
inline constexpr UpgradeResult kUpgradeChecksum = 35;
inline constexpr UpgradeResult kUpgradeShortFrame = 37;
inline constexpr UpgradeResult kUpgradeBadEscape = 39;
inline constexpr UpgradeResult kUpgradeZeroLength = 43;
inline constexpr UpgradeResult kUpgradeSumMismatch = 77;

}  // namespace kelvor::upgrade

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/upgrade/FakeUsbDevices.h"
#include "tests/upgrade/ReleaseSigning.h"
#include "upgrade_tool/UpgradeGuard.h"
#include "upgrade_tool/UpgradeProtocol.h"

namespace kelvor::upgrade {
namespace {

using testing::Bytes;

struct VersionCase {
    const char* description;
    bool reports;
    ReleaseVersion version;
};

TEST(ReportedFirmwareVersion, FromTheDescription) {
    const std::vector<VersionCase> cases = {
        {"Kelvor840GPX USB Programmer FW 1.2.0", true, {1, 2, 0}},
        {"Kelvor840GPX FW2.5 USB", true, {2, 5, 0}},
        {"Kelvor840GPX FW 3 (bench)", true, {3, 0, 0}},
        {"Kelvor840GPX FW x FW 4.1.7", true, {4, 1, 7}},  // the first that reads
        {"Kelvor840GPX USB Programmer", false, {}},
        {"Kelvor840GPX XFW 1.2", false, {}},  // part of another word
        {"Kelvor840GPX FW 1.2x", false, {}},  // not a version
        {"Kelvor840GPX FW 1.2.3.4", false, {}},
        {"Kelvor840GPX FW 70000", false, {}},  // past 65535
        {"Kelvor840GPX FW", false, {}},
    };
    for (const VersionCase& c : cases) {
        ReleaseVersion v{9, 9, 9};
        EXPECT_EQ(ReportedFirmwareVersion(c.description, &v), c.reports) << c.description;
        if (c.reports) {
            EXPECT_EQ(v, c.version) << c.description;
        }
    }
}

TEST(ReportedFirmwareVersion, IdentificationKeepsIt) {
    Identification id;
    const Bytes withVersion =
        testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", "Kelvor840GPX Programmer FW 2.1.0");
    ASSERT_EQ(ApplyIdentifyReply(withVersion.data(), static_cast<uint16_t>(withVersion.size()),
                                 nullptr, &id),
              IdentifyOutcome::Matched);
    EXPECT_TRUE(id.reportsVersion);
    EXPECT_EQ(id.reportedVersion, (ReleaseVersion{2, 1, 0}));
    // A later device without a version leaves none behind.
    const Bytes without =
        testing::IdentifyReply("KL840GPX_Ep KNEL V3.2", "Kelvor840GPX Programmer");
    ASSERT_EQ(
        ApplyIdentifyReply(without.data(), static_cast<uint16_t>(without.size()), nullptr, &id),
        IdentifyOutcome::Matched);
    EXPECT_FALSE(id.reportsVersion);
    EXPECT_EQ(id.reportedVersion, ReleaseVersion{});
}

struct GateCase {
    const char* name;
    ReleaseKind kind;
    ReleaseVersion setVersion;
    bool simulated;
    bool reports;
    ReleaseVersion deviceVersion;
    UpgradeGate expected;
};

TEST(UpgradeGate, DemoSetsAndOlderSets) {
    const std::vector<GateCase> cases = {
        {"demo set, real device",
         ReleaseKind::Demo,
         {1, 0, 0},
         false,
         false,
         {},
         UpgradeGate::DemoOnRealDevice},
        {"demo set, simulated device",
         ReleaseKind::Demo,
         {1, 0, 0},
         true,
         false,
         {},
         UpgradeGate::Go},
        {"production set, real device",
         ReleaseKind::Production,
         {1, 0, 0},
         false,
         false,
         {},
         UpgradeGate::Go},
        {"demo set, real device reporting a newer version",
         ReleaseKind::Demo,
         {1, 0, 0},
         false,
         true,
         {2, 0, 0},
         UpgradeGate::DemoOnRealDevice},
        {"older than the device",
         ReleaseKind::Production,
         {1, 4, 9},
         false,
         true,
         {1, 5, 0},
         UpgradeGate::OlderThanDevice},
        {"older by a patch",
         ReleaseKind::Demo,
         {1, 0, 0},
         true,
         true,
         {1, 0, 1},
         UpgradeGate::OlderThanDevice},
        {"the same version again",
         ReleaseKind::Production,
         {1, 5, 0},
         false,
         true,
         {1, 5, 0},
         UpgradeGate::Go},
        {"newer than the device",
         ReleaseKind::Production,
         {2, 0, 0},
         false,
         true,
         {1, 9, 9},
         UpgradeGate::Go},
        {"no version reported",
         ReleaseKind::Production,
         {0, 0, 1},
         false,
         false,
         {9, 9, 9},
         UpgradeGate::Go},
    };
    for (const GateCase& c : cases) {
        auto set = testing::MadeUpSet(c.kind, c.setVersion);
        Identification id;
        id.reportsVersion = c.reports;
        id.reportedVersion = c.deviceVersion;
        EXPECT_EQ(CheckUpgradeGate(*set, c.simulated, id), c.expected) << c.name;
    }
}

TEST(UpgradeLinkSimulated, OnlyADeviceTheLayerNamesSimulated) {
    testing::FakeUsbDevices fake;
    fake.devices = {{"REAL"}, {"SIM"}, {"UNKNOWN"}};
    fake.devices[1].simulated = true;
    fake.devices[2].simulated = true;
    fake.devices[2].infoOk = false;  // no answer about its type: taken for real
    UpgradeLink link(fake);
    EXPECT_FALSE(link.IsSimulated());
    ASSERT_EQ(link.OpenDevice("SIM"), 0);
    EXPECT_TRUE(link.IsSimulated());
    ASSERT_EQ(link.OpenDevice("REAL"), 0);
    EXPECT_FALSE(link.IsSimulated());
    ASSERT_EQ(link.OpenDevice("SIM"), 0);
    link.CloseDevice();
    EXPECT_FALSE(link.IsSimulated());
    ASSERT_EQ(link.OpenDevice("UNKNOWN"), 0);
    EXPECT_FALSE(link.IsSimulated());
    ASSERT_EQ(link.OpenDevice("SIM"), 0);
    EXPECT_NE(link.OpenDevice("ABSENT"), 0);
    EXPECT_FALSE(link.IsSimulated());
}

}  // namespace
}  // namespace kelvor::upgrade

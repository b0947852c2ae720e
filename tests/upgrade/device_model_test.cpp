#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "simulator/UpgradeDevice.h"
#include "tests/upgrade/FakeUsbDevices.h"
#include "upgrade_tool/UpgradeWorkflow.h"

namespace kelvor::upgrade {
namespace {

using testing::Bytes;
using testing::FakeUsbDevices;

const std::string kDemoPath = std::string(KELVOR_SOURCE_DIR) + "/releases/demo.krs";

// The tool's logic against the simulated device's logic, joined by the fake device layer:
// every frame the tool writes goes into the device, every reply comes back.
class ToolAgainstDevice : public ::testing::Test {
  protected:
    void Start(const sim::UpgradeDeviceConfig& config) {
        release = std::make_unique<ReleaseSet>();
        ASSERT_EQ(LoadReleaseSet(kDemoPath.c_str(), release.get()), ReleaseSetStatus::Ok);
        device = std::make_unique<sim::UpgradeDeviceModel>(
            config, *release, [this](const std::string& line) { log.push_back(line); });
        fake.devices = {{"KV1"}};
        fake.responder = [this](const Bytes& frame) {
            uint8_t out[sim::UpgradeDeviceModel::kReplyCapacity];
            const size_t n = device->Receive(frame.data(), frame.size(), out, sizeof out);
            return Bytes(out, out + n);
        };
        ASSERT_EQ(link.OpenDevice("KV1"), 0);
        protocol.SetReleaseSet(release.get());
    }

    SearchEvent Search() {
        DeviceSearch search(protocol);
        for (;;) {
            const SearchStep step = search.Tick();
            if (step.event != SearchEvent::None) return step.event;
            if (step.exhausted) return SearchEvent::None;
        }
    }

    UpgradeResult Run(RunKind kind) {
        UpgradeRun run(protocol);
        run.Begin(kind);
        run.SendTick();
        for (int polls = 0; polls < 5000; ++polls) {
            const RunStep step = run.PollTick();
            if (step == RunStep::Finished) break;
            if (step == RunStep::NextBlock) run.SendTick();
        }
        return run.Status();
    }

    int LogCount(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    FakeUsbDevices fake;
    UpgradeLink link{fake};
    UpgradeProtocol protocol{link, [](unsigned) {}};
    std::unique_ptr<ReleaseSet> release;
    std::unique_ptr<sim::UpgradeDeviceModel> device;
    std::vector<std::string> log;
};

struct KernelCase {
    const char* kernel;
    bool v3;
};

TEST_F(ToolAgainstDevice, UpgradeLeavesTheChosenImageInTheRegion) {
    for (const KernelCase& c :
         {KernelCase{"KL840GPX_Ep KNEL V3.2", true}, KernelCase{"KL840GPX_Ep KNEL V3.1", false}}) {
        log.clear();
        sim::UpgradeDeviceConfig config;
        config.kernel = c.kernel;
        Start(config);
        ASSERT_EQ(Search(), SearchEvent::Found) << c.kernel;
        EXPECT_EQ(protocol.Id().useV3Image, c.v3) << c.kernel;
        // Before the upgrade the region is erased and verification must fail.
        EXPECT_EQ(Run(RunKind::Verify), 77) << c.kernel;
        EXPECT_EQ(Run(RunKind::Program), 0) << c.kernel;
        const ReleaseImage& image = c.v3 ? release->v3 : release->v1;
        EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), device->Region()))
            << c.kernel;
        EXPECT_EQ(Run(RunKind::Verify), 0) << c.kernel;
        EXPECT_EQ(LogCount("PROGRAM"), 10) << c.kernel;
        EXPECT_EQ(LogCount("PROGRAM address=0x4400 index=9 count=10 status=0"), 1) << c.kernel;
        EXPECT_EQ(LogCount("FRAMING") + LogCount("JUNK"), 0) << c.kernel;
    }
}

struct FaultCase {
    const char* name;
    void (*configure)(sim::UpgradeDeviceConfig&);
    RunKind kind;
    UpgradeResult result;
};

TEST_F(ToolAgainstDevice, InjectedFaults) {
    const std::vector<FaultCase> cases = {
        {"status 73 on block 4",
         [](sim::UpgradeDeviceConfig& c) {
             c.faultBlock = 4;
             c.faultStatus = 73;
         },
         RunKind::Program, 15},
        {"verify status 96", [](sim::UpgradeDeviceConfig& c) { c.verifyStatus = 96; },
         RunKind::Verify, 15},
    };
    for (const FaultCase& c : cases) {
        log.clear();
        sim::UpgradeDeviceConfig config;
        c.configure(config);
        Start(config);
        ASSERT_EQ(Search(), SearchEvent::Found) << c.name;
        EXPECT_EQ(Run(c.kind), c.result) << c.name;
    }
    EXPECT_EQ(LogCount("VERIFY address=0x47FF status=96"), 1);
}

struct IdentityCase {
    const char* name;
    void (*configure)(sim::UpgradeDeviceConfig&);
    SearchEvent event;
};

TEST_F(ToolAgainstDevice, IdentityFaults) {
    const std::vector<IdentityCase> cases = {
        {"silent", [](sim::UpgradeDeviceConfig& c) { c.silent = true; }, SearchEvent::None},
        {"no description", [](sim::UpgradeDeviceConfig& c) { c.noDescription = true; },
         SearchEvent::None},
        {"another model",
         [](sim::UpgradeDeviceConfig& c) { c.description = "Kelvor840ABC Programmer"; },
         SearchEvent::Mismatch},
    };
    for (const IdentityCase& c : cases) {
        sim::UpgradeDeviceConfig config;
        c.configure(config);
        Start(config);
        EXPECT_EQ(Search(), c.event) << c.name;
    }
}

// The device judges what it receives: requests with a wrong byte are answered with a
// status, never taken.
TEST_F(ToolAgainstDevice, MalformedRequestsAreRefused) {
    Start(sim::UpgradeDeviceConfig{});
    ASSERT_EQ(Search(), SearchEvent::Found);
    uint8_t good[kProgramPacketSize];
    ASSERT_TRUE(BuildProgramPacket(*release, protocol.Id().useV3Image, 0x2400, 10, good));
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        uint8_t status;
    };
    const std::vector<Case> cases = {
        {"checksum byte", 2056, static_cast<uint8_t>(good[2056] ^ 1), 35},
        {"last byte not zero", 2057, 1, 35},
        {"block index", 3, 2, 41},
        {"block count", 4, 9, 41},
        {"marker", 5, 0x0E, 41},
        {"address off a block", 1, 0x01, 41},
    };
    for (const Case& c : cases) {
        uint8_t packet[kProgramPacketSize];
        std::memcpy(packet, good, sizeof packet);
        packet[c.at] = c.value;
        if (c.at != 2056 && c.at != 2057) {
            const uint16_t sum = link::PacketChecksum(packet, 0, 2055);
            packet[2056] = static_cast<uint8_t>(sum >> 8);
        }
        fake.queue.clear();
        link.SendFrame(packet, kProgramPacketSize);
        EXPECT_EQ(protocol.CheckProgramReply(), c.status) << c.name;
    }
    // Nothing of the refused blocks reached the region.
    EXPECT_TRUE(std::all_of(device->Region(), device->Region() + kReleaseImageBytes,
                            [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ToolAgainstDevice, TrailerIsChecked) {
    Start(sim::UpgradeDeviceConfig{});
    uint8_t out[64];
    const Bytes three = {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(device->Receive(three.data(), three.size(), out, sizeof out), 0u);
    const Bytes five = {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_GT(device->Receive(five.data(), five.size(), out, sizeof out), 0u);
    EXPECT_EQ(LogCount("FRAMING trailer"), 1);
    EXPECT_EQ(LogCount("IDENTIFY"), 1);
    EXPECT_EQ(LogCount("JUNK 1"), 1);  // the fifth 0xFF
}

}  // namespace
}  // namespace kelvor::upgrade

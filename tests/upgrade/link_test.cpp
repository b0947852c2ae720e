#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/upgrade/FakeUsbDevices.h"
#include "upgrade_tool/UpgradeLink.h"

namespace kelvor::upgrade {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeUsbDevices;
using testing::OpenStep;

struct DecodeCase {
    const char* name;
    Bytes received;
    UpgradeResult result;
    Bytes decoded;
};

TEST(UpgradeFrameDecode, Cases) {
    const std::vector<DecodeCase> cases = {
        {"noise before the frame, escaped delimiter",
         {0x11, 0xC0, 0xA3, 0xDB, 0xDC, 0xC0},
         0,
         {0xA3, 0xC0}},
        {"bad escape is kept and reported", {0xC0, 0xA3, 0xDB, 0x41, 0xC0}, 39, {0xA3, 0x41}},
        {"bad escape does not stop decoding", {0xC0, 0xDB, 0x00, 0x05, 0xC0}, 39, {0x00, 0x05}},
        {"escaped escape", {0xC0, 0xDB, 0xDD, 0x07, 0xC0}, 0, {0xDB, 0x07}},
        {"no delimiter at all", {0x01, 0x02, 0x03}, 37, {}},
        {"delimiter is the last byte", {0x01, 0x02, 0xC0}, 37, {}},
        {"doubled leading delimiter gives an empty frame", {0xC0, 0xC0, 0x01, 0xC0}, 0, {}},
        {"missing closing delimiter is no error", {0xC0, 0x01, 0x02}, 0, {0x01, 0x02}},
        {"escape pending at the closing delimiter is dropped",
         {0xC0, 0x01, 0xDB, 0xC0, 0x02},
         0,
         {0x01}},
        {"only the first frame", {0xC0, 0x01, 0xC0, 0xFF, 0xC0, 0x02, 0xC0}, 0, {0x01}},
        {"trailer bytes after the frame are ignored",
         {0xC0, 0x09, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF},
         0,
         {0x09}},
    };
    for (const DecodeCase& c : cases) {
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        uint16_t length = 0xFFFF;
        EXPECT_EQ(DecodeUpgradeFrame(c.received.data(), static_cast<uint16_t>(c.received.size()),
                                     out, sizeof out, &length),
                  c.result)
            << c.name;
        EXPECT_EQ(Bytes(out, out + length), c.decoded) << c.name;
    }
}

TEST(UpgradeFrameDecode, NeverWritesBeyondTheBuffer) {
    Bytes received(40, 0x55);
    received[0] = 0xC0;
    uint8_t out[12];
    out[10] = 0xAA;
    out[11] = 0xAA;
    uint16_t length = 0;
    EXPECT_EQ(DecodeUpgradeFrame(received.data(), static_cast<uint16_t>(received.size()), out, 10,
                                 &length),
              0);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(out[10], 0xAA);
    EXPECT_EQ(out[11], 0xAA);
}

struct ListCase {
    const char* name;
    std::vector<FakeDevice> devices;
    bool listFails;
    std::vector<std::string> expected;
};

TEST(UpgradeLinkList, ListsOpenableDevicesSorted) {
    const std::vector<ListCase> cases = {
        {"no device", {}, false, {}},
        {"one device", {{"FT00A1"}}, false, {"FT00A1"}},
        {"two devices, sorted", {{"KV840002"}, {"KV840001"}}, false, {"KV840001", "KV840002"}},
        {"a device in use elsewhere is left out",
         {{"B2"}, {"A1", false, true}, {"C3"}},
         false,
         {"B2", "C3"}},
        {"a device that does not report is left out", {{"B2", true, false}, {"A1"}}, false, {"A1"}},
        {"a sixteen-character serial fills its buffer",
         {{"0123456789ABCDEF"}},
         false,
         {"0123456789ABCDEF"}},
        {"listing fails", {{"A1"}}, true, {}},
    };
    for (const ListCase& c : cases) {
        FakeUsbDevices fake;
        fake.devices = c.devices;
        fake.listFails = c.listFails;
        UpgradeLink link(fake);
        link.ListDevices();
        std::vector<std::string> listed;
        for (size_t i = 0; i < link.DeviceCount(); ++i) listed.emplace_back(link.DeviceSerial(i));
        EXPECT_EQ(listed, c.expected) << c.name;
        EXPECT_STREQ(link.DeviceSerial(link.DeviceCount()), "") << c.name;
        // Every device opened for its details is closed again.
        EXPECT_EQ(fake.indexOpens, fake.indexCloses) << c.name;
    }
}

TEST(UpgradeLinkList, ManyDevicesAreBounded) {
    FakeUsbDevices fake;
    for (int i = 0; i < 200; ++i) fake.devices.push_back({"S" + std::to_string(1000 + i)});
    UpgradeLink link(fake);
    link.ListDevices();
    EXPECT_EQ(link.DeviceCount(), kMaxListedDevices);
    EXPECT_STREQ(link.DeviceSerial(0), "S1000");
}

struct OpenCase {
    OpenStep failAt;
    UpgradeResult result;
    std::vector<std::string> calls;
};

TEST(UpgradeLinkOpen, StepsInOrderAndTheFirstFailureWins) {
    const std::vector<std::string> close = {"PurgeComm:15", "Escape:4", "Escape:6", "CloseHandle"};
    const std::vector<std::string> steps = {"CreateFile",   "SetupComm",    "SetCommTimeouts",
                                            "GetCommState", "SetCommState", "PurgeComm:15"};
    auto upTo = [&](size_t n, bool closed) {
        std::vector<std::string> v(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n));
        if (closed) v.insert(v.end(), close.begin(), close.end());
        return v;
    };
    const std::vector<OpenCase> cases = {
        {OpenStep::None, 0, upTo(6, false)},     {OpenStep::Create, 5, upTo(1, false)},
        {OpenStep::Setup, 7, upTo(2, true)},     {OpenStep::Timeouts, 7, upTo(3, true)},
        {OpenStep::GetState, 11, upTo(4, true)}, {OpenStep::SetState, 7, upTo(5, true)},
        {OpenStep::Purge, 9, upTo(6, true)},
    };
    for (const OpenCase& c : cases) {
        FakeUsbDevices fake;
        fake.devices = {{"KV1"}};
        fake.failAt = c.failAt;
        UpgradeLink link(fake);
        EXPECT_EQ(link.OpenDevice("KV1"), c.result) << static_cast<int>(c.failAt);
        EXPECT_EQ(fake.calls, c.calls) << static_cast<int>(c.failAt);
        EXPECT_EQ(link.IsOpen(), c.result == 0) << static_cast<int>(c.failAt);
    }
}

TEST(UpgradeLinkOpen, LineSettingsQueuesAndTimeouts) {
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}};
    fake.stateRead.baudRate = 9600;
    fake.stateRead.byteSize = 7;
    fake.stateRead.parity = platform::kEvenParity;
    fake.stateRead.stopBits = platform::kOneStopBit;
    fake.stateRead.outxCtsFlow = true;  // not one of the fields the tool sets
    UpgradeLink link(fake);
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    EXPECT_EQ(fake.openedSerial, "KV1");
    EXPECT_EQ(fake.createAccess, platform::kGenericRead | platform::kGenericWrite);
    EXPECT_EQ(fake.createShare, 0u);
    EXPECT_EQ(fake.createCreation, platform::kOpenExisting);
    EXPECT_EQ(fake.createFlags, 0x81u);
    EXPECT_EQ(fake.readQueue, 600u);
    EXPECT_EQ(fake.writeQueue, 600u);
    EXPECT_EQ(fake.timeouts.readIntervalTimeout, 10u);
    EXPECT_EQ(fake.timeouts.readTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(fake.timeouts.readTotalTimeoutConstant, 50u);
    EXPECT_EQ(fake.stateSet.baudRate, 1000000u);
    EXPECT_EQ(fake.stateSet.byteSize, 8);
    EXPECT_EQ(fake.stateSet.parity, platform::kNoParity);
    EXPECT_EQ(fake.stateSet.stopBits, platform::kTwoStopBits);
    EXPECT_TRUE(fake.stateSet.outxCtsFlow);
}

TEST(UpgradeLinkOpen, OpeningClosesThePreviousDevice) {
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}, {"KV2"}};
    UpgradeLink link(fake);
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    fake.calls.clear();
    ASSERT_EQ(link.OpenDevice("KV2"), 0);
    ASSERT_GE(fake.calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin(), fake.calls.begin() + 5),
              (std::vector<std::string>{"PurgeComm:15", "Escape:4", "Escape:6", "CloseHandle",
                                        "CreateFile"}));
    EXPECT_STREQ(link.Serial(), "KV2");
}

TEST(UpgradeLinkOpen, CloseOnlyWhenOpen) {
    FakeUsbDevices fake;
    UpgradeLink link(fake);
    link.CloseDevice();
    EXPECT_TRUE(fake.calls.empty());
}

struct RefreshCase {
    const char* name;
    std::vector<FakeDevice> devices;
    UpgradeResult result;
    std::string serial;
};

TEST(UpgradeLinkOpen, RefreshOpensTheFirstInSortedOrder) {
    const std::vector<RefreshCase> cases = {
        {"no device: empty serial, cannot open", {}, 5, ""},
        {"two devices: the first in sorted order", {{"KV9"}, {"KV3"}}, 0, "KV3"},
    };
    for (const RefreshCase& c : cases) {
        FakeUsbDevices fake;
        fake.devices = c.devices;
        UpgradeLink link(fake);
        link.SetSerial("typed earlier");
        EXPECT_EQ(link.RefreshAndOpenFirst(), c.result) << c.name;
        EXPECT_EQ(std::string(link.Serial()), c.serial) << c.name;
        EXPECT_EQ(fake.openedSerial, c.serial) << c.name;
        EXPECT_EQ(link.DeviceCount(), c.devices.size()) << c.name;
    }
}

struct SendCase {
    const char* name;
    Bytes payload;
    Bytes wire;
};

TEST(UpgradeLinkSend, FramesWithFourTrailerBytes) {
    const std::vector<SendCase> cases = {
        {"identify request",
         {0xA3, 0xA5, 0x35},
         {0xC0, 0xA3, 0xA5, 0x35, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"both escapes",
         {0x01, 0xC0, 0xDB},
         {0xC0, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const SendCase& c : cases) {
        FakeUsbDevices fake;
        fake.devices = {{"KV1"}};
        UpgradeLink link(fake);
        ASSERT_EQ(link.OpenDevice("KV1"), 0);
        fake.calls.clear();
        fake.Queue({0xC0, 0x01, 0xC0});  // a stale reply, dropped before the request goes out
        EXPECT_TRUE(link.SendFrame(c.payload.data(), static_cast<uint16_t>(c.payload.size())))
            << c.name;
        ASSERT_EQ(fake.writes.size(), 1u) << c.name;
        EXPECT_EQ(fake.writes[0], c.wire) << c.name;
        EXPECT_EQ(fake.calls,
                  (std::vector<std::string>{"ClearCommError", "PurgeComm:15", "WriteFile"}))
            << c.name;
        EXPECT_TRUE(fake.queue.empty()) << c.name;
    }
}

TEST(UpgradeLinkSend, ShortWriteOrNoDeviceIsReportedFalse) {
    const Bytes payload = {0xA3, 0xA5, 0x35};
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}};
    UpgradeLink link(fake);
    EXPECT_FALSE(link.SendFrame(payload.data(), 3));  // nothing open
    EXPECT_TRUE(fake.writes.empty());
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    fake.writeLimit = 8;
    EXPECT_FALSE(link.SendFrame(payload.data(), 3));
}

TEST(UpgradeLinkReceive, ShortReplyStaysQueuedUntilTheNextRequest) {
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}};
    UpgradeLink link(fake);
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    fake.calls.clear();
    fake.Queue(Bytes(9, 0x42));
    EXPECT_EQ(link.ReceiveRaw(10), 0);
    EXPECT_EQ(fake.queue.size(), 9u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ClearCommError"}));
    const Bytes payload = {0xA3, 0xA5, 0x35};
    link.SendFrame(payload.data(), 3);
    EXPECT_TRUE(fake.queue.empty());
}

TEST(UpgradeLinkReceive, ReadsEverythingQueuedThenDropsTheRest) {
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}};
    UpgradeLink link(fake);
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    fake.calls.clear();
    Bytes queued(12);
    for (size_t i = 0; i < queued.size(); ++i) queued[i] = static_cast<uint8_t>(i + 1);
    fake.Queue(queued);
    ASSERT_EQ(link.ReceiveRaw(10), 12);
    EXPECT_EQ(Bytes(link.ReceiveBuffer(), link.ReceiveBuffer() + 12), queued);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"ClearCommError", "ReadFile", "PurgeComm:10"}));
}

TEST(UpgradeLinkReceive, NeverReadsMoreThanTheBufferHolds) {
    FakeUsbDevices fake;
    fake.devices = {{"KV1"}};
    UpgradeLink link(fake);
    ASSERT_EQ(link.OpenDevice("KV1"), 0);
    fake.Queue(Bytes(kReceiveBufferSize + 500, 0x11));
    EXPECT_EQ(link.ReceiveRaw(10), kReceiveBufferSize);
}

}  // namespace
}  // namespace kelvor::upgrade

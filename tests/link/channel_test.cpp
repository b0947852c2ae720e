#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editions/LinkTexts.h"
#include "link/ChannelLink.h"
#include "link/ChannelSession.h"
#include "link/LinkFrame.h"
#include "tests/link/channel_support.h"

namespace kelvor::testing {
namespace {

const std::string kIdentity = "Kelvor840GPX V4.0";

class ChannelFixture : public ::testing::Test {
  protected:
    std::unique_ptr<LinkWorld> w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch1() { return w->ctx.Channel(1); }
};

// --- Receive path: when a frame is handed on -------------------------------------------------

struct ReceiveCase {
    const char* name;
    std::vector<Bytes> events;
    std::vector<int> foundAfter;    // FoundDeviceCount after each event
    std::vector<uint16_t> rxAfter;  // RxCount after each event
};

Bytes Part(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

const Bytes kFrame = IdentifyFrame(kIdentity);  // no byte of it needs escaping
const size_t kClose = kFrame.size() - 6;        // position of the closing delimiter

std::vector<ReceiveCase> ReceiveCases() {
    const Bytes twoFrames = Concat({kFrame, kFrame});
    return {
        {"whole_frame", {kFrame}, {1}, {0}},
        {"split_in_three",
         {Part(kFrame, 0, 5), Part(kFrame, 5, kClose), Part(kFrame, kClose, kFrame.size())},
         {0, 0, 1},
         {5, static_cast<uint16_t>(kClose), 0}},
        // The trailer of the frame arrives alone and just waits in the buffer.
        {"trailer_apart",
         {Part(kFrame, 0, kClose + 1), Part(kFrame, kClose + 1, kFrame.size())},
         {1, 1},
         {0, 5}},
        // Two frames in one event: the first is handled, the second dropped with the rest.
        {"two_frames_one_event", {twoFrames}, {1}, {0}},
        {"noise_then_frame", {Bytes{0x11, 0x22}, kFrame}, {0, 1}, {2, 0}},
        {"byte_by_byte_opening", {Bytes{0xC0}, Part(kFrame, 1, kFrame.size())}, {0, 1}, {1, 0}},
    };
}

class ChannelReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ChannelReceive, HandsOnOnlyWithTheClosingDelimiter) {
    const ReceiveCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    for (size_t i = 0; i < c.events.size(); ++i) {
        w->Receive(1, c.events[i]);
        EXPECT_EQ(w->ctx.FoundDeviceCount, c.foundAfter[i]) << "after event " << i;
        EXPECT_EQ(w->ctx.Channel(1).RxCount, c.rxAfter[i]) << "after event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelReceive, ::testing::ValuesIn(ReceiveCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, KeepsCollectedBytesBetweenEventsByteForByte) {
    const Bytes first = Part(kFrame, 0, 7);
    const Bytes second = Part(kFrame, 7, 20);
    w->Receive(1, first);
    w->Receive(1, second);
    ASSERT_EQ(ch1().RxCount, 20);
    EXPECT_TRUE(std::equal(ch1().RxBuffer.begin(), ch1().RxBuffer.begin() + 20, kFrame.begin()));
}

// --- Receive path: the time-out -------------------------------------------------------------

struct TimeoutCase {
    const char* name;
    uint16_t before;
    bool connected;
    Bytes event;
    uint16_t after;
};

std::vector<TimeoutCase> TimeoutCases() {
    const Bytes other = Frame(IdentifyPacket("Other840GPX"));
    return {
        {"partial_from_zero", 0, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_one", 1, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_identify", 300, false, Part(kFrame, 0, 4), 1000},
        {"partial_from_top", 65535, false, Part(kFrame, 0, 4), 1000},
        {"noise", 999, false, Bytes{0x01}, 1000},
        {"ignored_identity", 300, false, other, 1000},
        // A programmer that identified itself is idle: nothing is awaited any more.
        {"matching_identity_disarms", 300, false, kFrame, 0},
    };
}

class ChannelTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(ChannelTimeout, EveryEventRearms) {
    const TimeoutCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    w->ctx.Channel(1).TimeoutTicks = c.before;
    w->ctx.Channel(1).Connected = c.connected;
    w->Receive(1, c.event);
    EXPECT_EQ(w->ctx.Channel(1).TimeoutTicks, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelTimeout, ::testing::ValuesIn(TimeoutCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, ConnectedChannelDoesNotIdentifyAgain) {
    ch1().Connected = true;
    w->ctx.FoundDeviceCount = 1;
    w->Receive(1, kFrame);
    // The reply went to the dispatcher: the identification is not counted or shown again.
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_EQ(w->shell.infoPanel, "Device = ??????");
    for (const std::string& line : w->log.lines)
        EXPECT_EQ(line.find("Found Device"), std::string::npos);
    EXPECT_EQ(ch1().RxCount, 0);
}

// --- Receive path: more bytes than the buffer holds -------------------------------------------

struct OverflowCase {
    const char* name;
    size_t noise;  // bytes without any delimiter, before the frame
    size_t chunk;  // size of the receive events that carry them
};

class ChannelOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(ChannelOverflow, KeepsTheNewestBytesAndLetsTheNextFrameThrough) {
    const OverflowCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    Bytes noise(c.noise);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(1 + i % 191);

    for (size_t at = 0; at < noise.size(); at += c.chunk) {
        const size_t n = std::min(c.chunk, noise.size() - at);
        link::ReceiveData(w->ctx, ch, noise.data() + at, n);
        ASSERT_LE(ch.RxCount, link::kRxBufferSize);
    }
    const size_t kept = std::min(c.noise, link::kRxBufferSize);
    ASSERT_EQ(ch.RxCount, kept);
    EXPECT_TRUE(std::equal(ch.RxBuffer.begin(), ch.RxBuffer.begin() + static_cast<long>(kept),
                           noise.end() - static_cast<long>(kept)));

    // The next frame, in two events, is identified although the buffer was full.
    w->Receive(1, Part(kFrame, 0, 10));
    EXPECT_EQ(w->ctx.FoundDeviceCount, 0);
    w->Receive(1, Part(kFrame, 10, kFrame.size()));
    EXPECT_EQ(w->ctx.FoundDeviceCount, 1);
    EXPECT_TRUE(ch.Connected);
    EXPECT_EQ(ch.RxCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelOverflow,
    ::testing::Values(OverflowCase{"exactly_full", link::kRxBufferSize, 2048},
                      OverflowCase{"one_over", link::kRxBufferSize + 1, 2048},
                      OverflowCase{"many_times_over", 5 * link::kRxBufferSize + 77, 2048},
                      OverflowCase{"odd_chunks", 2 * link::kRxBufferSize, 1999},
                      OverflowCase{"one_chunk_larger_than_buffer", link::kRxBufferSize + 4000,
                                   link::kRxBufferSize + 4000}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, CountBeyondTheBufferIsNeverTrusted) {
    ch1().RxCount = 60000;
    const Bytes noise(100, 0x33);
    w->Receive(1, noise);
    ASSERT_EQ(ch1().RxCount, link::kRxBufferSize);
    EXPECT_TRUE(std::all_of(ch1().RxBuffer.end() - 100, ch1().RxBuffer.end(),
                            [](uint8_t b) { return b == 0x33; }));
}

// --- Channel numbers --------------------------------------------------------------------------

struct IndexCase {
    link::ChannelIndex channel;
    int session;  // 0-based record that must receive the bytes; -1 for none
};

class ChannelIndexing : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ChannelIndexing, BytesReachOnlyTheirOwnSession) {
    const IndexCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    const Bytes noise = {1, 2, 3};
    w->Receive(c.channel, noise);
    link::RequestHangup(w->ctx, c.channel);  // must not touch another channel either
    for (int i = 0; i < link::kChannelCount; ++i) {
        const link::ChannelSession& s = w->ctx.Channels[static_cast<size_t>(i)];
        EXPECT_EQ(s.RxCount, i == c.session ? 3 : 0) << "session " << i;
        EXPECT_EQ(s.TimeoutTicks, i == c.session ? 1000 : 0) << "session " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelIndexing,
                         ::testing::Values(IndexCase{0, -1}, IndexCase{1, 0}, IndexCase{2, 1},
                                           IndexCase{4, 3}, IndexCase{5, -1}, IndexCase{255, -1}));

// --- Send step --------------------------------------------------------------------------------

struct SendCase {
    const char* name;
    Bytes packet;
    uint16_t n;  // bytes of the packet to send
    bool bound;
    bool open;
    Bytes wire;  // what reaches the port; empty: nothing
    uint16_t result;
};

std::vector<SendCase> SendCases() {
    const Bytes p = {0x21, 0xC0, 0x00, 0x13, 0xDB, 0x05};
    const Bytes framed = {0xC0, 0x21, 0xDB, 0xDC, 0x00, 0x13, 0xDB, 0xDD,
                          0x05, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes firstThree = {0xC0, 0x21, 0xDB, 0xDC, 0x00, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return {
        {"whole_packet", p, 6, true, true, framed, 15},
        {"first_bytes_only", p, 3, true, true, firstThree, 11},
        {"unbound_channel", p, 6, false, false, {}, 15},
        {"closed_port", p, 6, true, false, {}, 15},
        {"nothing_to_send", p, 0, true, true, {}, 0},
        {"beyond_packet_buffer",
         p,
         static_cast<uint16_t>(link::kPacketBufferSize + 1),
         true,
         true,
         {},
         0},
    };
}

class ChannelSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(ChannelSend, FramesIntoTxFrameAndWritesIt) {
    const SendCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    if (!c.bound) ch.Port = nullptr;
    w->port.open = c.open;
    std::copy(c.packet.begin(), c.packet.end(), ch.PacketBuffer.begin());
    EXPECT_EQ(link::SendPacket(ch, c.n), c.result);
    if (c.wire.empty()) {
        EXPECT_TRUE(w->port.writes.empty());
    } else {
        ASSERT_EQ(w->port.writes.size(), 1u);
        EXPECT_EQ(w->port.writes[0], c.wire);
        EXPECT_TRUE(std::equal(c.wire.begin(), c.wire.end(), ch.TxFrame.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelSend, ::testing::ValuesIn(SendCases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, LargestPacketAllEscapedFitsTxFrame) {
    w->port.open = true;
    std::fill(ch1().PacketBuffer.begin(), ch1().PacketBuffer.end(), 0xDB);
    const uint16_t n = static_cast<uint16_t>(link::kPacketBufferSize);
    ASSERT_EQ(link::SendPacket(ch1(), n), link::kTxFrameSize);
    ASSERT_EQ(w->port.writes.size(), 1u);
    EXPECT_EQ(w->port.writes[0].size(), link::kTxFrameSize);
    EXPECT_EQ(w->port.writes[0].back(), 0xFF);
    EXPECT_EQ(w->port.writes[0][link::kTxFrameSize - 6], 0xC0);
}

// --- Hang-up ----------------------------------------------------------------------------------

struct HangupCase {
    const char* name;
    std::vector<std::string> entries;
    std::string text;
    std::vector<std::string> entriesAfter;
    std::string textAfter;
    std::string own;  // the entry the channel's port was opened by
};

class ChannelHangup : public ::testing::TestWithParam<HangupCase> {};

TEST_P(ChannelHangup, ClosesDisconnectsAndDropsItsOwnEntry) {
    const HangupCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    link::ChannelSession& ch = w->ctx.Channel(1);
    w->ports.entries = c.entries;
    w->ports.text = c.text;
    w->port.open = true;
    ch.PortName = c.own;
    ch.Connected = true;
    ch.Busy = true;
    ch.Operation = 7;
    ch.TimeoutTicks = 123;
    link::RequestHangup(w->ctx, 1);
    EXPECT_FALSE(w->port.open);
    EXPECT_FALSE(ch.Connected);
    // A running operation ends by its own time-out.
    EXPECT_TRUE(ch.Busy);
    EXPECT_EQ(ch.Operation, 7);
    EXPECT_EQ(ch.TimeoutTicks, 123);
    EXPECT_EQ(w->ports.entries, c.entriesAfter);
    EXPECT_EQ(w->ports.text, c.textAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelHangup,
    ::testing::Values(
        HangupCase{"last_entry", {"SIM1"}, "SIM1", {}, "Please Connect Device......", "SIM1"},
        // Only the channel's own entry goes, wherever it stands.
        HangupCase{"second_of_two", {"COM3", "COM5"}, "COM5", {"COM3"}, "COM5", "COM5"},
        HangupCase{"first_of_two", {"COM3", "COM5"}, "COM5", {"COM5"}, "COM5", "COM3"},
        HangupCase{"own_not_listed", {"COM3"}, "COM3", {"COM3"}, "COM3", "COM9"},
        HangupCase{"empty_list",
                   {},
                   "Please Connect Device.......",
                   {},
                   "Please Connect Device......",
                   "SIM1"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, HangupOfUnboundChannelOnlyTouchesTheList) {
    w->ports.entries = {"COM3"};
    w->ctx.Channel(3).Connected = true;
    w->ctx.Channel(3).PortName = "COM3";
    link::RequestHangup(w->ctx, 3);
    EXPECT_FALSE(w->ctx.Channel(3).Connected);
    EXPECT_TRUE(w->ports.entries.empty());
    EXPECT_EQ(w->ports.text, "Please Connect Device......");
}

// --- Port list --------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    std::vector<std::string> candidates;
    std::set<std::string> held;
    std::vector<std::string> entries;
    std::string text;
};

class ChannelPortList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChannelPortList, ListsOpenablePortsSortedAndShowsTheLast) {
    const ListCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    ScriptedPorts ports;
    ports.candidates = c.candidates;
    ports.held = c.held;
    link::ListProgrammerPorts(w->ctx, ports);
    EXPECT_EQ(ports.probed, c.candidates);
    EXPECT_EQ(w->ports.entries, c.entries);
    EXPECT_EQ(w->ports.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelPortList,
    ::testing::Values(
        ListCase{"none", {}, {}, {}, "Please Connect Device......."},
        ListCase{"all_held", {"COM3"}, {"COM3"}, {}, "Please Connect Device......."},
        ListCase{"one", {"COM5"}, {}, {"COM5"}, "COM5"},
        // Sorted as text: COM9 comes after COM10.
        ListCase{"alphabetical", {"COM9", "COM10", "COM2"}, {}, {"COM10", "COM2", "COM9"}, "COM9"},
        ListCase{"held_one_skipped", {"COM3", "COM4"}, {"COM4"}, {"COM3"}, "COM3"},
        ListCase{"simulated_paths",
                 {"/run/k/SIM2", "/run/k/SIM1"},
                 {},
                 {"/run/k/SIM1", "/run/k/SIM2"},
                 "/run/k/SIM2"}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ChannelFixture, FreshListClosesOwnPortSoItIsListedAgain) {
    ScriptedPorts ports;
    ports.candidates = {"COM3", "COM7"};
    ports.held = {"COM3"};
    ports.ownPorts = {&w->port};
    w->ports.entries = {"OLD1", "OLD2"};
    w->port.open = true;
    w->port.openedName = "COM7";
    ch1().Connected = true;
    ch1().Busy = true;
    ch1().TimeoutTicks = 55;
    w->ctx.SelectedPortName = "OLD2";

    link::BitBtnFreshClick(w->ctx, 1, ports);

    EXPECT_FALSE(w->port.open);
    EXPECT_FALSE(ch1().Connected);
    EXPECT_FALSE(ch1().Busy);
    EXPECT_EQ(ch1().TimeoutTicks, 55);
    EXPECT_EQ(w->ports.entries, std::vector<std::string>{"COM7"});
    EXPECT_EQ(w->ports.text, "COM7");
    EXPECT_EQ(w->ctx.SelectedPortName, "COM7");
    EXPECT_TRUE(w->port.writes.empty());
    EXPECT_TRUE(w->log.lines.empty());
}

TEST_F(ChannelFixture, FreshListWithNothingAttachedSelectsThePrompt) {
    ScriptedPorts ports;
    w->ports.entries = {"COM3"};
    link::BitBtnFreshClick(w->ctx, 1, ports);
    EXPECT_TRUE(w->ports.entries.empty());
    EXPECT_EQ(w->ctx.SelectedPortName, "Please Connect Device.......");
}

struct ChoiceCase {
    const char* name;
    int index;
    std::string selected;
};

class ChannelPortChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChannelPortChoice, ChangesOnlyTheSelectedName) {
    const ChoiceCase& c = GetParam();
    auto w = std::make_unique<LinkWorld>();
    w->ports.entries = {"COM3", "COM5"};
    w->ctx.SelectedPortName = "COM5";
    w->port.open = true;
    w->ctx.Channel(1).Connected = true;
    link::ComboBoxCOMChange(w->ctx, c.index);
    EXPECT_EQ(w->ctx.SelectedPortName, c.selected);
    EXPECT_TRUE(w->port.open);
    EXPECT_TRUE(w->ctx.Channel(1).Connected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelPortChoice,
                         ::testing::Values(ChoiceCase{"first", 0, "COM3"},
                                           ChoiceCase{"second", 1, "COM5"},
                                           ChoiceCase{"none_selected", -1, "COM5"},
                                           ChoiceCase{"beyond_list", 2, "COM5"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace kelvor::testing

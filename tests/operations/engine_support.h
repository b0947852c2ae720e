#pragma once

// Helpers of the engine tests: a context wired to recording fakes with gauges on every
// channel, reply packets as the programmer frames them, the requests a port received, and a
// checksum written from the protocol's definition (so that a wrong checksum in the code
// under test shows up).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/ImageView.h"
#include "job/OptionView.h"
#include "link/ChannelLink.h"
#include "link/GaugeModel.h"
#include "link/LinkFrame.h"
#include "operations/AppContext.h"
#include "operations/ChannelEvents.h"
#include "support/Fakes.h"

namespace kelvor::testing::engine {

using Bytes = std::vector<uint8_t>;

// One shift per byte with the 0x4A12 feedback.
inline uint16_t ReferenceChecksum(const uint8_t* bytes, size_t first, size_t last) {
    uint16_t c = 0;
    for (size_t i = first; i <= last; ++i) {
        const uint16_t feedback = (c & 1u) != 0 ? 0x4A12u : 0u;
        c = static_cast<uint16_t>((c >> 1) ^ bytes[i] ^ feedback);
    }
    return c;
}

inline uint16_t Le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
inline uint32_t Le32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Decodes one written frame back into its packet; empty when it does not decode.
inline Bytes DecodeWrite(const Bytes& frame) {
    Bytes rx = frame;
    auto count = static_cast<uint16_t>(rx.size());
    Bytes packet(8192);
    uint16_t length = 0;
    if (link::DecodeLinkFrame(rx.data(), &count, packet.data(), packet.size(), &length) != 0) {
        return {};
    }
    packet.resize(length);
    return packet;
}

// A reply packet: header (command byte 0 until it answers a request), payload, checksum.
inline Bytes ReplyPacket(const Bytes& payload, bool corruptChecksum = false) {
    const size_t n = payload.size();
    Bytes p(n + 10, 0);
    p[3] = 0x13;
    p[6] = static_cast<uint8_t>(n & 0xFF);
    p[7] = static_cast<uint8_t>(n >> 8);
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    uint16_t sum = ReferenceChecksum(p.data(), 0, n + 7);
    if (corruptChecksum) sum ^= 0x0101;
    p[n + 8] = static_cast<uint8_t>(sum & 0xFF);
    p[n + 9] = static_cast<uint8_t>(sum >> 8);
    return p;
}
inline Bytes StatusReply(uint8_t status) {
    return ReplyPacket({status});
}

// The reply as the programmer makes it for a request: bytes 0 to 5 (command, parameter,
// mark, family, chip) repeat the request's; a checksum made wrong stays wrong. A request
// shorter than a header (the identify request, or none) leaves the reply as it is.
inline Bytes Answering(const Bytes& request, Bytes reply) {
    if (request.size() < 8 || reply.size() < 10) return reply;
    const size_t end = reply.size() - 2;
    const bool good = ReferenceChecksum(reply.data(), 0, end - 1) == Le16(&reply[end]);
    std::copy(request.begin(), request.begin() + 6, reply.begin());
    uint16_t sum = ReferenceChecksum(reply.data(), 0, end - 1);
    if (!good) sum ^= 0x0101;
    reply[end] = static_cast<uint8_t>(sum & 0xFF);
    reply[end + 1] = static_cast<uint8_t>(sum >> 8);
    return reply;
}

class FakeOptionView : public job::OptionView {
  public:
    job::OptionState ReadOptions() const override {
        ++reads;
        return state;
    }
    void SetSerialText(std::string_view text) override { state.SNEdit = std::string(text); }
    void SetLockCaption(job::LockPanel panel, uint8_t bit, std::string_view caption) override {
        auto& cells = panel == job::LockPanel::Read ? state.RdLock : state.WtErsLock;
        cells.at(bit) = std::string(caption);
    }
    void SetLockSiM3Checked(bool checked) override { state.ChkBoxLockSiM3x = checked; }
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    job::OptionState state;
    mutable int reads = 0;
};

class FakeImageView : public job::ImageView {
  public:
    struct Fill {
        uint32_t first, last;
        job::HexLayout layout;
    };
    void SetFilePath(std::string_view) override {}
    void SetImageName(std::string_view) override {}
    void SetImageVersion(std::string_view) override {}
    void SetImageDate(std::string_view) override {}
    void SetFileLabel(std::string_view) override {}
    void FillHexViewer(const job::ImageBuffer&, uint32_t first, uint32_t last,
                       job::HexLayout layout) override {
        fills.push_back({first, last, layout});
    }
    void RefreshHexRows(const job::ImageBuffer&, uint32_t address) override {
        rows.push_back(address);
    }
    void RefreshHexCell(const job::ImageBuffer&, uint32_t address) override {
        cells.push_back(address);
    }
    std::vector<Fill> fills;
    std::vector<uint32_t> rows, cells;
};

// A context on recording fakes. Every channel has a gauge and a port so that the tests can
// run any channel; only what a test connects takes part in the commands.
struct EngineWorld {
    EngineWorld() {
        ctx.Log = &log;
        ctx.Boxes = &boxes;
        ctx.Ports = &portList;
        ctx.Shell = &shell;
        ctx.Options = &options;
        ctx.ImageUi = &imageUi;
        for (uint8_t i = 0; i < link::kChannelCount; ++i) {
            ctx.Channels[i].Gauge = &gauges[i];
            ctx.Channels[i].Port = &ports[i];
            ports[i].open = true;
        }
    }
    link::ChannelSession& Ch(link::ChannelIndex index) { return ctx.Channel(index); }
    FakeSerialPort& Port(link::ChannelIndex index) { return ports[index - 1]; }
    link::GaugeModel& Gauge(link::ChannelIndex index) { return gauges[index - 1]; }

    // The packets written on a channel's port, decoded.
    std::vector<Bytes> Requests(link::ChannelIndex index) {
        std::vector<Bytes> out;
        for (const Bytes& w : Port(index).writes) out.push_back(DecodeWrite(w));
        return out;
    }
    Bytes LastRequest(link::ChannelIndex index) {
        const auto& writes = Port(index).writes;
        return writes.empty() ? Bytes{} : DecodeWrite(writes.back());
    }

    // A chip chosen, an image loaded, a programmer found on channel 1.
    void ReadyJob(uint8_t family, uint16_t flashKB, uint8_t reservedPages = 0) {
        ctx.Job.FamilyCode = family;
        ctx.Job.FlashSizeKB = flashKB;
        ctx.Job.ReservedPages = reservedPages;
        ctx.Job.FlashStart = 0;
        ctx.Job.FlashEnd = uint32_t{flashKB} * 1024u - 1u;
        ctx.Job.RangeStart = 0;
        ctx.Job.RangeEnd = ctx.Job.FlashEnd;
        ctx.Job.ChipSelected = true;
        ctx.Job.ImageLoaded = true;
        if (family == 224) {
            ctx.Job.ConfigAreaStart = 0x1C00;
            ctx.Job.ConfigAreaEnd = 0x1DFF;
        }
    }
    void Connect(link::ChannelIndex index) {
        Ch(index).Connected = true;
        if (ctx.FoundDeviceCount < index) ctx.FoundDeviceCount = index;
    }

    // Delivers a reply packet through the receive path as the programmer sends it: as the
    // answer to the last request written on the channel's port, whose header it repeats.
    void Deliver(link::ChannelIndex index, const Bytes& packet) {
        DeliverAsIs(index, Answering(LastRequest(index), packet));
    }
    // Delivers a reply packet exactly as given (a stray or late reply, say).
    void DeliverAsIs(link::ChannelIndex index, const Bytes& packet) {
        Bytes frame(2 * packet.size() + 7);
        frame.resize(link::EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()),
                                           frame.data()));
        ops::ReceiveData(ctx, Ch(index), frame.data(), frame.size());
    }

    ops::AppContext ctx;
    FakeLog log;
    FakeDialogs boxes;
    FakePortList portList;
    FakeShell shell;
    FakeOptionView options;
    FakeImageView imageUi;
    FakeSerialPort ports[link::kChannelCount];
    link::GaugeModel gauges[link::kChannelCount];
};

// A data reply that carries count bytes of the image from index first.
inline Bytes ImageReply(const job::ImageBuffer& image, uint32_t first, size_t count) {
    return ReplyPacket(Bytes(image.begin() + first, image.begin() + first + count));
}

}  // namespace kelvor::testing::engine

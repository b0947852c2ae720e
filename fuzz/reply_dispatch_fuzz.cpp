// The reply dispatcher fed arbitrary replies in every operation state.
//
// The first bytes set the scene: the chip (from the catalog), how the operation starts (one
// of the commands, or the channel's operation fields set directly), the image's fill, the
// verify box's answer and whether the lock byte follows a verify. The rest is what arrives
// on the line, either as a raw byte stream in receive events of a chosen size, or as a list
// of events: well-formed status and data replies (which the fuzzer could hardly checksum by
// itself), raw bytes (repeated at will), replies with a wrong checksum, timer ticks, a hang-up,
// Find Device with an identify reply, and commands given in the middle of a run.
//
// After every event the channel's counts must lie inside its buffers and the gauge inside its
// range, and every request written must be a well-formed packet in a well-formed frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "job/ChipCatalog.h"
#include "job/ChipSetup.h"
#include "job/ImageJob.h"
#include "job/NbfFile.h"
#include "job/OptionView.h"
#include "link/ChannelLink.h"
#include "link/Identify.h"
#include "link/LinkFrame.h"
#include "link/Requests.h"
#include "operations/AppContext.h"
#include "operations/ChannelStatus.h"
#include "operations/Commands.h"
#include "operations/GaugeModel.h"
#include "operations/OperationTimer.h"
#include "operations/ReplyHandlers.h"
#include "tests/support/Fakes.h"

namespace {

using namespace kelvor;

constexpr size_t kSceneBytes = 12;
constexpr size_t kMaxReceiveEvent = 2048;  // the serial component's largest receive event
constexpr size_t kMaxReplyPayload = link::kPacketBufferSize - 10;
constexpr uint8_t kOperations[] = {ops::kOpDownload, ops::kOpErase,        ops::kOpBlankCheck,
                                   ops::kOpProgram,  ops::kOpVerify,       ops::kOpRead,
                                   ops::kOpChipInfo, ops::kOpChipChecksum, ops::kOpWriteLock};

void Require(bool condition) {
    if (!condition) std::abort();
}

void NoWait(uint32_t) {}

class MinimalOptionView : public job::OptionView {
  public:
    job::OptionState ReadOptions() const override { return state; }
    void SetSerialText(std::string_view text) override { state.SNEdit = std::string(text); }
    void SetLockCaption(job::LockPanel, uint8_t, std::string_view) override {}
    void SetLockSiM3Checked(bool checked) override { state.ChkBoxLockSiM3x = checked; }
    void SetSerialControlsEnabled(bool) override {}
    void SetQuantityLimitEnabled(bool) override {}
    void SetStableTimesEnabled(bool) override {}
    job::OptionState state;
};

// Reads the input front to back; past its end every read gives 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    const uint8_t* Take(size_t* n) {
        const size_t left = size_ - at_;
        if (*n > left) *n = left;
        const uint8_t* p = data_ + at_;
        at_ += *n;
        return p;
    }
    [[nodiscard]] bool Empty() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct World {
    ops::AppContext ctx;
    testing::FakeLog log;
    testing::FakeDialogs boxes;
    testing::FakePortList portList;
    testing::FakeShell shell;
    testing::FakeSerialPort port;
    ops::GaugeModel gauge;
    MinimalOptionView options;
    size_t checkedWrites = 0;
    bool readRan = false;  // a chip read has run, which may replace the image
    // Bounds on the work one input may ask for, so that no input runs into the time limit.
    unsigned repeatBudget = 512;
    unsigned tickBudget = 20000;

    World() {
        ctx.Log = &log;
        ctx.Boxes = &boxes;
        ctx.Ports = &portList;
        ctx.Shell = &shell;
        ctx.Options = &options;
        link::ChannelSession& ch = ctx.Channel(1);
        ch.Port = &port;
        ch.Gauge = &gauge;
        portList.AddEntry("fuzz0");
        ctx.SelectedPortName = "fuzz0";
    }
    link::ChannelSession& Ch() { return ctx.Channel(1); }
};

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Every request is a whole frame of one packet: header, payload of the announced length and
// a right checksum. The identify request is the one three-byte packet.
void CheckWrites(World& w) {
    for (; w.checkedWrites < w.port.writes.size(); ++w.checkedWrites) {
        std::vector<uint8_t> frame = w.port.writes[w.checkedWrites];
        Require(frame.size() <= link::kTxFrameSize);
        auto count = static_cast<uint16_t>(frame.size());
        std::vector<uint8_t> packet(link::kPacketBufferSize);
        uint16_t length = 0;
        const uint8_t decoded =
            link::DecodeLinkFrame(frame.data(), &count, packet.data(), packet.size(), &length);
        Require(count == link::kFrameTrailer);
        if (decoded != link::kResultOk) {
            Require(length == 3 && packet[0] == 0xA3 && packet[1] == 0xA5 && packet[2] == 0x35);
            continue;
        }
        Require(length >= 10);
        Require(packet[3] == link::kHeaderMark);
        Require(size_t{Le16(packet.data() + 6)} + 10 == length);
        Require(link::PacketChecksum(packet.data(), 0, length - 3u) ==
                Le16(packet.data() + length - 2));
    }
}

void CheckState(World& w) {
    for (const link::ChannelSession& ch : w.ctx.Channels) {
        if (ch.Operation == ops::kOpRead) w.readRan = true;
        Require(ch.RxCount <= ch.RxBuffer.size());
        Require(ch.PacketLength <= ch.PacketBuffer.size());
    }
    Require(w.gauge.Maximum() >= 0);
    Require(w.gauge.Progress() >= 0 && w.gauge.Progress() <= w.gauge.Maximum());
    CheckWrites(w);
}

// Hands bytes to the receive path as the serial component would: in events of at most
// 2,048 bytes, the first one ending at split.
void Deliver(World& w, const uint8_t* bytes, size_t n, size_t split) {
    size_t at = 0;
    if (split > 0 && split < n) {
        link::ReceiveData(w.ctx, w.Ch(), bytes, split);
        CheckState(w);
        at = split;
    }
    while (at < n) {
        const size_t piece = n - at < kMaxReceiveEvent ? n - at : kMaxReceiveEvent;
        link::ReceiveData(w.ctx, w.Ch(), bytes + at, piece);
        CheckState(w);
        at += piece;
    }
}

// A reply as the programmer frames it.
std::vector<uint8_t> Reply(const uint8_t* payload, uint16_t n, bool goodChecksum) {
    std::vector<uint8_t> packet(size_t{n} + 10);
    packet[0] = 0x93;
    packet[3] = link::kHeaderMark;
    packet[6] = static_cast<uint8_t>(n);
    packet[7] = static_cast<uint8_t>(n >> 8);
    if (n > 0) std::memcpy(packet.data() + 8, payload, n);
    uint16_t sum = link::PacketChecksum(packet.data(), 0, n + 7u);
    if (!goodChecksum) sum = static_cast<uint16_t>(sum ^ 0x0101);
    packet[size_t{n} + 8] = static_cast<uint8_t>(sum);
    packet[size_t{n} + 9] = static_cast<uint8_t>(sum >> 8);
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    frame.resize(
        link::EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()), frame.data()));
    return frame;
}

std::vector<uint8_t> IdentifyReply() {
    static const char kText[] = "Kelvor840GPX V4.2";
    std::vector<uint8_t> packet(link::kIdentityTextOffset + sizeof kText + 2);
    packet[0] = 0xA3;
    packet[1] = 0xA5;
    packet[2] = 0x35;
    packet[3] = sizeof kText - 2;
    std::memcpy(packet.data() + link::kIdentityTextOffset, kText, sizeof kText - 1);
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    frame.resize(
        link::EncodeLinkFrame(packet.data(), static_cast<uint16_t>(packet.size()), frame.data()));
    return frame;
}

void RunCommand(World& w, uint8_t which) {
    switch (which % 7) {
        case 0:
            ops::DownloadCommand(w.ctx);
            break;
        case 1:
            ops::BlankCheckCommand(w.ctx);
            break;
        case 2:
            ops::EraseCommand(w.ctx);
            break;
        case 3:
            ops::ProgramCommand(w.ctx);
            break;
        case 4:
            ops::VerifyCommand(w.ctx);
            break;
        case 5:
            ops::AutoCommand(w.ctx);
            break;
        default:
            ops::ReadChipMemoryCommand(w.ctx);
            break;
    }
    CheckState(w);
}

// Sets the scene from the first kSceneBytes bytes; returns the receive event size of the raw
// stream and whether the rest is a list of events.
uint8_t SetScene(World& w, Input& in, bool* events) {
    const uint16_t chip = in.Word();
    const uint8_t mode = in.Byte();
    const uint8_t fill = in.Byte();
    const uint8_t operation = in.Byte();
    const uint8_t flags = in.Byte();
    const uint16_t blockIndex = in.Word();
    const uint16_t blockLimit = in.Word();
    const uint8_t pages = in.Byte();
    const uint8_t piece = in.Byte();
    *events = (mode & 0x08) != 0;

    job::InitJobSetup(w.ctx);
    job::ChipEntryClick(w.ctx, chip % job::kChipEntryCount);
    job::JobSettings& jobSettings = w.ctx.Job;
    if (jobSettings.FamilyCode == job::kFamilySi4010) {
        jobSettings.ReservedPages = static_cast<uint8_t>(1 + pages % job::kNbfMaxFiles);
    }
    w.ctx.Image.fill(fill);
    jobSettings.ImageLoaded = true;
    jobSettings.FileStart = jobSettings.FlashStart;
    jobSettings.FileEnd = jobSettings.FlashEnd;
    job::CheckImageRange(w.ctx);

    w.boxes.verifyAnswer = (mode & 0x10) != 0 ? ops::VerifyAnswer::Abort : ops::VerifyAnswer::Yes;
    w.options.state.EnSecuChkBox = (mode & 0x80) == 0;
    w.ctx.FoundDeviceCount = 1;
    w.port.open = true;
    w.Ch().Connected = (mode & 0x40) == 0;

    const uint8_t start = mode & 0x07;
    if (start < 7) {
        RunCommand(w, start);
        return piece;
    }
    // The operation fields as any earlier reply could have left them.
    link::ChannelSession& ch = w.Ch();
    ops::StartChannel(w.ctx, ch, jobSettings.FlashSizeKB);
    const size_t pick = operation % (sizeof kOperations + 1);
    ch.Operation = pick < sizeof kOperations ? kOperations[pick] : operation;
    ch.AutoMode = (flags & 0x01) != 0;
    ch.TransferStarted = (flags & 0x02) != 0;
    ch.Busy = (flags & 0x04) == 0;
    ch.BlockIndex = blockIndex;
    ch.BlockLimit = blockLimit;
    CheckState(w);
    return piece;
}

void RawStream(World& w, Input& in, uint8_t pieceByte) {
    const size_t piece = pieceByte == 0 ? kMaxReceiveEvent : pieceByte;
    while (!in.Empty()) {
        size_t n = piece;
        const uint8_t* bytes = in.Take(&n);
        Deliver(w, bytes, n, 0);
    }
}

void Events(World& w, Input& in) {
    std::array<uint8_t, kMaxReplyPayload> payload{};
    while (!in.Empty()) {
        const uint8_t tag = in.Byte();
        const unsigned split32 = tag >> 3;  // where the first receive event ends, in 32nds
        const auto splitAt = [split32](size_t n) { return n * split32 / 32; };
        switch (tag & 0x07) {
            case 0:
            case 3: {  // a status reply, with a right or a wrong checksum
                payload[0] = in.Byte();
                const auto frame = Reply(payload.data(), 1, (tag & 0x07) == 0);
                Deliver(w, frame.data(), frame.size(), splitAt(frame.size()));
                break;
            }
            case 1: {  // a data reply of one repeated byte
                uint16_t n = in.Word();
                if (n > kMaxReplyPayload) n = static_cast<uint16_t>(kMaxReplyPayload);
                std::memset(payload.data(), in.Byte(), n);
                const auto frame = Reply(payload.data(), n, true);
                Deliver(w, frame.data(), frame.size(), splitAt(frame.size()));
                break;
            }
            case 2: {  // raw bytes, repeated: enough of them overrun the receive buffer
                size_t n = in.Byte();
                const uint8_t* bytes = in.Take(&n);
                unsigned repeats = 1 + 16 * split32;
                if (repeats > w.repeatBudget) repeats = w.repeatBudget > 0 ? w.repeatBudget : 1;
                w.repeatBudget -= repeats < w.repeatBudget ? repeats : w.repeatBudget;
                for (unsigned i = 0; i < repeats; ++i) {
                    link::ReceiveData(w.ctx, w.Ch(), bytes, n);
                    CheckState(w);
                }
                break;
            }
            case 4: {  // Timer1 ticks: 1000 end a silent step
                unsigned ticks = 8u * in.Byte();
                if (ticks > w.tickBudget) ticks = w.tickBudget;
                w.tickBudget -= ticks;
                for (unsigned i = 0; i < ticks; ++i) ops::OperationTimerTick(w.ctx);
                CheckState(w);
                break;
            }
            case 5:
                link::RequestHangup(w.ctx, w.Ch());
                CheckState(w);
                break;
            case 6: {  // Find Device and the programmer's answer
                if (w.portList.EntryCount() == 0) w.portList.AddEntry("fuzz0");
                w.ctx.SelectedPortName = "fuzz0";
                link::BitBtnFindDevClick(w.ctx, 1, NoWait);
                CheckState(w);
                const auto frame = IdentifyReply();
                Deliver(w, frame.data(), frame.size(), splitAt(frame.size()));
                break;
            }
            default:
                RunCommand(w, in.Byte());
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSceneBytes) return 0;
    // One allocation for the whole run, a world built in it for every input and taken down
    // again at its end: a new 1 MB image per input would cost more than the input itself, and
    // whatever the world allocates is freed within the same run (or the fuzzer runs every
    // input twice, looking for a leak).
    static_assert(alignof(World) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static void* const storage = ::operator new(sizeof(World));
    struct Teardown {
        World* w;
        ~Teardown() { w->~World(); }
    };
    World* const world = new (storage) World;
    const Teardown teardown{world};
    Input in(data, size);
    bool events = false;
    const uint8_t piece = SetScene(*world, in, &events);
    if (events) {
        Events(*world, in);
    } else {
        RawStream(*world, in, piece);
    }
    // Only a read writes the image: no reply of any other operation may change it.
    if (!world->readRan) {
        const job::ImageBuffer& image = world->ctx.Image;
        const uint8_t fill = data[3];
        // Every byte equals the next one and the first is the fill.
        Require(image[0] == fill &&
                std::memcmp(image.data(), image.data() + 1, image.size() - 1) == 0);
    }
    return 0;
}

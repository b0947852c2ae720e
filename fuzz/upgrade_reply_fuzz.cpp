// The upgrade tool's reply checks. The first input byte chooses the run (search only,
// search and program, search and verify) and whether a release set is present; the rest is
// what the device answers, as chunks of a 16-bit little-endian queue length followed by up to
// that many bytes. The search and the run go through the real link, protocol and workflow
// over a device that serves those chunks; afterwards the reply checks also get the whole
// answer as one decoded frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/UsbSerialDevices.h"
#include "upgrade_tool/ReleaseSet.h"
#include "upgrade_tool/UpgradeLink.h"
#include "upgrade_tool/UpgradeProtocol.h"
#include "upgrade_tool/UpgradeWorkflow.h"

namespace {

using namespace kelvor::platform;
using namespace kelvor::upgrade;

constexpr FtHandle kHandle = 1;
constexpr int kMaxSearchTicks = 64;
constexpr int kMaxSends = 64;

void Require(bool condition) {
    if (!condition) std::abort();
}

// A device whose answers are the input's chunks. A chunk arrives when the link looks at the
// queue and finds it empty; a chunk that is purged before anything of it was read goes back
// to the input, as if it had not arrived yet. A chunk may announce more bytes than it holds.
class ChunkDevice : public UsbSerialDevices {
  public:
    ChunkDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    FtStatus ListDevices(uint32_t* numDevices, void*, uint32_t) override {
        *numDevices = 1;
        return kFtOk;
    }
    FtStatus Open(int, FtHandle* handle) override {
        *handle = kHandle;
        return kFtOk;
    }
    FtStatus GetDeviceInfo(FtHandle, uint32_t* type, uint32_t* id, char* serialNumber,
                           char* description, void*) override {
        *type = 5;
        *id = 0x04036001;
        std::memset(serialNumber, 0, kFtSerialNumberSize);
        std::memcpy(serialNumber, "FZ000001", 8);
        std::memset(description, 0, kFtDescriptionSize);
        return kFtOk;
    }
    FtStatus Close(FtHandle) override { return kFtOk; }
    FtHandle W32CreateFile(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t,
                           FtHandle) override {
        return kHandle;
    }
    bool W32CloseHandle(FtHandle handle) override { return handle == kHandle; }
    bool W32SetupComm(FtHandle, uint32_t, uint32_t) override { return true; }
    bool W32SetCommTimeouts(FtHandle, const FtCommTimeouts*) override { return true; }
    bool W32GetCommState(FtHandle, FtDcb* dcb) override {
        *dcb = FtDcb{};
        return true;
    }
    bool W32SetCommState(FtHandle, const FtDcb*) override { return true; }
    bool W32PurgeComm(FtHandle, uint32_t flags) override {
        if ((flags & kPurgeRxClear) != 0) {
            if (unread_) cursor_ = chunkStart_;
            queue_.clear();
            announced_ = 0;
            unread_ = false;
        }
        return true;
    }
    bool W32EscapeCommFunction(FtHandle, uint32_t) override { return true; }
    bool W32ClearCommError(FtHandle, uint32_t* errors, FtComStat* stat) override {
        if (announced_ == 0) LoadChunk();
        *errors = 0;
        stat->inQueue = announced_;
        stat->outQueue = 0;
        return true;
    }
    bool W32WriteFile(FtHandle, const void*, uint32_t count, uint32_t* written, void*) override {
        *written = count;
        return true;
    }
    bool W32ReadFile(FtHandle, void* buffer, uint32_t count, uint32_t* read, void*) override {
        const size_t n = std::min<size_t>(count, queue_.size() - taken_);
        if (n > 0) std::memcpy(buffer, queue_.data() + taken_, n);
        taken_ += n;
        *read = static_cast<uint32_t>(n);
        const uint32_t consumed = std::min<uint32_t>(count, announced_);
        announced_ -= consumed;
        unread_ = false;
        return true;
    }

  private:
    void LoadChunk() {
        queue_.clear();
        taken_ = 0;
        if (cursor_ + 2 > size_) return;
        chunkStart_ = cursor_;
        const uint32_t length = data_[cursor_] | uint32_t{data_[cursor_ + 1]} << 8;
        cursor_ += 2;
        const size_t held = std::min<size_t>(length, size_ - cursor_);
        if (held > 0) queue_.assign(data_ + cursor_, data_ + cursor_ + held);
        cursor_ += held;
        announced_ = length;
        unread_ = true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t cursor_ = 0;
    size_t chunkStart_ = 0;
    std::vector<uint8_t> queue_;
    size_t taken_ = 0;
    uint32_t announced_ = 0;
    bool unread_ = false;
};

const ReleaseSet& FuzzReleaseSet() {
    static const auto set = [] {
        auto s = std::make_unique<ReleaseSet>();
        s->commonMask = 0x3C;
        s->keyTableLength = kKeyTableMin;
        for (size_t i = 0; i < kKeyTableMin; ++i) s->keyTable[i] = static_cast<uint8_t>(17 * i);
        s->v3.evenMask = 0x11;
        s->v3.oddMask = 0x22;
        s->v3.expectedSum1 = 0x1234;
        s->v3.expectedSum2 = 0x5678;
        s->v1.expectedSum1 = 0x9ABC;
        s->v1.expectedSum2 = 0xDEF0;
        for (size_t i = 0; i < kReleaseImageBytes; ++i) {
            s->v3.bytes[i] = static_cast<uint8_t>(i);
            s->v1.bytes[i] = static_cast<uint8_t>(~i);
        }
        return s;
    }();
    return *set;
}

void CheckIdentification(const Identification& id) {
    Require(std::memchr(id.kernelIdentity, 0, sizeof id.kernelIdentity) != nullptr);
    Require(std::memchr(id.description, 0, sizeof id.description) != nullptr);
    Require(DeviceLabelText(id).size() <= 6 + kDescriptionShown);
}

void Search(UpgradeProtocol& protocol) {
    DeviceSearch search(protocol);
    for (int i = 0; i < kMaxSearchTicks; ++i) {
        const SearchStep step = search.Tick();
        if (step.event == SearchEvent::Found) {
            CheckIdentification(protocol.Id());
            return;
        }
        if (step.exhausted) return;
    }
    std::abort();  // the search must run out of ticks by itself
}

void Run(UpgradeProtocol& protocol, RunKind kind) {
    UpgradeRun run(protocol);
    run.Begin(kind);
    for (int sends = 0; sends < kMaxSends; ++sends) {
        run.SendTick();
        RunStep step = RunStep::Polling;
        for (int polls = 0; polls <= kPollLimit && step == RunStep::Polling; ++polls) {
            step = run.PollTick();
            Require(run.PollCount() <= kPollLimit);
            Require(run.BarPosition() >= 0 && run.BarPosition() <= run.BarMaximum() + 1);
        }
        Require(step != RunStep::Polling);  // the poll limit ends a silent device
        if (step == RunStep::Finished) return;
        const uint16_t address = run.CurrentBlockAddress();
        Require(address >= protocol.Id().regionStart && address < protocol.Id().regionEnd);
    }
    std::abort();  // a run sends one block per block of the region
}

// The upgrade link's decoding read plainly: from the first delimiter to the next one or the
// end; a bad escape pair keeps its second byte and marks the frame.
UpgradeResult ExpectedDecode(const uint8_t* rx, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    size_t s = 0;
    while (s < n && rx[s] != 0xC0) ++s;
    if (s + 1 >= n) return kUpgradeShortFrame;
    UpgradeResult result = kUpgradeOk;
    bool escape = false;
    for (size_t i = s + 1; i < n && rx[i] != 0xC0; ++i) {
        const uint8_t b = rx[i];
        if (escape) {
            escape = false;
            if (b == 0xDC) {
                out->push_back(0xC0);
            } else if (b == 0xDD) {
                out->push_back(0xDB);
            } else {
                out->push_back(b);
                result = kUpgradeBadEscape;
            }
        } else if (b == 0xDB) {
            escape = true;
        } else {
            out->push_back(b);
        }
    }
    return result;
}

// The checks on the decoded input as a whole, with the buffer sizes the link uses.
void CheckDecoded(const uint8_t* data, size_t size) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(size, kReceiveBufferSize));
    std::vector<uint8_t> received(data, data + n);
    std::vector<uint8_t> frame(kFrameBufferSize);
    uint16_t length = 0xFFFF;
    const UpgradeResult decoded =
        DecodeUpgradeFrame(received.data(), n, frame.data(), frame.size(), &length);
    std::vector<uint8_t> expected;
    Require(decoded == ExpectedDecode(received.data(), n, &expected));
    Require(length == expected.size() && length <= frame.size());
    if (length > 0) Require(std::memcmp(frame.data(), expected.data(), length) == 0);
    // Exactly sized, so that a check reading past the decoded reply is caught.
    std::vector<uint8_t> reply(frame.data(), frame.data() + length);
    (void)CheckProgramReplyBytes(reply.data(), length);
    (void)CheckVerifyReplyBytes(reply.data(), length);
    if (length >= kVerifyReplySize) (void)EvaluateVerifyReply(reply.data(), Identification{});
    Identification id;
    (void)ApplyIdentifyReply(reply.data(), length, &FuzzReleaseSet(), &id);
    CheckIdentification(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t scenario = data[0];
    // Exactly sized, so that the device's chunks cannot be read past the input.
    const std::vector<uint8_t> answers(data + 1, data + size);

    ChunkDevice device(answers.data(), answers.size());
    UpgradeLink link(device);
    Require(link.OpenDevice("FZ000001") == kUpgradeOk);
    UpgradeProtocol protocol(link, nullptr);
    if ((scenario & 0x04) != 0) protocol.SetReleaseSet(&FuzzReleaseSet());

    Search(protocol);
    switch (scenario & 0x03) {
        case 1:
            Run(protocol, RunKind::Program);
            break;
        case 2:
            Run(protocol, RunKind::Verify);
            break;
        default:
            break;
    }
    CheckDecoded(answers.data(), answers.size());
    return 0;
}

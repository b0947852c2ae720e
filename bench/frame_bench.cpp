// Framing cost per byte: encode and decode of a 4,170-byte packet (a 4 KB block request
// with its header, common block and checksum), for plain bytes and for worst-case bytes.

#include <array>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "link/LinkFrame.h"

namespace {

constexpr uint16_t kPacketSize = 4170;

// Mixed content: every byte value, the two escaped ones included, as real images have.
std::vector<uint8_t> MixedPacket() {
    std::vector<uint8_t> p(kPacketSize);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 131u + 7u) & 0xFFu);
    return p;
}

std::vector<uint8_t> PacketOf(int kind) {
    if (kind == 1) return std::vector<uint8_t>(kPacketSize, 0xC0);  // every byte escaped
    if (kind == 2) return std::vector<uint8_t>(kPacketSize, 0x55);  // nothing escaped
    return MixedPacket();
}

void LabelKind(benchmark::State& state, int kind) {
    state.SetLabel(kind == 1 ? "all escaped" : kind == 2 ? "none escaped" : "mixed");
}

void BM_EncodeLinkFrame(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::vector<uint8_t> packet = PacketOf(kind);
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    for (auto _ : state) {
        const uint16_t n = kelvor::link::EncodeLinkFrame(packet.data(), kPacketSize, frame.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketSize);
    LabelKind(state, kind);
}
BENCHMARK(BM_EncodeLinkFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_DecodeLinkFrame(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::vector<uint8_t> packet = PacketOf(kind);
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    const uint16_t frameLength =
        kelvor::link::EncodeLinkFrame(packet.data(), kPacketSize, frame.data());
    // Without the trailer nothing follows the frame, so decoding consumes it without moving
    // a byte: the same buffer serves every round.
    const uint16_t withoutTrailer =
        static_cast<uint16_t>(frameLength - kelvor::link::kFrameTrailer);
    std::vector<uint8_t> decoded(kPacketSize);
    {
        uint16_t count = withoutTrailer;
        uint16_t length = 0;
        if (kelvor::link::DecodeLinkFrame(frame.data(), &count, decoded.data(), decoded.size(),
                                          &length) != 0 ||
            length != kPacketSize || decoded != packet) {
            state.SkipWithError("the frame does not decode to its packet");
            return;
        }
    }
    for (auto _ : state) {
        uint16_t count = withoutTrailer;
        uint16_t length = 0;
        const uint8_t r = kelvor::link::DecodeLinkFrame(frame.data(), &count, decoded.data(),
                                                        decoded.size(), &length);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketSize);
    LabelKind(state, kind);
}
BENCHMARK(BM_DecodeLinkFrame)->Arg(0)->Arg(1)->Arg(2);

// The receive path's frame test and the reply check run over every reply as well.
void BM_HasCompleteFrame(benchmark::State& state) {
    const std::vector<uint8_t> packet = MixedPacket();
    std::vector<uint8_t> frame(2 * packet.size() + 7);
    const uint16_t frameLength =
        kelvor::link::EncodeLinkFrame(packet.data(), kPacketSize, frame.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvor::link::HasCompleteFrame(frame.data(), frameLength));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frameLength);
}
BENCHMARK(BM_HasCompleteFrame);

void BM_PacketChecksum(benchmark::State& state) {
    const std::vector<uint8_t> packet = MixedPacket();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvor::link::PacketChecksum(packet.data(), 0, kPacketSize - 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketSize);
}
BENCHMARK(BM_PacketChecksum);

}  // namespace

BENCHMARK_MAIN();

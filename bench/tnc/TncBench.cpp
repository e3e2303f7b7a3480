// SPDX-License-Identifier: GPL-3.0-or-later
// A ten-minute pass at 38400 baud (about 2.3 MB: pieces of 512 bytes joined
// by the SeparatorPdu) arriving in receive events of 64 bytes, as a 38400-baud
// line delivers them. The time per event is measured over the first, a middle
// and the last tenth of the stream: with the incremental re-parse it stays
// flat while the receive buffer grows. For contrast, the plain re-parse of
// the whole buffer, which is what every event would cost without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "NetworkFrame.h"
#include "PduLiveReceiver.h"
#include "SeparatorPdu.h"
#include "Sequence.h"
#include "TelemetryWriters.h"

namespace {

using namespace orvex;
using orvex::bench::Sequence;

constexpr std::size_t kPassSeconds = 600;
constexpr std::size_t kPassBytes = kPassSeconds * kTncBytesPerSecond; // 2 304 000
constexpr std::size_t kEventBytes = 64;
constexpr std::size_t kTenth = kPassBytes / 10;

// The pass: as many whole pieces as fit the ten minutes of line time.
const std::vector<std::uint8_t>& Pass()
{
    static const auto stream = [] {
        Sequence sequence{7};
        std::vector<std::uint8_t> out;
        out.reserve(kPassBytes);
        for (int i = 0; out.size() + kSeparatorPdu.size() + kTncDefaultPiece <= kPassBytes; ++i) {
            FrameContents desc =
                NetworkFrame(i, sequence, bench::kPassStart + (i * 518) / kTncBytesPerSecond);
            auto image = BuildFrameImage(desc);
            if (ContainsSeparatorPdu(image))
                continue; // it would be cut apart on receipt; the next one will do
            AppendTncPiece(out, TncPiece(image));
        }
        return out;
    }();
    return stream;
}

struct QuietHost : LiveHost {};

struct Receiving {
    DecoderState state;
    QuietHost host;
    PduLiveReceiver receiver{state, host};

    Receiving()
    {
        InitialiseDecoder(state);
        state.SourceFilter = kFilterAllSats;
        receiver.startReceiving();
    }
    // Receive events of kEventBytes from byte from up to byte to.
    void receive(std::size_t from, std::size_t to)
    {
        const std::span<const std::uint8_t> pass(Pass());
        for (std::size_t at = from; at < to; at += kEventBytes)
            receiver.OnComm(kCommEventReceive, pass.subspan(at, std::min(kEventBytes, to - at)));
    }
};

// Arg: the tenth of the stream (0 = first, 9 = last) whose events are timed.
void BM_TncEventsInTenth(benchmark::State& bench)
{
    const auto tenth = static_cast<std::size_t>(bench.range(0));
    const std::size_t from = tenth * kTenth;
    const std::size_t to = tenth == 9 ? Pass().size() : from + kTenth;
    const std::size_t events = (to - from + kEventBytes - 1) / kEventBytes;
    std::unique_ptr<Receiving> live;
    for (auto _ : bench) {
        bench.PauseTiming();
        live = std::make_unique<Receiving>();
        live->receive(0, from); // the buffer as it stands when the tenth begins
        bench.ResumeTiming();
        live->receive(from, to);
    }
    bench.counters["events"] = static_cast<double>(events);
    bench.counters["buffer_MB_at_start"] = static_cast<double>(from) / 1e6;
    // Seconds per event, shown with an SI prefix (ns, us).
    bench.counters["per_event"] =
        benchmark::Counter(static_cast<double>(events),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    bench.counters["frames_at_end"] = live ? live->state.frameCount : 0;
}
BENCHMARK(BM_TncEventsInTenth)
    ->Arg(0)
    ->Arg(5)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// Arg: the tenth at whose end the whole buffer is decoded again.
void BM_PlainReparseAfterTenth(benchmark::State& bench)
{
    const auto tenth = static_cast<std::size_t>(bench.range(0));
    const std::size_t size = tenth == 9 ? Pass().size() : (tenth + 1) * kTenth;
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    state->SourceFilter = kFilterAllSats;
    state->ReceiveBuffer.assign(Pass().begin(), Pass().begin() + static_cast<std::ptrdiff_t>(size));
    for (auto _ : bench) {
        bench.PauseTiming();
        state->frames.clear(); // kept bytes of earlier rounds
        state->HexFrameList.clear();
        bench.ResumeTiming();
        benchmark::DoNotOptimize(FullReparseReceiveBuffer(*state));
    }
    bench.counters["buffer_MB"] = static_cast<double>(size) / 1e6;
    bench.counters["frames"] = state->frameCount;
}
BENCHMARK(BM_PlainReparseAfterTenth)->Arg(0)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

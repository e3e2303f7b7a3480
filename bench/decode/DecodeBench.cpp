// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding big inputs held in memory: a KISS log and a PDU text dump of the
// same 100 000 frames, EPS and ADCS from all eight transceivers. The stores
// fill after the first 1000 records of each kind; every frame is still
// counted, logged and dumped, as in a long log read by the window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "KissReader.h"
#include "NetworkFrame.h"
#include "Sequence.h"
#include "TelemetryWriters.h"
#include "TextDumpReader.h"

namespace {

using namespace orvex;
using orvex::bench::Sequence;

constexpr int kFrames = 100'000;

// Frame images with every parameter of their kind set to some raw value in
// its reader's range.
const std::vector<std::vector<std::uint8_t>>& Images()
{
    static const auto images = [] {
        Sequence sequence{1};
        std::vector<std::vector<std::uint8_t>> out;
        out.reserve(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            FrameContents desc = NetworkFrame(i, sequence, bench::kPassStart + i / 4);
            desc.headerWordA = i % 1024;
            out.push_back(BuildFrameImage(desc));
        }
        return out;
    }();
    return images;
}

template <typename Decode>
void RunDecode(benchmark::State& bench, const std::vector<std::uint8_t>& bytes, Decode decode)
{
    std::unique_ptr<DecoderState> state;
    for (auto _ : bench) {
        bench.PauseTiming();
        state = std::make_unique<DecoderState>();
        InitialiseDecoder(*state);
        state->SourceFilter = kFilterAllSats;
        bench.ResumeTiming();
        decode(*state, bytes);
        benchmark::DoNotOptimize(state->frameCount);
    }
    if (state && state->frameCount != kFrames)
        bench.SkipWithError("not every frame was decoded");
    bench.SetItemsProcessed(bench.iterations() * kFrames);
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(bytes.size()));
    bench.counters["frames"] = kFrames;
    bench.counters["input_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_DecodeKissLog(benchmark::State& bench)
{
    static const auto bytes = WriteTelemetry(TelemetryFormat::Kiss, Images());
    RunDecode(bench, bytes, [](DecoderState& s, const std::vector<std::uint8_t>& b) {
        KissDeframer deframer;
        deframer.feed(b, [&](const KissFrameView& frame) { DecodeKissFrame(s, frame); });
    });
}
BENCHMARK(BM_DecodeKissLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeTextDump(benchmark::State& bench)
{
    static const auto bytes = WriteTelemetry(TelemetryFormat::TextDump, Images());
    RunDecode(bench, bytes, [](DecoderState& s, const std::vector<std::uint8_t>& b) {
        TextDumpDecoder decoder(s);
        decoder.feed(b);
        decoder.finish();
    });
}
BENCHMARK(BM_DecodeTextDump)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

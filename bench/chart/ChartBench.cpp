// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window waits for a chart: one series and a triplet over full
// stores of 1000 records, drawn into the QCustomPlot widget and painted.
#include <benchmark/benchmark.h>

#include <memory>

#include "FrameBuilder.h"
#include "FrameDecoder.h"
#include "HistoryChart.h"
#include "KissReader.h"
#include "QcpChart.h"

namespace orvex {
namespace {

class NoKeys : public KeyStateSource {
public:
    std::uint16_t GetAsyncKeyState(int) override { return 0; }
};

class QuietHost : public ChartHost {};

// Full stores: 1000 EPS and 1000 ADCS records from eight sources.
std::unique_ptr<DecoderState> FullStores()
{
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    for (int k = 0; k < kStoreCapacity; ++k) {
        const MissionTime time = 571'000'000 + 30 * k;
        for (const bool eps : {true, false}) {
            FrameContents desc;
            desc.pduType = eps ? 9 : 0;
            desc.source = k % 8;
            desc.rawTime = RawTimeOf(time);
            desc.values = eps ? std::map<int, double>{{17, 10 + k % 13}}
                              : std::map<int, double>{{47, k % 5}, {48, -(k % 7)}, {49, k % 3}};
            const std::vector<std::uint8_t> image = BuildFrameImage(desc);
            PlaceKissFrame(*state, std::span(image).subspan(1));
            DecodeFrame(*state);
        }
    }
    return state;
}

struct Bench {
    std::unique_ptr<DecoderState> state = FullStores();
    QcpChart chart;
    NoKeys keys;
    QuietHost host;
    HistoryChart history{*state, chart, keys, host};
    Bench()
    {
        chart.resize(780, 310);
        chart.show();
    }
};

// Times one drawing, from the data handed over to the painted widget.
template <typename Draw> void TimeDrawing(benchmark::State& s, Bench& bench, Draw draw)
{
    for (auto _ : s) {
        draw();
        bench.chart.refresh();
        benchmark::DoNotOptimize(bench.chart.grab());
    }
    s.counters["rows"] = bench.chart.rowCount();
}

void BM_DrawOneSeries1000Rows(benchmark::State& s)
{
    Bench bench;
    TimeDrawing(s, bench, [&] { bench.history.DrawParameterChart(17); });
}
BENCHMARK(BM_DrawOneSeries1000Rows)->Unit(benchmark::kMillisecond);

void BM_DrawTriplet1000Rows(benchmark::State& s)
{
    Bench bench;
    TimeDrawing(s, bench, [&] { bench.history.DrawTripletChart(47, 48, 49); });
}
BENCHMARK(BM_DrawTriplet1000Rows)->Unit(benchmark::kMillisecond);

void BM_DrawLines1000Rows(benchmark::State& s)
{
    Bench bench;
    bench.history.setBarChart(false);
    TimeDrawing(s, bench, [&] { bench.history.DrawParameterChart(17); });
}
BENCHMARK(BM_DrawLines1000Rows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvex

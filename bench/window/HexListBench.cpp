// SPDX-License-Identifier: GPL-3.0-or-later
// List1 with a million rows: telling the view about them, painting a
// screenful, and jumping to the end must each stay instant.
#include <benchmark/benchmark.h>

#include <QListView>

#include <memory>

#include "DecoderState.h"
#include "HexListModel.h"

namespace orvex {
namespace {

constexpr int kRows = 1'000'000;

// A million listed frames of 84 bytes each.
std::unique_ptr<DecoderState> MillionFrames()
{
    // Each row's 84 bytes are (k + i) mod 256, so row 300 starts with 44 and neighbouring rows
    // differ; FrameBuffer is refilled before each frames.add.
    auto state = std::make_unique<DecoderState>();
    for (int k = 0; k < kRows; ++k) {
        for (int i = 0; i < 84; ++i)
            state->FrameBuffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k + i);
        state->HexFrameList.push_back(
            state->frames.add(std::span(state->FrameBuffer.data(), 84), {571'000'000 + k, 9, 1, 2}));
    }
    return state;
}

DecoderState& Shared()
{
    // Built once, on the first call, and shared by both benchmarks, so filling a million frames is
    // never timed.
    static const std::unique_ptr<DecoderState> state = MillionFrames();
    return *state;
}

QListView* MakeView(HexListModel& model)
{
    auto* view = new QListView;
    // Uniform sizes let the view take every row's height from one item instead of measuring a
    // million.
    view->setUniformItemSizes(true);
    view->setModel(&model);
    view->resize(760, 180);
    view->show();
    return view;
}

void BM_ShowMillionRows(benchmark::State& s)
{
    DecoderState& state = Shared();
    for (auto _ : s) {
        // A fresh model and view each iteration, so the timing covers telling a new view about
        // every row and painting one screenful through grab.
        HexListModel model(state);
        std::unique_ptr<QListView> view(MakeView(model));
        model.refresh();
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_ShowMillionRows)->Unit(benchmark::kMillisecond);

void BM_JumpToEndOfMillionRows(benchmark::State& s)
{
    DecoderState& state = Shared();
    HexListModel model(state);
    std::unique_ptr<QListView> view(MakeView(model));
    model.refresh();
    bool atEnd = false;
    for (auto _ : s) {
        // Alternating ends makes every iteration a jump across the whole list.
        atEnd ? view->scrollToTop() : view->scrollToBottom();
        atEnd = !atEnd;
        benchmark::DoNotOptimize(view->grab());
    }
}
BENCHMARK(BM_JumpToEndOfMillionRows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orvex

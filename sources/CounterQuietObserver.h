// SPDX-License-Identifier: GPL-3.0-or-later
// Holding the frame counter back while a reader decodes many frames in one go.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "DecoderState.h"

namespace orvex {

// Takes the place of state.observer while it lives and passes everything on
// but the per-frame counter updates. It keeps the last count it held back and
// passes that on just before any message, so the observer still hears a
// frame's count before what the same frame made the decoder say.
class CounterQuietObserver : public DecoderObserver {
public:
    explicit CounterQuietObserver(DecoderState& state);
    // Puts the observer it stood in for back; a count still held back is dropped.
    ~CounterQuietObserver() override;
    CounterQuietObserver(const CounterQuietObserver&) = delete;
    CounterQuietObserver& operator=(const CounterQuietObserver&) = delete;

    void frameCountChanged(std::int32_t frameCount) override;
    void storeFull(TelemetryKind kind) override;

    // Passes on the count held back since the last one passed on, if any.
    void forwardPending();

private:
    DecoderState& m_state;
    DecoderObserver* m_inner;
    std::optional<std::int32_t> m_pending;
};

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CounterQuietObserver.h"

namespace orvex {

// The observer installed before, possibly null, is saved so that the destructor can put the same
// pointer back.
CounterQuietObserver::CounterQuietObserver(DecoderState& state) : m_state(state), m_inner(state.observer)
{
    m_state.observer = this;
}

CounterQuietObserver::~CounterQuietObserver()
{
    m_state.observer = m_inner;
}

void CounterQuietObserver::frameCountChanged(std::int32_t frameCount)
{
    // Only the latest count is kept: five frames decoded in one feed leave just the fifth count
    // pending.
    m_pending = frameCount;
}

void CounterQuietObserver::storeFull(TelemetryKind kind)
{
    forwardPending();
    if (m_inner)
        m_inner->storeFull(kind);
}

void CounterQuietObserver::forwardPending()
{
    if (!m_pending)
        return;
    // The count is cleared before the inner observer hears it, so one held-back count is forwarded
    // at most once.
    const std::int32_t count = *m_pending;
    m_pending.reset();
    if (m_inner)
        m_inner->frameCountChanged(count);
}

} // namespace orvex

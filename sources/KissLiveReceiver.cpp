// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissLiveReceiver.h"

#include "CounterQuietObserver.h"
#include "KissReader.h"

namespace orvex {

KissLiveReceiver::KissLiveReceiver(DecoderState& state, LiveHost& host) : m_state(state), m_host(host) {}

void KissLiveReceiver::startReceiving()
{
    m_state.ReceiveBuffer.clear();
    m_state.frameCount = 0;
    m_state.storesRoll = true;
    m_deframer.reset();
    m_bytes = 0;
    m_frames = 0;
}

void KissLiveReceiver::receive(std::span<const std::uint8_t> bytes)
{
    // The total wraps like the 32-bit counter it is, without overflowing.
    m_state.receivedTotal = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_state.receivedTotal) +
                                                      static_cast<std::uint32_t>(bytes.size()));
    m_bytes += bytes.size();
    m_state.storesRoll = true;
    m_host.setStatusText(
        ReceiveStatusText(m_state.receivedTotal, static_cast<std::size_t>(m_bytes), m_host.lastCount()));

    DecoderObserver* const observer = m_state.observer;
    bool decoded = false;
    {
        // The counter is told once per event, not once per frame.
        CounterQuietObserver quiet(m_state);
        m_deframer.feed(bytes, [&](const KissFrameView& frame) {
            ++m_frames;
            if (!DecodeKissFrame(m_state, frame))
                return;
            decoded = true;
            recordDecoded(m_state, true);
            // The capture keeps what the frame buffer keeps: the first
            // kKissKeptBytes bytes of a longer frame.
            frameComplete(frame.kept);
        });
    }
    if (observer && decoded)
        observer->frameCountChanged(m_state.frameCount);

    m_host.setLastCount(std::to_string(m_frames));
    m_host.setTypeStatsList(TypeStatsList(m_state));
    m_host.showTimeSpan();
}

void KissLiveReceiver::lineEvent(int code)
{
    if (const auto message = CommEventMessage(code))
        m_host.setStatusText(*message + "\r\n");
}

} // namespace orvex

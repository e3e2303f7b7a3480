// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveRecords.h"

#include "ArchiveRecords.h"

namespace orvex {

namespace {

// Frames kept in the decoder's frame archive before it is emptied: nothing
// is listed from it.
constexpr std::size_t kFramesKept = 4096;

} // namespace

LiveRecords::LiveRecords(LimitsTable limits)
    : m_state(std::make_unique<DecoderState>()), m_judge(std::move(limits))
{
    InitialiseDecoder(*m_state);
    m_state->SourceFilter = kFilterAllSats;
    m_state->frames.setKeepBytes(false);
}

LiveRecords::~LiveRecords() = default;

void LiveRecords::frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
{
    DecoderState& state = *m_state;
    const std::int16_t eps = state.epsCount;
    const std::int16_t adcs = state.adcsCount;
    archive::DecodeStoredFrame(state, kissFrame);
    if (state.frames.size() >= kFramesKept) {
        state.frames.clear();
        state.FrameLog.clear();
        state.HexFrameList.clear();
    }
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        std::int16_t& count = kind == TelemetryKind::Eps ? state.epsCount : state.adcsCount;
        if (count == (kind == TelemetryKind::Eps ? eps : adcs))
            continue;
        const TelemetryRecord& record = StoreOf(state, kind)[static_cast<std::size_t>(count)];
        // The store only passes records through.
        if (count == kStoreCapacity)
            count = 0;
        ++m_records;
        if (m_handlers.record)
            m_handlers.record(kind, record, receivedMs);
        for (const EpisodeEvent& event : m_judge.judge(kind, record))
            if (m_handlers.episode)
                m_handlers.episode(event);
    }
}

void LiveRecords::setLimits(LimitsTable limits)
{
    for (const EpisodeEvent& event : m_judge.setLimits(std::move(limits)))
        if (m_handlers.episode)
            m_handlers.episode(event);
}

} // namespace orvex

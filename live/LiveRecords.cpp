// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveRecords.h"

#include "ArchiveRecords.h"

namespace orvex {

namespace {

// Frames kept in the decoder's frame archive before it is emptied: nothing
// is listed from it.
constexpr std::size_t kFramesKept = 4096;

} // namespace

LiveRecords::LiveRecords() : m_state(std::make_unique<DecoderState>())
{
    InitialiseDecoder(*m_state);
    m_state->SourceFilter = kFilterAllSats;
    m_state->frames.setKeepBytes(false);
    m_decoder = std::make_unique<archive::StoredFrameDecoder>(*m_state);
}

LiveRecords::~LiveRecords() = default;

void LiveRecords::frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
{
    DecoderState& state = *m_state;
    // Counts before decoding: a count that differs afterwards means the frame stored a record of
    // that kind.
    const std::int16_t eps = state.epsCount;
    const std::int16_t adcs = state.adcsCount;
    m_decoder->decode(kissFrame);
    // Once 4096 frames are held, the frames, the log and the hex list are emptied together, so
    // their rows stay in step; the record counts are untouched.
    if (state.frames.size() >= kFramesKept) {
        state.frames.clear();
        state.FrameLog.clear();
        state.HexFrameList.clear();
    }
    for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs}) {
        std::int16_t& count = kind == TelemetryKind::Eps ? state.epsCount : state.adcsCount;
        if (count == (kind == TelemetryKind::Eps ? eps : adcs))
            continue;
        // The record is taken before the count is reset below, so the handler gets the one just
        // decoded.
        const TelemetryRecord& record = StoreOf(state, kind)[static_cast<std::size_t>(count)];
        // The store only passes records through.
        if (count == kStoreCapacity)
            count = 0;
        // Counted even when no handler is set.
        ++m_records;
        if (m_handler)
            m_handler(kind, record, receivedMs);
    }
}

} // namespace orvex

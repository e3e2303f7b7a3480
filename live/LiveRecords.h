// SPDX-License-Identifier: GPL-3.0-or-later
// The record of every live frame, decoded on its own as the archive decodes
// a kept frame (the same DecodeFrame, whatever the window's stores keep),
// and judged against the limits as it comes: what the station logs and what
// MQTT publishes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "DecoderState.h"
#include "Limits.h"
#include "RecordJudge.h"

namespace orvex {

class LiveRecords {
public:
    struct Handlers {
        // Each record, with its frame's reception time (ms since 1970 UTC).
        std::function<void(TelemetryKind kind, const TelemetryRecord& record, std::int64_t receivedMs)>
            record;
        // Each episode a record (or new limits) opened, worsened or closed.
        std::function<void(const EpisodeEvent& event)> episode;
    };

    explicit LiveRecords(LimitsTable limits = {});
    ~LiveRecords();
    LiveRecords(const LiveRecords&) = delete;
    LiveRecords& operator=(const LiveRecords&) = delete;

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // One live frame (command byte first): its record, if it makes one, to
    // the handlers, then what it did to the episodes.
    void frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs);
    // Limits read again: episodes of parameters left without limits close.
    void setLimits(LimitsTable limits);

    const RecordJudge& judge() const { return m_judge; }
    // Records decoded so far.
    std::uint64_t records() const { return m_records; }

private:
    std::unique_ptr<DecoderState> m_state;
    RecordJudge m_judge;
    Handlers m_handlers;
    std::uint64_t m_records = 0;
};

} // namespace orvex

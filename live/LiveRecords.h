// SPDX-License-Identifier: GPL-3.0-or-later
// The record of every live frame, decoded on its own as the archive decodes
// a kept frame (the same DecodeFrame, whatever the window's stores keep):
// what MQTT publishes and the station judges (AlarmWatch).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "DecoderState.h"

namespace orvex {

namespace archive {
class StoredFrameDecoder;
}

class LiveRecords {
public:
    // Each record, with its frame's reception time (ms since 1970 UTC).
    using Handler =
        std::function<void(TelemetryKind kind, const TelemetryRecord& record, std::int64_t receivedMs)>;

    LiveRecords();
    ~LiveRecords();
    LiveRecords(const LiveRecords&) = delete;
    LiveRecords& operator=(const LiveRecords&) = delete;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // One live frame (command byte first): its record, if it makes one, to
    // the handler.
    void frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs);

    // Records decoded so far.
    std::uint64_t records() const { return m_records; }

private:
    std::unique_ptr<DecoderState> m_state;
    std::unique_ptr<archive::StoredFrameDecoder> m_decoder; // into m_state
    Handler m_handler;
    std::uint64_t m_records = 0;
};

} // namespace orvex

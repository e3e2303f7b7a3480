// SPDX-License-Identifier: GPL-3.0-or-later
#include "LivePublication.h"

namespace orvex {

LivePublication::LivePublication(std::string station) : m_station(std::move(station))
{
    // Each decoded record goes first to the broker, when publishTo named one, then to the
    // observer; the reception time is passed to the publisher as unsigned.
    m_records.setHandler([this](TelemetryKind kind, const TelemetryRecord& record, std::int64_t receivedMs) {
        if (m_publisher)
            m_publisher->publish(kind, record, static_cast<std::uint64_t>(receivedMs), m_station);
        if (m_recordObserver)
            m_recordObserver(kind, record);
    });
}

void LivePublication::attach(LiveSourceController& controller)
{
    // Every frame the controller hands over takes the same path as a call to frame().
    controller.setFrameListener([this](std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs) {
        frame(kissFrame, receivedMs);
    });
}

} // namespace orvex

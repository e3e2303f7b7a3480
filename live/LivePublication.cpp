// SPDX-License-Identifier: GPL-3.0-or-later
#include "LivePublication.h"

namespace orvex {

LivePublication::LivePublication(std::string station, LimitsTable limits)
    : m_records(std::move(limits)), m_station(std::move(station))
{
    m_records.setHandlers(
        {[this](TelemetryKind kind, const TelemetryRecord& record, std::int64_t receivedMs) {
             if (m_publisher)
                 m_publisher->publish(kind, record, static_cast<std::uint64_t>(receivedMs), m_station);
         },
         [this](const EpisodeEvent& event) {
             if (m_episodeObserver)
                 m_episodeObserver(event);
             if (m_publisher)
                 m_publisher->publish(event, m_station);
         }});
}

void LivePublication::attach(LiveSourceController& controller)
{
    controller.setFrameListener([this](std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs) {
        frame(kissFrame, receivedMs);
    });
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// What the station and the window publish of every live frame beyond the
// capture and the archive: its record, over MQTT when a broker is named,
// then handed to the owner, whose AlarmWatch judges it (the window's judges
// its framing's records instead); the episode changes the owner's watch
// finds are published here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "AlarmEpisodes.h"
#include "LiveRecords.h"
#include "LiveSourceController.h"
#include "MqttPublisher.h"

namespace orvex {

class LivePublication {
public:
    // station: the name the messages carry (empty: null). Until publishTo,
    // nothing is published.
    explicit LivePublication(std::string station);

    // Records and episodes from now on go to this broker too.
    void publishTo(MqttLocation broker) { m_publisher = std::make_unique<MqttPublisher>(std::move(broker)); }

    // Each record, once it is handed to the publisher.
    void setRecordObserver(std::function<void(TelemetryKind kind, const TelemetryRecord& record)> observer)
    {
        m_recordObserver = std::move(observer);
    }
    // One live frame (command byte first) with its reception time.
    void frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
    {
        m_records.frame(kissFrame, receivedMs);
    }
    // Every frame the controller receives from now on; the publication must
    // outlive the controller's reception.
    void attach(LiveSourceController& controller);
    // An episode a live record or new limits opened, worsened or closed.
    void publish(const EpisodeEvent& event)
    {
        if (m_publisher)
            m_publisher->publish(event, m_station);
    }

    // nullptr without a broker.
    MqttPublisher* publisher() { return m_publisher.get(); }
    const MqttPublisher* publisher() const { return m_publisher.get(); }

private:
    std::unique_ptr<MqttPublisher> m_publisher;
    LiveRecords m_records;
    std::string m_station;
    std::function<void(TelemetryKind kind, const TelemetryRecord& record)> m_recordObserver;
};

} // namespace orvex

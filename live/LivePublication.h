// SPDX-License-Identifier: GPL-3.0-or-later
// What the station and the window make of every live frame beyond the
// capture and the archive: its record judged against the limits, the alarm
// episodes it opens, worsens or closes told to an observer, and records and
// episodes published over MQTT when a broker is named.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "LiveRecords.h"
#include "LiveSourceController.h"
#include "MqttPublisher.h"

namespace orvex {

class LivePublication {
public:
    // station: the name the messages carry (empty: null). Until publishTo,
    // the records are judged and nothing is published.
    explicit LivePublication(std::string station, LimitsTable limits = {});

    // Records and episodes from now on go to this broker too.
    void publishTo(MqttLocation broker) { m_publisher = std::make_unique<MqttPublisher>(std::move(broker)); }

    // Each episode a record or new limits opened, worsened or closed, before
    // it is published.
    void setEpisodeObserver(std::function<void(const EpisodeEvent&)> observer)
    {
        m_episodeObserver = std::move(observer);
    }
    // One live frame (command byte first) with its reception time.
    void frame(std::span<const std::uint8_t> kissFrame, std::int64_t receivedMs)
    {
        m_records.frame(kissFrame, receivedMs);
    }
    // Every frame the controller receives from now on; the publication must
    // outlive the controller's reception.
    void attach(LiveSourceController& controller);
    // The limits were read again: episodes of parameters left without
    // limits close.
    void setLimits(LimitsTable limits) { m_records.setLimits(std::move(limits)); }

    // nullptr without a broker.
    MqttPublisher* publisher() { return m_publisher.get(); }
    const MqttPublisher* publisher() const { return m_publisher.get(); }

private:
    std::unique_ptr<MqttPublisher> m_publisher;
    LiveRecords m_records;
    std::string m_station;
    std::function<void(const EpisodeEvent&)> m_episodeObserver;
};

} // namespace orvex

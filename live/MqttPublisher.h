// SPDX-License-Identifier: GPL-3.0-or-later
// Publishing over MQTT (libmosquitto), for the station and the window alike.
// Messages wait in a bounded queue that a thread of the publisher's own
// empties into the broker, with quality of service 1: a message counts as
// published when the broker has acknowledged it, and those in flight when
// the connection breaks are sent again (a subscriber may see one twice).
// Handing a message over never waits on the broker. While the broker is
// away the queue holds up to its bound; beyond it the oldest records are
// dropped first, and counted. A lost connection is made anew, each try
// waiting longer than the last; the retained PREFIX/status says "online"
// once connected and "offline" at the end, and the broker says "offline"
// for the publisher (its last will) when the connection is lost. Texts for
// people never show the password.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "AlarmEpisodes.h"
#include "DecoderState.h"
#include "MqttLocation.h"

namespace orvex {

// The records the queue holds at least by default: at the line rate (about
// 7 records a second) about four hours without a broker.
inline constexpr std::size_t kMqttQueueRecords = 100'000;
// Messages sent and not yet acknowledged, at most.
inline constexpr std::size_t kMqttInFlight = 1000;
// After a failed connection the broker is tried again after this long at
// first, then twice as long each time up to kMqttRetryMax.
inline constexpr std::chrono::milliseconds kMqttRetryFirst{1000};
inline constexpr std::chrono::milliseconds kMqttRetryMax{60'000};
// Seconds between two signs of life on an idle connection.
inline constexpr int kMqttKeepAliveSeconds = 30;
// How long the publisher's owner waits for it by default when it ends.
inline constexpr std::chrono::milliseconds kMqttFinishDefault{2000};

struct MqttPublisherStatus {
    enum class State {
        Connecting, // trying to reach the broker, not yet refused
        Online,     // connected: messages go out as they come
        Away,       // the last try failed or the connection broke: tried again later
    };
    State state = State::Connecting;
    // Messages the broker has acknowledged.
    std::uint64_t published = 0;
    // Messages queued or in flight.
    std::size_t waiting = 0;
    // Records dropped, oldest first, while the queue was full.
    std::uint64_t dropped = 0;
    // Why the broker is away; empty otherwise.
    std::string reason;
};

// "online", "connecting", "away: REASON", with "; 12 waiting, 3 dropped"
// when any are: the station's status line and the window's words.
std::string MqttStatusText(const MqttPublisherStatus& status);

class MqttPublisher {
public:
    // Starts the publisher's thread, which connects at once.
    explicit MqttPublisher(MqttLocation location);
    // finish(kMqttFinishDefault).
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Queued for the publisher's thread; never waits, never throws. Past the
    // bound the oldest record waiting is dropped; an alarm only when no
    // record waits.
    void publishRecord(std::string topic, std::string body);
    void publishAlarm(std::string topic, std::string body);
    // A live record or an alarm episode's change, as MqttMessages.h writes
    // them, under the location's prefix.
    void publish(TelemetryKind kind, const TelemetryRecord& record, std::optional<std::uint64_t> receivedMs,
                 std::string_view station);
    void publish(const EpisodeEvent& event, std::string_view station);

    // From any thread.
    MqttPublisherStatus status() const;
    // Waits until every message handed over is acknowledged, or until limit
    // has passed: whether all were. The publisher goes on either way.
    bool flush(std::chrono::milliseconds limit);
    // Sends what waits until limit has passed, then says "offline" (retained)
    // and disconnects. The text says what was left ("" when nothing). Later
    // messages are not taken.
    std::string finish(std::chrono::milliseconds limit);

    // The most messages the queue holds (at least 1).
    void setQueueLimit(std::size_t messages);
    // The first wait after a failed connection (tests make it short).
    void setRetryInterval(std::chrono::milliseconds first);

    const MqttLocation& location() const { return m_location; }

    struct Shared;

private:
    MqttLocation m_location;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// The messages a live reception publishes over MQTT: their topics and their
// JSON bodies.
//   PREFIX/<satellite>/<transceiver>/<eps|adcs>  each record:
//     {"time": on-board time, "received": reception time or null,
//      "station": name or null, "values": {"Bat0 Temp": 21.16, ...}}
//   PREFIX/<satellite>/alarms  each alarm episode as it opens, worsens and
//     closes
//   PREFIX/status  "online" or "offline", retained
// Satellites are A to D and transceivers COM0 and COM1 for sources 0 to 7;
// any other source is published under "unknown/<source>". Times are ISO 8601
// UTC; a value is the JSON number the CSV writes, or true/false for a flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AlarmEpisodes.h"
#include "DecoderState.h"

namespace orvex {

std::string RecordTopic(std::string_view prefix, TelemetryKind kind, int source);
std::string RecordBody(TelemetryKind kind, const TelemetryRecord& record,
                       std::optional<std::uint64_t> receivedMs, std::string_view station);

std::string AlarmTopic(std::string_view prefix, int source);
// {"event": "opened" | "worsened" | "closed", "parameter": caption,
//  "satellite", "transceiver", "level": "warning" | "critical",
//  "first", "last": on-board times, "records", "worst": value,
//  "station": name or null}
std::string AlarmBody(const EpisodeEvent& event, std::string_view station);

std::string StatusTopic(std::string_view prefix);
inline constexpr const char* kMqttOnline = "online";
inline constexpr const char* kMqttOffline = "offline";

// text as a JSON string, quotes included: '"', '\' and control characters
// escaped; a byte that is no part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);

} // namespace orvex

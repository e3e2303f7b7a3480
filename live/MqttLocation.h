// SPDX-License-Identifier: GPL-3.0-or-later
// Where live records are published: the MQTT value of conf.ini,
// mqtt://[user[:password]@]host[:port][/prefix]. The prefix starts every
// topic (orvex by default). The password is kept for the broker only: every
// text meant for people shows the location without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

inline constexpr std::uint16_t kMqttDefaultPort = 1883;
inline constexpr const char* kMqttDefaultPrefix = "orvex";

struct MqttLocation {
    std::string host; // an IPv6 address without its brackets
    std::uint16_t port = kMqttDefaultPort;
    std::string user;     // empty: none
    std::string password; // empty: none
    bool hasPassword = false;
    std::string prefix = kMqttDefaultPrefix; // no leading or trailing '/'

    // mqtt://user@host:port/prefix: never the password.
    std::string shown() const;
};

// The location of an MQTT value, or why it is none ("no host", "the port
// must be 1 to 65535", ...): the scheme mqtt:// in any case; user and
// password percent-decoded (%40 for '@'); an IPv6 host in brackets; the
// prefix without the slashes around it, and without the wildcards '+' and
// '#'. The reason never holds the password.
struct MqttLocationResult {
    std::optional<MqttLocation> location;
    std::string problem;
};
MqttLocationResult ParseMqttLocation(std::string_view value);

} // namespace orvex

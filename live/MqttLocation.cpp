// SPDX-License-Identifier: GPL-3.0-or-later
#include "MqttLocation.h"

#include <charconv>

#include "HexDigit.h"

namespace orvex {

namespace {

// Lower case, since StartsWithNoCase folds only the text it tests, never the start it compares
// with.
constexpr std::string_view kScheme = "mqtt://";

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != start[i])
            return false;
    }
    return true;
}

// %XX decoded; nothing for a '%' not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text)
{
    // For example "a%40b" gives "a@b": high 4 and low 0 make 64. "%4" at the end gives nothing, as
    // the missing digit counts as -1.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

MqttLocationResult Problem(std::string text)
{
    return {std::nullopt, std::move(text)};
}

} // namespace

std::string MqttLocation::shown() const
{
    std::string text(kScheme);
    if (!user.empty())
        text.append(user).append(1, '@');
    const bool v6 = host.find(':') != std::string::npos;
    if (v6)
        text.append(1, '[');
    text.append(host);
    if (v6)
        text.append(1, ']');
    text.append(1, ':').append(std::to_string(port)).append(1, '/').append(prefix);
    return text;
}

MqttLocationResult ParseMqttLocation(std::string_view value)
{
    if (!StartsWithNoCase(value, kScheme))
        return Problem("not an mqtt:// location (mqtt://[user[:password]@]host[:port][/prefix])");
    // The authority runs to the first '/'; everything after that slash is the prefix.
    std::string_view rest = value.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

    MqttLocation location;
    // The last '@' ends the user part, so an earlier '@' stays in it; the first ':' in that part
    // then splits the user from the password.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const std::size_t colon = userInfo.find(':');
        const auto user = PercentDecoded(userInfo.substr(0, colon));
        if (!user)
            return Problem("the user name holds a '%' that is no %XX escape");
        if (user->empty())
            return Problem("no user name before the password");
        location.user = *user;
        if (colon != std::string_view::npos) {
            const auto password = PercentDecoded(userInfo.substr(colon + 1));
            if (!password)
                return Problem("the password holds a '%' that is no %XX escape");
            location.password = *password;
            // hasPassword tells "u:@host", an empty password given, from "u@host", with none.
            location.hasPassword = true;
        }
    }

    std::string_view host = authority;
    std::string_view port;
    // A bracketed host must be followed by nothing, or by ':' and a port; the brackets are not
    // kept in host.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return Problem("an IPv6 host without its closing ']'");
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return Problem("text after the IPv6 host");
        port = after.empty() ? after : after.substr(1);
        if (!after.empty() && port.empty())
            return Problem("no port after ':'");
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty())
            return Problem("no port after ':'");
    }
    if (host.empty())
        return Problem("no host");
    location.host = std::string(host);
    // Without a port, the default 1883 stays.
    if (!port.empty()) {
        unsigned number = 0;
        // from_chars on an unsigned takes no sign, and every character must be used. "18a3" stops
        // at 'a' and an out-of-range value sets an error, so both are reported as no number;
        // "70000" parses but fails the range.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size())
            return Problem("the port is no number: " + std::string(port));
        if (number < 1 || number > 65535)
            return Problem("the port must be 1 to 65535");
        location.port = static_cast<std::uint16_t>(number);
    }

    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (!path.empty()) {
        // '+' and '#' are MQTT topic wildcards, and NUL may not appear in a topic name.
        if (path.find_first_of("+#") != std::string_view::npos || path.find('\0') != std::string_view::npos)
            return Problem("the prefix must not hold '+', '#' or NUL: " + std::string(path));
        // A "//" would give an empty topic level.
        if (path.find("//") != std::string_view::npos)
            return Problem("the prefix holds an empty level: " + std::string(path));
        location.prefix = std::string(path);
    }
    return {std::move(location), {}};
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArgumentError.h"

#include <charconv>
#include <cstdio>

namespace orvex {

ArgumentError::ArgumentError(const std::string& message, std::string option)
    : std::runtime_error(message), m_option(std::move(option))
{
}

std::string ArgumentErrorText(std::string_view tool, std::string_view message)
{
    std::string text;
    // The tool name appears twice: as the prefix of the message line and inside the suggested help
    // command.
    text.append(tool).append(": ").append(message).append("\nTry '").append(tool).append(" --help'.\n");
    return text;
}

int ReportArgumentError(std::string_view tool, std::string_view message)
{
    const std::string text = ArgumentErrorText(tool, message);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    // Callers can return this straight from main as the exit status.
    return kExitBadArguments;
}

std::optional<std::int64_t> ReadWholeNumber(std::string_view text, std::int64_t low, std::int64_t high)
{
    // The sign is noted and stripped before the digit check, so "-16" and "+16" both reach
    // from_chars as "16".
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    // A point may follow the digits, with nothing after it but zeros.
    if (const auto point = text.find('.'); point != std::string_view::npos) {
        // Only zeros may follow the point: "16.00" reads as 16 and "16.5" is refused, while "16."
        // passes because its tail is empty.
        if (text.substr(point + 1).find_first_not_of('0') != std::string_view::npos)
            return std::nullopt;
        text = text.substr(0, point);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A digit string too large for 64 bits fails here with a range error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    // The range is checked after the sign is applied, so low and high bound the signed value.
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace orvex

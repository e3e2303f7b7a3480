// SPDX-License-Identifier: GPL-3.0-or-later
#include "Duration.h"

#include <string>

#include "ArgumentError.h"

namespace orvex {

std::int64_t ParseDuration(std::string_view text, std::string_view option)
{
    const auto bad = [&] {
        return ArgumentError("bad " + std::string(option) + ": " + std::string(text), std::string(option));
    };
    const auto tooLong = [&] {
        return ArgumentError(std::string(option) + " too long: " + std::string(text), std::string(option));
    };
    constexpr std::string_view kUnits = "hms";
    constexpr std::int64_t kUnitSeconds[] = {3600, 60, 1};
    std::int64_t total = 0;
    std::int64_t number = -1; // the digits read since the last unit; -1 for none
    std::size_t nextUnit = 0; // units before this one in kUnits are spent
    bool terms = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            if (number > kLongestDurationSeconds)
                throw tooLong();
            continue;
        }
        const std::size_t unit = kUnits.find(c);
        if (unit == std::string_view::npos || unit < nextUnit || number < 0)
            throw bad();
        // Each term is at most the longest span times 3600 and the sum is
        // held below the longest span: nothing overflows.
        total += number * kUnitSeconds[unit];
        if (total > kLongestDurationSeconds)
            throw tooLong();
        number = -1;
        nextUnit = unit + 1;
        terms = true;
    }
    // Whole seconds, or terms with nothing after them.
    if (terms == (number >= 0))
        throw bad();
    return terms ? total : number;
}

} // namespace orvex

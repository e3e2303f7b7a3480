// SPDX-License-Identifier: GPL-3.0-or-later
// The value of a character as a hexadecimal digit (0-9, A-F, a-f), -1 for
// any other: text dumps, frame exports and %XX escapes read hex through it.
#pragma once

#include <array>
#include <cstdint>

namespace orvex {

namespace detail {
inline constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                                             : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                             : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                                                                    : std::int8_t{-1};
    return table;
}();
} // namespace detail

constexpr int HexDigitValue(char c)
{
    return detail::kHexDigits[static_cast<unsigned char>(c)];
}

} // namespace orvex

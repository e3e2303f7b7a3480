// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a settings file (conf.ini, limits.ini), cut the one way both
// are read: lines end in LF, CR LF or CR, a leading UTF-8 byte order mark is
// no part of the first line, and blanks are spaces and tabs.
#pragma once

#include <functional>
#include <string_view>

namespace orvex {

// Calls onLine with each line of text and its number, from 1.
void ForEachSettingsLine(std::string_view text,
                         const std::function<void(std::string_view line, int number)>& onLine);

// text without the spaces and tabs around it.
std::string_view TrimmedBlanks(std::string_view text);

} // namespace orvex

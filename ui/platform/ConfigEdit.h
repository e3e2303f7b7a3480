// SPDX-License-Identifier: GPL-3.0-or-later
// Writing settings into a conf.ini the user may have written by hand: each
// key's line is changed in place, every other line and comment stays as it
// was, and the file is replaced whole or not at all.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct ConfigSetting {
    std::string key;   // as the reader knows it: "TNC_PORT"
    std::string value; // one line, written as it is
};

// text with each key set to its value. A key is found as the reader finds
// it (before the first '=', trimmed, in any letter case, on a line that does
// not start with '#'); the last line that sets it is the one that counts, so
// that line takes the new value, keeping what stands before the value. A
// key no line sets is added at the end, "KEY=value", on a line of its own
// ended as the file's first line is (LF for a file with none). A leading byte
// order mark and every line's end stay.
std::string WithSettings(std::string_view text, const std::vector<ConfigSetting>& settings);

// Sets the keys in the conf.ini at path, made (with its folder) when
// missing, through a temporary file renamed into place; a link is followed
// and its target written. Returns an empty text, or why nothing was written:
// "<path>: <reason>". A file that is not a regular one, is larger than a
// conf.ini is read, or cannot be read is left alone.
QString WriteSettings(const QString& path, const std::vector<ConfigSetting>& settings);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// The formats telemetry files come in, and how they are named: on a command
// line (--format) and by a file's name. Every tool and the window recognise
// them here.
#pragma once

#include <optional>
#include <string_view>

namespace orvex {

enum class TelemetryFormat {
    Kiss,        // KISS logs and captures
    TextDump,    // PDU text dumps
    Tnc,         // raw TNC streams: PDUs joined by the separator
    FrameExport, // frame exports of station networks, one frame a line (import only)
};

// The format named on a command line: "kiss", "text", "tnc" or "frames"
// (lower case only); nothing for any other name. A tool that does not take
// a format refuses it itself.
std::optional<TelemetryFormat> TelemetryFormatOf(std::string_view name);

// Whether a file name ends in suffix, letters in any case; the suffix is
// given in lower case (".txt").
bool HasSuffixIgnoringCase(std::string_view name, std::string_view lowerSuffix);

// The format a file's name gives: a name ending in ".txt" is a text dump, in
// ".tnc" a TNC stream (letters in any case), any other a KISS log. A frame
// export is known by its first line, not by its name.
TelemetryFormat FormatOfFileName(std::string_view path);

} // namespace orvex

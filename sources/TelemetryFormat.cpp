// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelemetryFormat.h"

#include <algorithm>
#include <cctype>

namespace orvex {

std::optional<TelemetryFormat> TelemetryFormatOf(std::string_view name)
{
    if (name == "kiss")
        return TelemetryFormat::Kiss;
    if (name == "text")
        return TelemetryFormat::TextDump;
    if (name == "tnc")
        return TelemetryFormat::Tnc;
    if (name == "frames")
        return TelemetryFormat::FrameExport;
    return std::nullopt;
}

bool HasSuffixIgnoringCase(std::string_view name, std::string_view lowerSuffix)
{
    // Without this check, subtracting a longer suffix's size from name.end() below would point
    // before the name's start.
    if (name.size() < lowerSuffix.size())
        return false;
    // Only the name's characters are lowered, so ".TXT" in "LOG.TXT" matches ".txt", while a
    // suffix given with capitals never matches.
    return std::equal(lowerSuffix.begin(), lowerSuffix.end(),
                      name.end() - static_cast<std::ptrdiff_t>(lowerSuffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

TelemetryFormat FormatOfFileName(std::string_view path)
{
    if (HasSuffixIgnoringCase(path, ".txt"))
        return TelemetryFormat::TextDump;
    if (HasSuffixIgnoringCase(path, ".tnc"))
        return TelemetryFormat::Tnc;
    // An empty path or one with no suffix also falls back to Kiss; FrameExport is never returned
    // from here.
    return TelemetryFormat::Kiss;
}

} // namespace orvex

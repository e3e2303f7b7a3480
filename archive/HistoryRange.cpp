// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryRange.h"

#include <algorithm>

#include "HistoryQuery.h"

namespace orvex::archive {

namespace {

constexpr MissionTime kDay = 24 * 3600;
// The last pass of an archive whose pass cannot be found.
constexpr MissionTime kPassWithoutRecords = 600;

} // namespace

// With no records the clock stands in for the archive's last time, so only the presets that look
// at span itself tell an empty archive apart.
TimeRange PresetRange(HistoryPreset preset, MissionTime now, const ArchiveExtent& extent)
{
    const MissionTime last = extent.span ? extent.span->second : now;
    // Ends now, or at the latest record when that lies ahead.
    const MissionTime end = std::max(now, last);
    TimeRange range;
    switch (preset) {
    case HistoryPreset::LastPass:
        // LastPass ends at the last record, not at now; an empty archive gets the ten minutes
        // before now. A missing pass start begins the range at last, which the check below widens
        // to one second.
        range = {extent.span ? extent.lastPassStart.value_or(last) : last - kPassWithoutRecords, last};
        break;
    case HistoryPreset::Last24Hours: range = {end - kDay, end}; break;
    case HistoryPreset::Last7Days: range = {end - 7 * kDay, end}; break;
    case HistoryPreset::Last30Days: range = {end - 30 * kDay, end}; break;
    case HistoryPreset::Everything:
    case HistoryPreset::Custom: range = extent.span ? *extent.span : TimeRange{now - kDay, now}; break;
    }
    // Keeps every range at least one second long: {500, 500} becomes {500, 501}.
    if (range.second <= range.first)
        range.second = range.first + 1;
    return range;
}

TimeRange ResolvePreset(Archive& archive, HistoryPreset preset, MissionTime now)
{
    ArchiveExtent extent;
    extent.span = ArchiveTimeSpan(archive);
    // Only LastPass pays for the backward search through the frames; the other presets need just
    // the span.
    if (preset == HistoryPreset::LastPass && extent.span)
        extent.lastPassStart = LastPassStart(archive, extent.span->second);
    return PresetRange(preset, now, extent);
}

} // namespace orvex::archive

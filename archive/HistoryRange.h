// SPDX-License-Identifier: GPL-3.0-or-later
// The ranges the History window offers, resolved to on-board times: the
// presets follow the archive and the clock; Custom is a range the user gives.
#pragma once

#include <optional>
#include <utility>

#include "Archive.h"

namespace orvex::archive {

enum class HistoryPreset { LastPass, Last24Hours, Last7Days, Last30Days, Everything, Custom };

// A range of on-board time, both ends included.
using TimeRange = std::pair<MissionTime, MissionTime>;

// What a preset needs to know of the archive.
struct ArchiveExtent {
    // The first and last on-board time; none for an empty archive.
    std::optional<TimeRange> span;
    // Where the pass that ends at the last time began (LastPassStart); only
    // the last pass needs it.
    std::optional<MissionTime> lastPassStart;
};

// The range of a preset at the on-board time now:
// - LastPass: the last pass, to the archive's last time (without one, the
//   ten minutes before it);
// - Last24Hours, Last7Days, Last30Days: the span before now, or before the
//   archive's last time when that lies ahead of now;
// - Everything: the archive's span (empty: the day before now);
// - Custom has no range of its own: the same as Everything.
// A range is at least one second long.
TimeRange PresetRange(HistoryPreset preset, MissionTime now, const ArchiveExtent& extent);

// PresetRange over what the archive holds: its span, and the last pass's
// start for LastPass only. Throws ArchiveError.
TimeRange ResolvePreset(Archive& archive, HistoryPreset preset, MissionTime now);

} // namespace orvex::archive

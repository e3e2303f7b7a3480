// SPDX-License-Identifier: GPL-3.0-or-later
// ISO 8601 UTC times, written and read in one place: the listings' time
// columns, the tools' --from, --to and --start, the History window's range
// and the frame exports' reception times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MissionTime.h"

namespace orvex {

// 2018-02-26T22:42:38Z; empty outside the calendar's range.
std::string IsoTimeText(MissionTime t);

// 2023-05-03T07:38:56.077Z from milliseconds since 1970-01-01 UTC; empty
// outside the calendar's range.
std::string IsoMillisecondsText(std::uint64_t msSince1970);

// The mission time of an ISO 8601 UTC time: "2026-12-13T10:00:00Z",
// "2026-12-13T10:00:00", "2026-12-13 10:00:00" or "2026-12-13" (midnight),
// with exactly these digits; nothing for any other text or for a moment that
// does not exist (2026-02-30, 24:00:00).
std::optional<MissionTime> ParseIsoTime(std::string_view text);

} // namespace orvex

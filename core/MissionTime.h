// SPDX-License-Identifier: GPL-3.0-or-later
// The mission time base: whole seconds since 2000-01-01 00:00:00, no time zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvex {

// Held in 64 bits so that every raw on-board time (up to 2^32 half seconds)
// and any difference of two times fits.
using MissionTime = std::int64_t;

struct CalendarDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const CalendarDateTime&, const CalendarDateTime&) = default;
};

inline constexpr CalendarDateTime MissionEpoch{2000, 1, 1, 0, 0, 0};

// Seconds from 1970-01-01T00:00:00Z (the system clock's origin) to the epoch.
inline constexpr std::int64_t kUnixSecondsAtMissionEpoch = 946684800;

// The epoch plus t seconds; empty outside the calendar's range (years 100 to 9999).
std::optional<CalendarDateTime> MissionTimeToDate(MissionTime t);

// The mission time of a calendar date and time; empty when no such moment
// exists (2026-02-30, 24:00:00) or it lies outside the calendar's range.
// MissionTimeToDate gives the same date back.
std::optional<MissionTime> MissionTimeFromDate(const CalendarDateTime& date);

// DD.MM.YYYY HH:MM:SS, independent of the desktop's regional settings; the
// time of day is always at characters 12 to 19 (1-based). Empty text when the
// date is out of range.
std::string TimestampText(MissionTime t);

// Characters of a TimestampText.
inline constexpr std::size_t kTimestampSize = 19;

// The same text written to out (room for kTimestampSize characters), nothing
// when the date is out of range; returns the end of what was written.
char* WriteTimestampText(char* out, MissionTime t);

// Frame time from the raw on-board count of half seconds: raw / 2 rounded to
// the nearest second, halves to the even neighbour.
MissionTime MissionTimeFromRaw(std::uint32_t rawHalfSeconds);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "IsoTime.h"

#include <cstdio>

namespace orvex {

namespace {

// A negative milliseconds value selects the form without a fraction; both forms take their fields
// from MissionTimeToDate, and a time it cannot place gives empty text.
std::string IsoText(MissionTime t, int milliseconds)
{
    const auto date = MissionTimeToDate(t);
    if (!date)
        return {};
    // The millisecond form is 24 characters plus its terminating NUL, well within 40.
    char text[40];
    if (milliseconds < 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date->year, date->month, date->day,
                      date->hour, date->minute, date->second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date->year, date->month,
                      date->day, date->hour, date->minute, date->second, milliseconds);
    return text;
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    // A field that runs past the end fails before any character is read, so short text is refused
    // without indexing out of range.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string IsoTimeText(MissionTime t)
{
    return IsoText(t, -1);
}

std::string IsoMillisecondsText(std::uint64_t msSince1970)
{
    // Beyond year 9999 the calendar has no date anyway.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 52;
    if (msSince1970 >= kLimit)
        return {};
    const auto seconds = static_cast<std::int64_t>(msSince1970 / 1000);
    // E.g. 1683099536077 ms gives 1683099536 s and 77 ms, written ".077", after the seconds are
    // moved to mission time by kUnixSecondsAtMissionEpoch.
    return IsoText(seconds - kUnixSecondsAtMissionEpoch, static_cast<int>(msSince1970 % 1000));
}

std::optional<MissionTime> ParseIsoTime(std::string_view text)
{
    // The Z is dropped only from the full 20-character form, so "2026-12-13Z" is 11 characters and
    // refused.
    if (text.size() == 20 && text.back() == 'Z')
        text.remove_suffix(1);
    CalendarDateTime date;
    if (text.size() < 10 || !Digits(text, 0, 4, date.year) || text[4] != '-' ||
        !Digits(text, 5, 2, date.month) || text[7] != '-' || !Digits(text, 8, 2, date.day))
        return std::nullopt;
    // Ten characters are a date alone, passed on without the hour, minute and second being read.
    if (text.size() == 10)
        return MissionTimeFromDate(date);
    // Only 'T' or a blank may separate date and time, and the text must then be exactly 19
    // characters, so fractions and offsets such as "+01:00" are refused.
    if (text.size() != 19 || (text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, date.hour) ||
        text[13] != ':' || !Digits(text, 14, 2, date.minute) || text[16] != ':' ||
        !Digits(text, 17, 2, date.second))
        return std::nullopt;
    return MissionTimeFromDate(date);
}

} // namespace orvex

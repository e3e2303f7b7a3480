// SPDX-License-Identifier: GPL-3.0-or-later
#include "MissionTime.h"

#include <cstdio>
#include <cstring>

namespace orvex {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr std::int64_t kEpochDays = DaysFromCivil(2000, 1, 1);
constexpr std::int64_t kFirstDay = DaysFromCivil(100, 1, 1);
constexpr std::int64_t kLastDay = DaysFromCivil(9999, 12, 31);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::optional<CalendarDateTime> MissionTimeToDate(MissionTime t)
{
    const std::int64_t dayOffset = FloorDiv(t, kSecondsPerDay);
    const std::int64_t days = kEpochDays + dayOffset;
    if (days < kFirstDay || days > kLastDay)
        return std::nullopt;
    const std::int64_t secondOfDay = t - dayOffset * kSecondsPerDay;
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(days, y, m, d);
    CalendarDateTime result;
    result.year = static_cast<int>(y);
    result.month = static_cast<int>(m);
    result.day = static_cast<int>(d);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    return result;
}

std::optional<MissionTime> MissionTimeFromDate(const CalendarDateTime& date)
{
    // Fields out of their ranges are no moment at all; the rest is settled by
    // going back to the date, which a day past the month's end does not survive.
    if (date.year < 100 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > 31 || date.hour < 0 || date.hour > 23 || date.minute < 0 || date.minute > 59 ||
        date.second < 0 || date.second > 59)
        return std::nullopt;
    const std::int64_t days =
        DaysFromCivil(date.year, static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
    const MissionTime t =
        (days - kEpochDays) * kSecondsPerDay + date.hour * 3600 + date.minute * 60 + date.second;
    const auto back = MissionTimeToDate(t);
    if (!back || *back != date)
        return std::nullopt;
    return t;
}

char* WriteTimestampText(char* out, MissionTime t)
{
    const auto date = MissionTimeToDate(t);
    if (!date)
        return out;
    // DD.MM.YYYY HH:MM:SS written digit by digit: every frame's log line and
    // every CSV row has one, and printf costs more than the rest of the line.
    // The fields lie within their ranges (years 100 to 9999).
    std::memcpy(out, "00.00.0000 00:00:00", kTimestampSize);
    const auto put = [out](std::size_t at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, date->day, 2);
    put(3, date->month, 2);
    put(6, date->year, 4);
    put(11, date->hour, 2);
    put(14, date->minute, 2);
    put(17, date->second, 2);
    return out + kTimestampSize;
}

std::string TimestampText(MissionTime t)
{
    char text[kTimestampSize];
    return std::string(text, WriteTimestampText(text, t));
}

MissionTime MissionTimeFromRaw(std::uint32_t rawHalfSeconds)
{
    MissionTime seconds = rawHalfSeconds >> 1;
    if ((rawHalfSeconds & 1u) && (seconds & 1))
        ++seconds; // x.5 goes to the even neighbour
    return seconds;
}

} // namespace orvex

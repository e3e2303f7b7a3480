// SPDX-License-Identifier: GPL-3.0-or-later
// The mission time base: rendering as DD.MM.YYYY HH:MM:SS and the frame time
// from the raw count of half seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "MissionTime.h"

using namespace orvex;

namespace {

// Each case pairs a mission time in seconds, where 0 is 01.01.2000 00:00:00, with its text; an
// empty text marks a time outside the years 100 to 9999.
TEST(TimestampText, RendersDayMonthYearAndTimeOfDay)
{
    const struct {
        const char* name;
        MissionTime t;
        const char* text;
    } cases[] = {
        {"epoch", 0, "01.01.2000 00:00:00"},
        {"59 s", 59, "01.01.2000 00:00:59"},
        {"one second before the epoch", -1, "31.12.1999 23:59:59"},
        {"leap day of 2000", 5140800, "29.02.2000 12:00:00"},
        {"last second of a leap day", 762566399, "29.02.2024 23:59:59"},
        {"1900 has no leap day", -3150576000LL, "01.03.1900 00:00:00"},
        {"after 2038", 1276677005, "15.06.2040 08:30:05"},
        {"2^31 seconds", 2147483648LL, "19.01.2068 03:14:08"},
        {"after 2106", 3381973567LL, "04.03.2107 05:06:07"},
        {"first day of the calendar", -59958144000LL, "01.01.0100 00:00:00"},
        {"last second of the calendar", 252455615999LL, "31.12.9999 23:59:59"},
        {"before the calendar", -59958144001LL, ""},
        {"after the calendar", 252455616000LL, ""},
        {"smallest time", std::numeric_limits<MissionTime>::min(), ""},
        {"largest time", std::numeric_limits<MissionTime>::max(), ""},
    };
    // The second check ties the two functions together: TimestampText is empty exactly when
    // MissionTimeToDate gives no date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimestampText(c.t), c.text);
        EXPECT_EQ(MissionTimeToDate(c.t).has_value(), *c.text != '\0');
    }
}

// The date and its following space take ten and one characters, so the time of day starts at index
// 11 and a caller can cut it out with substr(11, 8).
TEST(TimestampText, TimeOfDayIsAtCharacters12To19)
{
    const std::string text = TimestampText(762566399);
    ASSERT_EQ(text.size(), 19u);
    EXPECT_EQ(text.substr(11, 8), "23:59:59");
}

// Fields out of range, dates that do not exist and years outside 100 to 9999 give no value; each
// valid date must also come back unchanged from MissionTimeToDate.
TEST(MissionTimeFromDate, GivesTheTimeOfRealMomentsOnly)
{
    const struct {
        const char* name;
        CalendarDateTime date;
        std::optional<MissionTime> t;
    } cases[] = {
        {"epoch", {2000, 1, 1, 0, 0, 0}, 0},
        {"one second before the epoch", {1999, 12, 31, 23, 59, 59}, -1},
        {"leap day of 2024", {2024, 2, 29, 23, 59, 59}, 762566399},
        {"first day of the calendar", {100, 1, 1, 0, 0, 0}, -59958144000LL},
        {"last second of the calendar", {9999, 12, 31, 23, 59, 59}, 252455615999LL},
        {"no leap day in 2026", {2026, 2, 29, 10, 0, 0}, std::nullopt},
        {"no 31 April", {2026, 4, 31, 0, 0, 0}, std::nullopt},
        {"day 0", {2026, 3, 0, 0, 0, 0}, std::nullopt},
        {"month 13", {2026, 13, 1, 0, 0, 0}, std::nullopt},
        {"hour 24", {2026, 12, 13, 24, 0, 0}, std::nullopt},
        {"second 60", {2026, 12, 31, 23, 59, 60}, std::nullopt},
        {"negative minute", {2026, 12, 13, 10, -1, 0}, std::nullopt},
        {"before the calendar", {99, 12, 31, 23, 59, 59}, std::nullopt},
        {"after the calendar", {10000, 1, 1, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MissionTimeFromDate(c.date), c.t);
        if (c.t) {
            EXPECT_EQ(MissionTimeToDate(*c.t), c.date);
        }
    }
}

// The raw count is in half seconds, so an odd count halves to an exact .5 that goes to the even
// second: raw 3 is 1.5 and becomes 2, raw 5 is 2.5 and also becomes 2.
TEST(MissionTimeFromRaw, HalvesRoundToTheEvenSecond)
{
    const struct {
        std::uint32_t raw;
        MissionTime expected;
    } cases[] = {
        {0, 0},
        {1, 0},
        {2, 1},
        {3, 2},
        {5, 2},
        {7, 4},
        {9, 4},
        {11, 6},
        {0xFFFFFFFEu, 2147483647LL},
        // 2147483647.5 goes to the even 2147483648: past 2^31, no overflow.
        {0xFFFFFFFFu, 2147483648LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(MissionTimeFromRaw(c.raw), c.expected);
    }
    // The largest raw count lands on 2^31 seconds and renders the same as the 2^31 case of the
    // first test.
    EXPECT_EQ(TimestampText(MissionTimeFromRaw(0xFFFFFFFFu)), "19.01.2068 03:14:08");
}

} // namespace

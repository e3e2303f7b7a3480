// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's presets resolved to ranges of on-board time, from
// what the archive holds and the clock.
#include <gtest/gtest.h>

#include "HistoryRange.h"

namespace orvex::archive {
namespace {

constexpr MissionTime kDay = 24 * 3600;
constexpr MissionTime kNow = 1000 * kDay;

TEST(PresetRangeTest, FollowsTheArchiveAndTheClock)
{
    const ArchiveExtent empty;
    const ArchiveExtent past{TimeRange{kNow - 40 * kDay, kNow - 2 * kDay}, kNow - 2 * kDay - 900};
    const ArchiveExtent ahead{TimeRange{kNow - kDay, kNow + 3600}, kNow + 1800};
    // One record: its pass starts where it ends.
    const ArchiveExtent single{TimeRange{kNow - 50, kNow - 50}, kNow - 50};
    struct Case {
        const char* name;
        HistoryPreset preset;
        ArchiveExtent extent;
        TimeRange range;
    };
    const Case cases[] = {
        {"last pass", HistoryPreset::LastPass, past, {kNow - 2 * kDay - 900, kNow - 2 * kDay}},
        {"last pass ahead of now", HistoryPreset::LastPass, ahead, {kNow + 1800, kNow + 3600}},
        {"last pass of one record", HistoryPreset::LastPass, single, {kNow - 50, kNow - 49}},
        {"last pass of an empty archive", HistoryPreset::LastPass, empty, {kNow - 600, kNow}},
        {"last 24 hours end now", HistoryPreset::Last24Hours, past, {kNow - kDay, kNow}},
        {"last 24 hours end at a record ahead",
         HistoryPreset::Last24Hours,
         ahead,
         {kNow + 3600 - kDay, kNow + 3600}},
        {"last 7 days", HistoryPreset::Last7Days, past, {kNow - 7 * kDay, kNow}},
        {"last 30 days", HistoryPreset::Last30Days, ahead, {kNow + 3600 - 30 * kDay, kNow + 3600}},
        {"last 30 days of an empty archive", HistoryPreset::Last30Days, empty, {kNow - 30 * kDay, kNow}},
        {"everything", HistoryPreset::Everything, past, {kNow - 40 * kDay, kNow - 2 * kDay}},
        {"everything of one record", HistoryPreset::Everything, single, {kNow - 50, kNow - 49}},
        {"everything of an empty archive", HistoryPreset::Everything, empty, {kNow - kDay, kNow}},
        {"custom before a range is given", HistoryPreset::Custom, ahead, {kNow - kDay, kNow + 3600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetRange(c.preset, kNow, c.extent), c.range) << c.name;
}

} // namespace
} // namespace orvex::archive

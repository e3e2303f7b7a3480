// SPDX-License-Identifier: GPL-3.0-or-later
// Judging live records one at a time must give the episodes that the alarm
// listing finds in the same records, say when each opens, worsens and
// closes, and follow limits read again.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "AlarmEpisodes.h"
#include "RecordJudge.h"
#include "RecordOf.h"

namespace orvex {
namespace {

using test::RecordOf;

// Each record judged as it comes gives, once the episodes it closed and
// those still open are put together, the episodes the alarm listing finds
// in all the records at once; an episode is said to worsen exactly when its
// level rises.
TEST(RecordJudgeTest, GivesTheEpisodesOfTheAlarmListing)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});                    // Bat0 Temp
    limits.set(8, {6.0, 7.0, 8.4, 8.6});                 // Bat0 Volt
    limits.set(47, {std::nullopt, -5, 5, std::nullopt}); // Spinrate X, ADCS
    std::mt19937 random(7);
    std::uniform_real_distribution<double> temp(-20, 70);
    std::uniform_real_distribution<double> volt(5.5, 9);
    std::uniform_real_distribution<double> spin(-8, 8);

    RecordJudge judge(limits);
    AlarmWatch builder(limits);
    std::vector<AlarmEpisode> closed;
    std::map<std::pair<int, int>, LimitLevel> levels;
    long long numbers[2] = {0, 0};
    for (int n = 0; n < 3000; ++n) {
        const TelemetryKind kind = n % 3 == 2 ? TelemetryKind::Adcs : TelemetryKind::Eps;
        const TelemetryRecord record =
            RecordOf(n % 4, 800'000'000 + n, {{17, temp(random)}, {8, volt(random)}, {47, spin(random)}});
        builder.add(kind, record, ++numbers[kind == TelemetryKind::Eps ? 0 : 1]);
        for (const EpisodeEvent& event : judge.judge(kind, record)) {
            const auto key = std::make_pair(event.episode.parameter, event.episode.source);
            switch (event.change) {
            case EpisodeChange::Opened:
                EXPECT_EQ(levels.count(key), 0u);
                levels[key] = event.episode.level;
                break;
            case EpisodeChange::Worsened:
                ASSERT_EQ(levels.count(key), 1u);
                EXPECT_LT(levels[key], event.episode.level);
                levels[key] = event.episode.level;
                break;
            case EpisodeChange::Closed:
                EXPECT_EQ(levels.count(key), 1u);
                levels.erase(key);
                closed.push_back(event.episode);
                break;
            }
        }
        for (const auto& [key, episode] : judge.open())
            EXPECT_EQ(levels.at(key), episode.level) << "a level rose without a word";
    }
    std::vector<AlarmEpisode> judged = closed;
    for (const auto& [key, episode] : judge.open())
        judged.push_back(episode);
    std::stable_sort(judged.begin(), judged.end(), [](const AlarmEpisode& a, const AlarmEpisode& b) {
        return std::tie(a.first, a.parameter, a.source) < std::tie(b.first, b.parameter, b.source);
    });
    const std::vector<AlarmEpisode> listed = builder.episodes();
    ASSERT_EQ(judged.size(), listed.size());
    EXPECT_GT(listed.size(), 100u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(judged[i].parameter, listed[i].parameter);
        EXPECT_EQ(judged[i].source, listed[i].source);
        EXPECT_EQ(judged[i].level, listed[i].level);
        EXPECT_EQ(judged[i].first, listed[i].first);
        EXPECT_EQ(judged[i].last, listed[i].last);
        EXPECT_EQ(judged[i].firstRecord, listed[i].firstRecord);
        EXPECT_EQ(judged[i].lastRecord, listed[i].lastRecord);
        EXPECT_EQ(judged[i].records, listed[i].records);
        EXPECT_EQ(judged[i].worst, listed[i].worst);
    }
}

TEST(RecordJudgeTest, NewLimitsCloseTheEpisodesOfParametersLeftWithout)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});
    limits.set(18, {-10, 0, 40, 60});
    RecordJudge judge(limits);
    ASSERT_EQ(judge.judge(TelemetryKind::Eps, RecordOf(0, 1, {{17, 50}, {18, 50}})).size(), 2u);
    LimitsTable fewer;
    fewer.set(18, {-10, 0, 40, 60});
    const std::vector<EpisodeEvent> events = judge.setLimits(fewer);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, EpisodeChange::Closed);
    EXPECT_EQ(events[0].episode.parameter, 17);
    EXPECT_EQ(judge.open().size(), 1u);
    // The parameter without limits opens nothing any more.
    EXPECT_TRUE(judge.judge(TelemetryKind::Eps, RecordOf(0, 2, {{17, 90}, {18, 50}})).empty());
}

} // namespace
} // namespace orvex

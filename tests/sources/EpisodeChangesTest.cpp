// SPDX-License-Identifier: GPL-3.0-or-later
// What the alarm watch says each record judged for good changed: put
// together, those changes must give the episodes that the alarm listing
// finds in the same records, even for a watch that keeps only what is open;
// limits read again close the episodes of parameters left without; a
// tentative record says nothing until its record comes for good.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "AlarmEpisodes.h"
#include "RecordOf.h"

namespace orvex {
namespace {

using test::RecordOf;

// Each record judged as it comes by a watch that keeps a single episode in
// its list gives, once the episodes it closed and those still open are put
// together, the episodes the alarm listing finds in all the records at once;
// an episode is said to worsen exactly when its level rises.
TEST(EpisodeChangesTest, GiveTheEpisodesOfTheAlarmListing)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});                    // Bat0 Temp
    limits.set(8, {6.0, 7.0, 8.4, 8.6});                 // Bat0 Volt
    limits.set(47, {std::nullopt, -5, 5, std::nullopt}); // Spinrate X, ADCS
    std::mt19937 random(7);
    std::uniform_real_distribution<double> temp(-20, 70);
    std::uniform_real_distribution<double> volt(5.5, 9);
    std::uniform_real_distribution<double> spin(-8, 8);

    AlarmWatch judge(limits, 1);
    AlarmWatch builder(limits);
    std::vector<AlarmEpisode> closed;
    std::map<std::pair<int, int>, AlarmEpisode> open;
    long long numbers[2] = {0, 0};
    for (int n = 0; n < 3000; ++n) {
        const TelemetryKind kind = n % 3 == 2 ? TelemetryKind::Adcs : TelemetryKind::Eps;
        // Bat0 Temp stays high on source 3 for long stretches.
        const double hot = n % 4 == 3 && n % 700 < 500 ? 45 : temp(random);
        const TelemetryRecord record =
            RecordOf(n % 4, 800'000'000 + n, {{17, hot}, {8, volt(random)}, {47, spin(random)}});
        builder.add(kind, record, ++numbers[kind == TelemetryKind::Eps ? 0 : 1]);
        for (const EpisodeEvent& event : judge.add(kind, record)) {
            const auto key = std::make_pair(event.episode.parameter, event.episode.source);
            switch (event.change) {
            case EpisodeChange::Opened:
                EXPECT_EQ(open.count(key), 0u);
                open[key] = event.episode;
                break;
            case EpisodeChange::Worsened:
                ASSERT_EQ(open.count(key), 1u);
                EXPECT_LT(open[key].level, event.episode.level);
                open[key] = event.episode;
                break;
            case EpisodeChange::Closed:
                ASSERT_EQ(open.count(key), 1u);
                EXPECT_EQ(open[key].first, event.episode.first);
                open.erase(key);
                closed.push_back(event.episode);
                break;
            }
        }
    }
    std::vector<AlarmEpisode> judged = closed;
    for (const AlarmEpisode& episode : builder.opened())
        if (episode.open) {
            const auto key = std::make_pair(episode.parameter, episode.source);
            ASSERT_EQ(open.count(key), 1u);
            EXPECT_EQ(open[key].level, episode.level) << "a level rose without a word";
            judged.push_back(episode);
        }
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

TEST(EpisodeChangesTest, NewLimitsCloseTheEpisodesOfParametersLeftWithout)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});
    limits.set(18, {-10, 0, 40, 60});
    AlarmWatch judge(limits, 1);
    ASSERT_EQ(judge.add(TelemetryKind::Eps, RecordOf(0, 1, {{17, 50}, {18, 50}})).size(), 2u);
    LimitsTable fewer;
    fewer.set(18, {-10, 0, 40, 60});
    limits = fewer;
    const std::vector<EpisodeEvent> events = judge.limitsChanged();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, EpisodeChange::Closed);
    EXPECT_EQ(events[0].episode.parameter, 17);
    EXPECT_FALSE(events[0].episode.open);
    EXPECT_TRUE(judge.limitsChanged().empty()) << "closed once";
    // The parameter without limits opens nothing any more; the other goes on.
    EXPECT_TRUE(judge.add(TelemetryKind::Eps, RecordOf(0, 2, {{17, 90}, {18, 50}})).empty());
    const std::vector<EpisodeEvent> back = judge.add(TelemetryKind::Eps, RecordOf(0, 3, {{18, 20}}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].episode.parameter, 18);
    EXPECT_EQ(back[0].episode.records, 2);
}

// The framing gives the record of a frame still arriving again and again,
// and withdraws it; only its record for good says what changed.
TEST(EpisodeChangesTest, ATentativeRecordSaysNothingUntilItComesForGood)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});
    AlarmWatch judge(limits);
    const TelemetryRecord hot = RecordOf(2, 10, {{17, 50}});
    const TelemetryRecord hotter = RecordOf(2, 10, {{17, 70}});
    const TelemetryRecord cool = RecordOf(2, 20, {{17, 20}});
    EXPECT_TRUE(judge.receive(TelemetryKind::Eps, &hot, false).empty());
    EXPECT_TRUE(judge.receive(TelemetryKind::Eps, &hotter, false).empty());
    const std::vector<EpisodeEvent> opened = judge.receive(TelemetryKind::Eps, &hotter, true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].change, EpisodeChange::Opened);
    EXPECT_EQ(opened[0].episode.level, LimitLevel::Critical);
    EXPECT_EQ(opened[0].episode.records, 1);
    EXPECT_TRUE(judge.receive(TelemetryKind::Eps, &cool, false).empty());
    EXPECT_TRUE(judge.receive(TelemetryKind::Eps, nullptr, false).empty());
    const std::vector<EpisodeEvent> closed = judge.receive(TelemetryKind::Eps, &cool, true);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].change, EpisodeChange::Closed);
    EXPECT_EQ(closed[0].episode.last, 10);
}

} // namespace
} // namespace orvex

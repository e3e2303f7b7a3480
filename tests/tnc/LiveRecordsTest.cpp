// SPDX-License-Identifier: GPL-3.0-or-later
// Every live frame gives its record, past the 1000 that a record store
// holds, and each record judged as it comes shows what it holds: an anomaly
// after the 2000th record opens an episode and the next nominal record
// closes it.
#include <gtest/gtest.h>

#include <vector>

#include "AlarmEpisodes.h"
#include "FrameBuilder.h"
#include "LiveRecords.h"

namespace orvex {
namespace {

std::vector<std::uint8_t> KissFrame(int pduType, int source, MissionTime time, double bat0Temp)
{
    FrameContents contents;
    contents.pduType = pduType;
    contents.source = source;
    contents.rawTime = RawTimeOf(time);
    contents.length = 120;
    if (pduType == kEpsPduType)
        contents.values[17] = bat0Temp;
    const std::vector<std::uint8_t> image = BuildFrameImage(contents);
    return {image.begin() + 1, image.end()};
}

TEST(LiveRecordsTest, EveryFrameGivesItsRecordAndEveryRecordIsJudged)
{
    LimitsTable limits;
    limits.set(17, {-10, 0, 40, 60});
    AlarmWatch judge(limits, 1);
    LiveRecords records;
    std::vector<std::pair<TelemetryKind, TelemetryRecord>> seen;
    std::vector<std::int64_t> received;
    std::vector<EpisodeEvent> events;
    records.setHandler([&](TelemetryKind kind, const TelemetryRecord& record, std::int64_t at) {
        seen.emplace_back(kind, record);
        received.push_back(at);
        for (const EpisodeEvent& event : judge.add(kind, record))
            events.push_back(event);
    });
    constexpr int kFrames = 2500;
    for (int n = 0; n < kFrames; ++n) {
        const bool adcs = n % 5 == 4;
        const double temp = n == 2200 ? 75.0 : 20.5;
        records.frame(KissFrame(adcs ? kAdcsPduType : kEpsPduType, n % 8, 800'000'000 + n, temp), 1000 + n);
    }
    // A frame of another PDU type gives no record.
    records.frame(KissFrame(kEpsPduType + kAdcsPduType + 1, 0, 800'000'000, 0), 9999);

    ASSERT_EQ(seen.size(), std::size_t(kFrames));
    EXPECT_EQ(records.records(), std::uint64_t(kFrames));
    for (int n = 0; n < kFrames; ++n) {
        const auto& [kind, record] = seen[std::size_t(n)];
        EXPECT_EQ(kind, n % 5 == 4 ? TelemetryKind::Adcs : TelemetryKind::Eps) << n;
        EXPECT_EQ(record.time, 800'000'000 + n);
        EXPECT_EQ(record.source, n % 8);
        EXPECT_EQ(received[std::size_t(n)], 1000 + n);
        if (kind == TelemetryKind::Eps) {
            EXPECT_EQ(record.values[17], n == 2200 ? 75.0 : 20.5) << n;
        }
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].change, EpisodeChange::Opened);
    EXPECT_EQ(events[0].episode.level, LimitLevel::Critical);
    EXPECT_EQ(events[0].episode.first, 800'002'200);
    EXPECT_EQ(events[0].episode.source, 2200 % 8);
    EXPECT_EQ(events[1].change, EpisodeChange::Closed);
    EXPECT_EQ(events[1].episode.last, 800'002'200);
}

} // namespace
} // namespace orvex

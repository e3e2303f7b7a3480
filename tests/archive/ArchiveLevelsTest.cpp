// SPDX-License-Identifier: GPL-3.0-or-later
// The reduced levels kept in the archive: a history read from them equals the
// one read from every record (the summaries exactly, the drawing in every
// extreme), however the frames came in (out of order, twice, in small live
// batches), on both back ends, and an archive of an older version gets them
// built when it is opened for writing. Buckets too small for a row are read
// from the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ArchiveLevels.h"
#include "ArchiveTestSupport.h"
#include "FrameBuilder.h"
#include "HistoryQuery.h"
#include "OlderArchives.h"

namespace orvex::archivetest {
namespace {

using namespace orvex::archive;

constexpr int kBat0Temp = 17;
constexpr int kBat1Volt = 11;
constexpr int kAdcsParameter = 40;
constexpr MissionTime kStart = 850000000; // 2026-12-... on board
constexpr MissionTime kSpikeTime = kStart + 4321;
constexpr double kSpike = 99.5;

// Every transceiver sends an EPS and an ADCS frame every 3 s for three hours,
// both of a satellite in the same second (in either order), with a silence
// of 20 minutes in the second hour; C0 has one spike in Bat0 Temp.
std::vector<Bytes> MakeFrames()
{
    std::mt19937 random(7);
    std::vector<Bytes> frames;
    std::map<int, double> walk;
    for (MissionTime t = kStart; t <= kStart + 3 * 3600; t += 3) {
        if (t > kStart + 5000 && t < kStart + 6200)
            continue;
        for (int k = 0; k < 8; ++k)
            for (const int pduType : {kEpsPduType, kAdcsPduType}) {
                // Half the time the second transceiver's frame is archived first.
                const int source = (t / 3) % 2 == 0 ? k : 7 - k;
                FrameContents contents;
                contents.source = source;
                contents.pduType = pduType;
                contents.rawTime = RawTimeOf(t);
                for (const int p : pduType == kEpsPduType ? std::vector{kBat0Temp, kBat1Volt}
                                                          : std::vector{kAdcsParameter}) {
                    double& value = walk[p * 16 + source];
                    value += static_cast<double>(static_cast<int>(random() % 9) - 4) / 4;
                    value = std::clamp(value, -40.0, 60.0);
                    contents.values[p] = value;
                }
                if (source == 4 && pduType == kEpsPduType && t == kSpikeTime)
                    contents.values[kBat0Temp] = kSpike;
                contents.length = pduType == kEpsPduType ? 84 : 120;
                const std::vector<std::uint8_t> image = BuildFrameImage(contents);
                frames.emplace_back(image.begin() + 1, image.end());
            }
    }
    return frames;
}

// Adds the frames as importers and live receptions do: the second half
// first, then the first half in small batches, then a stretch again.
void AddFrames(archive::Archive& archive, const std::vector<Bytes>& frames)
{
    const auto add = [&](std::size_t begin, std::size_t end, std::size_t batch, const char* file) {
        for (std::size_t at = begin; at < end; at += batch) {
            std::vector<IncomingFrame> incoming;
            for (std::size_t i = at; i < std::min(end, at + batch); ++i)
                incoming.push_back({frames[i], 0});
            archive.addFrames(incoming, {"S1", file});
        }
    };
    const std::size_t half = frames.size() / 2;
    add(half, frames.size(), 5000, "second.kss");
    add(0, half, 37, "live.kss");
    add(half / 2, half + 2000, 3000, "again.kss");
}

// Counts the frames a query reads.
class CountingArchive : public archive::Archive {
public:
    explicit CountingArchive(archive::Archive& inner) : m_inner(inner) {}
    AddResult addFrames(std::span<const IncomingFrame> f, const ReceptionOrigin& o) override
    {
        return m_inner.addFrames(f, o);
    }
    void forEachFrame(const FrameQuery& q, const std::function<void(const StoredFrame&)>& on) override
    {
        m_inner.forEachFrame(q, [&](const StoredFrame& f) {
            ++frames;
            on(f);
        });
    }
    void forEachLevelRow(const LevelQuery& q, const std::function<void(const LevelRow&)>& on) override
    {
        m_inner.forEachLevelRow(q, on);
    }
    ArchiveInfo info() override { return m_inner.info(); }
    std::string description() const override { return m_inner.description(); }
    void interrupt() override { m_inner.interrupt(); }
    void resume() override { m_inner.resume(); }
    std::int64_t frames = 0;

private:
    archive::Archive& m_inner;
};

// The levels stand for the records: equal summaries; every point drawn is a
// record of its series, the series' extremes and the spike among them; and
// far fewer frames are read.
void ExpectLevelsStandForRecords(archive::Archive& archive)
{
    struct Case {
        MissionTime from, to;
        int columns;
        SeriesBy by;
        bool rowsKept; // the columns' buckets hold level rows (kLevelRowRecords)
    };
    // A kind's frames: 8 every 3 s, so that buckets of 80 s on hold a row.
    const Case cases[] = {
        {kStart, kStart + 3 * 3600, 700, SeriesBy::Satellite, false},     // 10 s buckets
        {kStart, kStart + 3 * 3600, 50, SeriesBy::Transceiver, true},     // 160 s buckets
        {kStart + 7, kStart + 9000, 100, SeriesBy::Satellite, true},      // 80 s, records at both ends
        {kStart + 4000, kStart + 4600, 30, SeriesBy::Transceiver, false}, // 20 s, the spike inside
        {kStart - 86400, kStart + 86400, 40, SeriesBy::Satellite, true},  // 2560 s buckets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.from - kStart) + " to " + std::to_string(c.to - kStart) +
                     ", columns " + std::to_string(c.columns));
        HistoryRequest request;
        request.from = c.from;
        request.to = c.to;
        request.parameters = {kBat0Temp, kAdcsParameter, kBat1Volt};
        request.by = c.by;
        request.columns = c.columns;
        request.useLevels = false;
        CountingArchive counted(archive);
        const std::vector<HistorySeries> plain = QueryHistory(counted, request);
        const std::int64_t plainFrames = counted.frames;
        counted.frames = 0;
        request.useLevels = true;
        const std::vector<HistorySeries> levels = QueryHistory(counted, request);
        if (c.rowsKept)
            EXPECT_LT(counted.frames * 5, plainFrames);
        else // the frames themselves, and those of the last second again
            EXPECT_LE(counted.frames, plainFrames + 64);

        std::map<std::pair<int, int>, std::set<std::pair<MissionTime, double>>> records;
        ForEachParameterRecord(archive, c.from, c.to, request.parameters,
                               [&](int p, int source, MissionTime t, double v) {
                                   records[{p, SeriesOfSource(source, c.by)}].insert({t, v});
                               });
        ASSERT_EQ(levels.size(), plain.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const HistorySeries& a = levels[i];
            const HistorySeries& b = plain[i];
            SCOPED_TRACE("parameter " + std::to_string(a.parameter) + " " + SeriesName(a.series, c.by));
            ASSERT_EQ(std::pair(a.parameter, a.series), std::pair(b.parameter, b.series));
            EXPECT_EQ(a.summary.count, b.summary.count);
            EXPECT_EQ(a.summary.first, b.summary.first);
            EXPECT_EQ(a.summary.last, b.summary.last);
            EXPECT_EQ(a.summary.min, b.summary.min);
            EXPECT_EQ(a.summary.minTime, b.summary.minTime);
            EXPECT_EQ(a.summary.max, b.summary.max);
            EXPECT_EQ(a.summary.maxTime, b.summary.maxTime);
            EXPECT_EQ(a.summary.latest, b.summary.latest);
            EXPECT_LE(a.points.size(), 4u * static_cast<std::size_t>(c.columns + 1));
            const auto& own = records[{a.parameter, a.series}];
            std::set<std::pair<MissionTime, double>> drawn;
            for (const ReducedPoint& p : a.points) {
                EXPECT_TRUE(own.contains({p.time, p.value})) << p.time - kStart << " " << p.value;
                drawn.insert({p.time, p.value});
            }
            EXPECT_TRUE(drawn.contains({b.summary.minTime, b.summary.min}));
            EXPECT_TRUE(drawn.contains({b.summary.maxTime, b.summary.max}));
            if (a.parameter == kBat0Temp && own.contains({kSpikeTime, kSpike})) {
                EXPECT_TRUE(drawn.contains({kSpikeTime, kSpike}));
            }
            // The silence is a break in the line, as it is without the levels.
            const auto gaps = [](const HistorySeries& s) {
                return std::count_if(s.points.begin(), s.points.end(),
                                     [](const ReducedPoint& p) { return p.gapBefore; });
            };
            EXPECT_EQ(gaps(a), gaps(b));
        }
    }
}

TEST(ArchiveLevels, StandForTheRecordsInSqlite)
{
    ScratchDir dir;
    const std::string location = dir.path("a.sqlite");
    AddFrames(*OpenArchive(location), MakeFrames());
    ExpectLevelsStandForRecords(*OpenArchive(location));

    // An archive of an older version has none of this form: they are built
    // when it is opened for writing.
    for (const int version : {1, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string older = dir.path("v" + std::to_string(version) + ".sqlite");
        MakeOlderSqliteArchive(older, version, MakeFrames());
        const auto archive = OpenArchive(older);
        EXPECT_EQ(archive->info().schemaVersion, kSchemaVersion);
        ExpectLevelsStandForRecords(*archive);
    }
}

TEST(ArchiveLevels, StandForTheRecordsInPostgres)
{
    const PgDatabase made;
    AddFrames(*OpenArchive(made.uri()), MakeFrames());
    ExpectLevelsStandForRecords(*OpenArchive(made.uri()));

    ScratchDir dir;
    const PgDatabase older("older");
    MakeOlderPostgresArchive(older, 1, MakeFrames(), dir);
    const auto archive = OpenArchive(older.uri());
    EXPECT_EQ(archive->info().schemaVersion, kSchemaVersion);
    ExpectLevelsStandForRecords(*archive);
}

// Merging in any split gives the row made at once; the kept form reads back
// as it was written, for a fine and a coarse grain.
TEST(ArchiveLevels, RowsMergeAndKeepExactly)
{
    const std::vector<Bytes> frames = MakeFrames();
    std::vector<Bytes> some(frames.begin(), frames.begin() + 4000);
    LevelBuilder whole;
    for (const Bytes& f : some)
        whole.add(f);
    const std::vector<LevelRow> expected = whole.take();

    LevelBuilder first;
    LevelBuilder second;
    for (std::size_t i = 0; i < some.size(); ++i)
        (i < 1500 ? first : second).add(some[i]);
    std::vector<LevelRow> merged = first.take();
    const auto same = [](const LevelRow& a, const LevelRow& b) {
        return a.grain == b.grain && a.pduType == b.pduType && a.start == b.start;
    };
    for (const LevelRow& later : second.take()) {
        const auto at =
            std::find_if(merged.begin(), merged.end(), [&](const LevelRow& r) { return same(r, later); });
        if (at == merged.end())
            merged.push_back(later);
        else
            MergeRow(*at, later);
    }
    ASSERT_EQ(merged.size(), expected.size());
    for (const LevelRow& want : expected) {
        const auto got =
            std::find_if(merged.begin(), merged.end(), [&](const LevelRow& r) { return same(r, want); });
        ASSERT_NE(got, merged.end());
        EXPECT_EQ(*got, want) << want.grain << " " << want.start;
        LevelRow back{want.grain, want.pduType, want.start, 0, {}};
        ASSERT_TRUE(DecodeLevelRow(back, EncodeLevelRow(want)));
        EXPECT_EQ(back, want);
        std::vector<std::uint8_t> cut = EncodeLevelRow(want);
        cut.pop_back();
        EXPECT_FALSE(DecodeLevelRow(back, cut));
    }
    // Every parameter of either kind is read as the decoder reads it.
    std::mt19937 random(3);
    for (const int pduType : {kEpsPduType, kAdcsPduType}) {
        FrameContents contents;
        contents.pduType = pduType;
        contents.source = 5;
        contents.rawTime = RawTimeOf(kStart);
        contents.length = 200;
        for (const int p : KindParameters(KindOfPduType(pduType)))
            contents.values[p] = ValueOfRaw(
                Parameter(p),
                RawMinimum(Parameter(p)) +
                    static_cast<int>(random() % static_cast<unsigned>(RawMaximum(Parameter(p)) -
                                                                      RawMinimum(Parameter(p)) + 1)));
        const std::vector<std::uint8_t> image = BuildFrameImage(contents);
        FrameBufferBytes buffer{};
        std::copy(image.begin(), image.end(), buffer.begin());
        LevelBuilder one;
        one.add(std::span(image).subspan(1));
        const LevelBucket bucket = one.take().front().sources.front();
        const std::span<const int> list = KindParameters(KindOfPduType(pduType));
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(bucket.parameters[i].lastRaw, ReadRaw(Parameter(list[i]), buffer)) << list[i];
    }
    // Raw values order as values: the divisors are positive.
    for (const ParameterRow& param : ParameterCatalogue)
        EXPECT_GT(param.divisor1 * param.divisor2, 0) << param.caption;
}

} // namespace
} // namespace orvex::archivetest

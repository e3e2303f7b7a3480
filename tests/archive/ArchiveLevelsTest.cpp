// SPDX-License-Identifier: GPL-3.0-or-later
// The reduced levels kept in the archive: a history read from them equals the
// one read from every record (the summaries exactly, the drawing in every
// extreme), however the frames came in (out of order, twice, in small live
// batches), on both back ends, and an archive of version 1 gets them built
// when it is opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ArchiveLevels.h"
#include "ArchiveTestSupport.h"
#include "FrameBuilder.h"
#include "HistoryQuery.h"
#include "SqliteStatements.h"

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
    std::size_t addFrames(std::span<const IncomingFrame> f, const ReceptionOrigin& o) override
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
    void forEachLevel(const LevelQuery& q, const std::function<void(const LevelBucket&)>& on) override
    {
        m_inner.forEachLevel(q, on);
    }
    ArchiveInfo info() override { return m_inner.info(); }
    std::string description() const override { return m_inner.description(); }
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
    };
    const Case cases[] = {
        {kStart, kStart + 3 * 3600, 700, SeriesBy::Satellite},     // 10 s buckets
        {kStart, kStart + 3 * 3600, 50, SeriesBy::Transceiver},    // 60 s buckets
        {kStart + 7, kStart + 9000, 300, SeriesBy::Satellite},     // records at both ends
        {kStart + 4000, kStart + 4600, 30, SeriesBy::Transceiver}, // 10 s, the spike inside
        {kStart - 86400, kStart + 86400, 40, SeriesBy::Satellite}, // hour buckets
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
        EXPECT_LT(counted.frames * 5, plainFrames);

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

constexpr const char* kBackToVersion1 =
    "DROP TABLE level; UPDATE archive_meta SET value = '1' WHERE name = 'schema_version'";

TEST(ArchiveLevels, StandForTheRecordsInSqlite)
{
    ScratchDir dir;
    const std::string location = dir.path("a.sqlite");
    AddFrames(*OpenArchive(location), MakeFrames());
    ExpectLevelsStandForRecords(*OpenArchive(location));

    // An archive of version 1 has none: they are built when it is opened.
    Sql(location, kBackToVersion1);
    const auto archive = OpenArchive(location);
    EXPECT_EQ(archive->info().schemaVersion, kSchemaVersion);
    ExpectLevelsStandForRecords(*archive);
}

TEST(ArchiveLevels, StandForTheRecordsInPostgres)
{
    PgServer server;
    const std::string uri = server.newDatabase("levels");
    AddFrames(*OpenArchive(uri), MakeFrames());
    ExpectLevelsStandForRecords(*OpenArchive(uri));

    const RunResult sql = RunTool(std::string(PgServer::kBin) + "/psql",
                                  {"-h", server.dir(), "-U", "orvex", "-d", "levels", "-c", kBackToVersion1});
    ASSERT_EQ(sql.exitCode, 0) << sql.err;
    ExpectLevelsStandForRecords(*OpenArchive(uri));
}

// Merging in any split gives the bucket made at once; the kept form reads
// back as it was written, for a fine and a coarse grain.
TEST(ArchiveLevels, BucketsMergeAndKeepExactly)
{
    const std::vector<Bytes> frames = MakeFrames();
    std::vector<Bytes> some(frames.begin(), frames.begin() + 4000);
    LevelBuilder whole;
    for (const Bytes& f : some)
        whole.add(f);
    const std::vector<LevelBucket> expected = whole.take();

    LevelBuilder first;
    LevelBuilder second;
    for (std::size_t i = 0; i < some.size(); ++i)
        (i < 1500 ? first : second).add(some[i]);
    std::vector<LevelBucket> merged = first.take();
    for (const LevelBucket& later : second.take()) {
        const auto at = std::find_if(merged.begin(), merged.end(), [&](const LevelBucket& b) {
            return b.grain == later.grain && b.pduType == later.pduType && b.start == later.start &&
                   b.source == later.source;
        });
        if (at == merged.end())
            merged.push_back(later);
        else
            MergeBucket(*at, later);
    }
    ASSERT_EQ(merged.size(), expected.size());
    for (const LevelBucket& want : expected) {
        const auto got = std::find_if(merged.begin(), merged.end(), [&](const LevelBucket& b) {
            return b.grain == want.grain && b.pduType == want.pduType && b.start == want.start &&
                   b.source == want.source;
        });
        ASSERT_NE(got, merged.end());
        EXPECT_EQ(*got, want) << want.grain << " " << want.start;
        LevelBucket back{want.grain, want.start, want.source, want.pduType,
                         want.count, want.first, want.last,   {}};
        ASSERT_TRUE(DecodeExtremes(back, EncodeExtremes(want)));
        EXPECT_EQ(back, want);
        EXPECT_FALSE(DecodeExtremes(back, std::vector<std::uint8_t>(3)));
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
        const LevelBucket bucket = one.take().front();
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

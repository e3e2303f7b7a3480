// SPDX-License-Identifier: GPL-3.0-or-later
// The history query over records written by the simulator: its summaries
// count, bound and place exactly the rows that orvex-archive export lists for
// the same range, per satellite and per transceiver.
#include <gtest/gtest.h>

#include <map>

#include "ArchiveImport.h"
#include "ArchiveTestSupport.h"
#include "ExportSummaries.h"
#include "HistoryQuery.h"
#include "IsoTime.h"
#include "OutputWriters.h"

namespace orvex::archivetest {
namespace {

using namespace orvex::archive;

// Each test gets its own scratch directory and archive. SetUp fills the archive before any test
// body runs, so every test reads the same two passes.
class HistoryQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four satellites for an hour, then a second pass two hours later.
        const std::string first = m_dir.path("first.kss");
        const std::string second = m_dir.path("second.kss");
        // The first pass runs from 10:00 to 11:00 with four satellites. The second starts two
        // hours after the first ends and has only B and D, so B and D have a break between passes
        // and A and C do not.
        Simulate({"--seed", "11", "--duration", "1h", "--cadence", "7", "--sats", "ABCD", "--start",
                  "2026-05-01T10:00:00", "-o", first});
        Simulate({"--seed", "12", "--duration", "20m", "--cadence", "3", "--sats", "BD", "--start",
                  "2026-05-01T13:00:00", "-o", second});
        // A single import under station S1 takes both files, so every record in the archive comes
        // from that one station.
        ArchiveOk(m_location, {"import", "--station", "S1", first, second});
    }

    // The range is either empty or exactly the four strings "--from", time, "--to", time. Indices
    // 1 and 3 are read as the bounds without any check. An empty range means the export gets no
    // bounds and the query uses the archive's whole span.
    void ExpectSameAsExport(int parameter, SeriesBy by, const std::vector<std::string>& range)
    {
        const ParameterRow& param = Parameter(parameter);
        // The export's output kind follows the parameter's telemetry kind, so the export lists the
        // same rows the query summarises.
        std::vector<std::string> args{"export", "--output", param.kind == TelemetryKind::Eps ? "eps" : "adcs",
                                      "--time", "iso"};
        args.insert(args.end(), range.begin(), range.end());
        const std::map<int, SeriesSummary> expected =
            SummariesFromExport(ArchiveOk(m_location, args), param, by);
        // This stops a case passing with nothing compared when the range or parameter matches no
        // rows.
        ASSERT_FALSE(expected.empty());

        const auto archive = OpenArchive(m_location);
        HistoryRequest request;
        const auto span = ArchiveTimeSpan(*archive);
        ASSERT_TRUE(span);
        request.from = range.empty() ? span->first : *ParseIsoTime(range[1]);
        request.to = range.empty() ? span->second : *ParseIsoTime(range[3]);
        request.parameters = {parameter};
        request.by = by;
        request.columns = 300;
        const std::vector<HistorySeries> series = QueryHistory(*archive, request);
        // Equal sizes, together with at() throwing on a series the export lacks, mean both sides
        // hold the same set of series.
        ASSERT_EQ(series.size(), expected.size());
        for (const HistorySeries& s : series) {
            const SeriesSummary& want = expected.at(s.series);
            const std::string name = SeriesName(s.series, by);
            SCOPED_TRACE(std::string(param.caption) + " " + name);
            EXPECT_EQ(SummaryText(param, name, s.summary), SummaryText(param, name, want));
            EXPECT_EQ(s.summary.count, want.count);
            EXPECT_EQ(s.summary.latest, want.latest);
            // The summary text must begin with this prefix, not just contain it: find returns 0
            // only for a match at the start.
            EXPECT_EQ(SummaryText(param, name, s.summary)
                          .find(std::string(param.caption) + " " + name + ": " + std::to_string(want.count) +
                                " records from " + IsoTimeText(want.first) + " to "),
                      0u);
            // This allows at most four points per requested column, 1200 for 300 columns.
            EXPECT_LE(s.points.size(), 4u * 300u);
        }
    }

    ScratchDir m_dir;
    // This initialiser calls m_dir, which works only because m_dir is declared, and so
    // constructed, first.
    std::string m_location = m_dir.path("archive.sqlite");
};

TEST_F(HistoryQueryTest, SummariesEqualTheExportOfTheSameRange)
{
    struct Case {
        int parameter;
        SeriesBy by;
        std::vector<std::string> range;
    };
    // Parameter 17 is checked under both groupings over the whole archive. The two ranged cases
    // each span the break between passes. The last range starts 30 seconds before the first pass's
    // hour ends, so that pass contributes only its final records.
    const std::vector<Case> cases{
        {17, SeriesBy::Satellite, {}}, // Bat0 Temp over everything
        {17, SeriesBy::Transceiver, {}},
        {8, SeriesBy::Satellite, {"--from", "2026-05-01T10:20:00Z", "--to", "2026-05-01T13:05:00Z"}},
        {40, SeriesBy::Transceiver, {"--from", "2026-05-01T10:59:30Z", "--to", "2026-05-01T13:10:00Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.parameter));
        ExpectSameAsExport(c.parameter, c.by, c.range);
    }
}

// The points drawn: the hours between the passes are a gap, never a line.
TEST_F(HistoryQueryTest, TheBreakBetweenPassesIsAGap)
{
    const auto archive = OpenArchive(m_location);
    HistoryRequest request;
    // This window covers both passes, 10:00 to 11:00 and 13:00 to 13:20.
    request.from = *ParseIsoTime("2026-05-01T10:00:00Z");
    request.to = *ParseIsoTime("2026-05-01T14:00:00Z");
    request.parameters = {17};
    // request.by keeps its default, and the expectation below treats series numbers 1 and 3 as the
    // two heard in both passes.
    request.columns = 2000;
    for (const HistorySeries& s : QueryHistory(*archive, request)) {
        // Gaps are counted as points flagged gapBefore. A series with one pass should have none.
        int gaps = 0;
        for (const ReducedPoint& p : s.points)
            gaps += p.gapBefore ? 1 : 0;
        // B and D were heard in both passes; A and C in the first only.
        EXPECT_EQ(gaps, s.series == 1 || s.series == 3 ? 1 : 0) << SeriesName(s.series, request.by);
    }
}

} // namespace
} // namespace orvex::archivetest

namespace orvex::archivetest {
namespace {

// The span found by one-frame reads equals the one info() counts out, for
// an empty archive, one frame, and passes hours apart.
TEST(ArchiveTimeSpanTest, EqualsTheSpanThatInfoGives)
{
    ScratchDir dir;
    // The lambda folds every source with at least one frame into the earliest first and latest
    // last time. It gives no span when no source has frames, matching the empty-archive
    // expectation.
    const auto infoSpan = [](archive::Archive& a) {
        std::optional<std::pair<MissionTime, MissionTime>> span;
        for (const archive::SourceSummary& s : a.info().sources)
            if (s.frames > 0)
                span = span ? std::pair{std::min(span->first, s.first), std::max(span->second, s.last)}
                            : std::pair{s.first, s.last};
        return span;
    };
    const std::string location = dir.path("a.sqlite");
    // Nothing has been imported into this location yet, so no span is expected.
    EXPECT_FALSE(archive::ArchiveTimeSpan(*archive::OpenArchive(location)));
    const std::string one = dir.path("one.kss");
    Simulate({"--duration", "1", "--cadence", "30", "--sources", "C1", "--start", "2031-07-04T05:06:07", "-o",
              one});
    ArchiveOk(location, {"import", one});
    EXPECT_EQ(archive::ArchiveTimeSpan(*archive::OpenArchive(location)),
              infoSpan(*archive::OpenArchive(location)));
    // The second file starts 65 hours after the first. The check after it must therefore join two
    // 17-minute passes that lie far apart, not just one pass.
    for (const auto& [start, name] :
         {std::pair{"2026-01-01T00:00:00", "p1.kss"}, {"2026-01-03T17:00:00", "p2.kss"}}) {
        const std::string file = dir.path(name);
        Simulate({"--duration", "17m", "--cadence", "3", "--start", start, "-o", file});
        ArchiveOk(location, {"import", file});
        // One handle serves both calls, so both spans are read from the same state after each
        // import.
        const auto archive = archive::OpenArchive(location);
        EXPECT_EQ(archive::ArchiveTimeSpan(*archive), infoSpan(*archive));
    }
}

} // namespace
} // namespace orvex::archivetest

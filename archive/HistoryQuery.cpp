// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryQuery.h"

#include "FrameHeader.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "ArchiveLevels.h"

#include "FrameBuffer.h"
#include "FrameDecoder.h"
#include "IsoTime.h"
#include "KeptFrame.h"
#include "NumberText.h"
#include "OutputWriters.h"

namespace orvex::archive {

int SeriesCount(SeriesBy by)
{
    // Grouped by satellite or by source.
    return by == SeriesBy::Satellite ? kSatelliteCount : kSourceCount;
}

int SeriesOfSource(int source, SeriesBy by)
{
    // A source out of range maps to -1, and callers skip it.
    if (source < 0 || source >= kSourceCount)
        return -1;
    // Two sources per satellite: sources 4 and 5 map to satellite 2.
    return by == SeriesBy::Satellite ? source / 2 : source;
}

std::string SeriesName(int series, SeriesBy by)
{
    if (by == SeriesBy::Satellite)
        return std::string(1, SatelliteLetterOfSatellite(series));
    return SourceShortName(series);
}

void SeriesSummary::add(MissionTime time, double value)
{
    // One record is a bucket of one, whose first, last, extremes and latest are all that record.
    addBucket(1, time, time, value, time, value, time, value);
}

// Buckets must come in time order, since last and latest take the newest bucket's values.
void SeriesSummary::addBucket(std::int64_t records, MissionTime bucketFirst, MissionTime bucketLast,
                              double bucketMin, MissionTime bucketMinTime, double bucketMax,
                              MissionTime bucketMaxTime, double bucketLatest)
{
    // An empty bucket is ignored, so it cannot set first or the extremes.
    if (records <= 0)
        return;
    // The first bucket sets first and the extremes outright.
    if (count == 0) {
        first = bucketFirst;
        min = bucketMin;
        minTime = bucketMinTime;
        max = bucketMax;
        maxTime = bucketMaxTime;
    } else {
        // Strict comparisons keep the earlier time on a tie.
        if (bucketMin < min) {
            min = bucketMin;
            minTime = bucketMinTime;
        }
        if (bucketMax > max) {
            max = bucketMax;
            maxTime = bucketMaxTime;
        }
    }
    count += records;
    last = bucketLast;
    latest = bucketLatest;
}

std::string SummaryText(const ParameterRow& param, const std::string& source, const SeriesSummary& summary)
{
    std::string text = std::string(param.caption) + " " + source + ": ";
    if (summary.count == 0)
        return text + "no records";
    // Each time and value is rendered with the parameter's display rule.
    return text + std::to_string(summary.count) + " records from " + IsoTimeText(summary.first) + " to " +
           IsoTimeText(summary.last) + ", min " + DisplayText(param.display, summary.min) + " at " +
           IsoTimeText(summary.minTime) + ", max " + DisplayText(param.display, summary.max) + " at " +
           IsoTimeText(summary.maxTime);
}

std::string LatestText(const ParameterRow& param, const std::string& source, const SeriesSummary& summary)
{
    std::string text = std::string(param.caption) + " " + source + ": ";
    if (summary.count == 0)
        return text + "no records";
    // The latest value with the time of the last record.
    return text + "latest " + DisplayText(param.display, summary.latest) + " at " + IsoTimeText(summary.last);
}

void ForEachParameterRecord(
    Archive& archive, MissionTime from, MissionTime to, std::span<const int> parameters,
    const std::function<void(int parameter, int source, MissionTime time, double value)>& onRecord)
{
    // Index 0 is EPS and index 1 is any other kind.
    bool wanted[2] = {false, false};
    for (const int index : parameters)
        wanted[Parameter(index).kind == TelemetryKind::Eps ? 0 : 1] = true;
    // Nothing asked, nothing read.
    if (!wanted[0] && !wanted[1])
        return;
    FrameQuery query;
    query.from = from;
    query.to = to;
    query.withBytes = true;
    // When only one kind is asked for, the archive filters by that PDU type.
    if (wanted[0] != wanted[1])
        query.pduType = wanted[0] ? kEpsPduType : kAdcsPduType;
    KeptFrameBuffer placed;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        // The kept PDU type is read from the same bytes.
        if (!HasRecords(frame.pduType) || !wanted[frame.pduType == kEpsPduType ? 0 : 1])
            return;
        const FrameBufferBytes& buffer = placed.place(frame.bytes);
        const FrameHeader header = *ReadFrameHeader(buffer);
        const TelemetryKind kind = KindOfPduType(header.pduType);
        // Source is read from a fixed byte; a value out of range maps to no series later.
        const int source = buffer[kSourceIndex];
        for (const int index : parameters) {
            const ParameterRow& param = Parameter(index);
            // Each asked parameter of the frame's kind yields one record at the frame's header
            // time.
            if (param.kind == kind)
                onRecord(index, source, header.time, DecodeValue(param, buffer));
        }
    });
}

namespace {

// One series of one parameter while the query runs.
struct Building {
    SeriesSummary summary;
    // Made in of() on the first record, so every series with records has one.
    std::unique_ptr<ColumnReducer> reducer;
    // The last record counted came from a level, whose last value may be
    // another transceiver's of the same second.
    bool lastFromLevel = false;
};

class QueryRun {
public:
    // The series are laid out parameter by parameter. m_slotOf maps a parameter index to its
    // position in the request; for a repeated parameter, the last position wins.
    QueryRun(Archive& archive, const HistoryRequest& request)
        : m_archive(archive), m_request(request), m_seriesCount(SeriesCount(request.by)),
          m_building(request.parameters.size() * static_cast<std::size_t>(m_seriesCount)),
          m_slotOf(kParameterCount + 1, 0)
    {
        for (std::size_t p = 0; p < request.parameters.size(); ++p)
            m_slotOf[static_cast<std::size_t>(request.parameters[p])] = p;
    }

    std::vector<HistorySeries> run()
    {
        const HistoryRequest& r = m_request;
        // The length is inclusive: from 0 to 99 gives 100.
        const MissionTime span = r.to - r.from + 1;
        const int columns = std::max(r.columns, 1);
        MissionTime grain = 0;
        // Takes the last grain in kLevelGrains whose columns fit the span. For a span of 86400
        // with 100 columns, any grain up to 864 fits.
        if (r.useLevels)
            for (const MissionTime g : kLevelGrains)
                if (g * columns <= span)
                    grain = g;
        // Whole buckets [wholeFrom, wholeTo); none when the range holds none.
        const MissionTime wholeFrom = grain ? FloorTo(r.from + grain - 1, grain) : 0;
        const MissionTime wholeTo = grain ? FloorTo(r.to + 1, grain) : 0;
        // The same columns either way: a bucket's records stand in the
        // columns of their times.
        m_makeReducer = [&r, columns] { return std::make_unique<ColumnReducer>(r.from, r.to, columns); };
        // With no level grain, or no whole bucket in range, every record comes from frames.
        if (grain == 0 || wholeTo <= wholeFrom) {
            records(r.from, r.to, m_request.parameters);
        } else {
            if (r.from < wholeFrom)
                records(r.from, wholeFrom - 1, m_request.parameters);
            for (const TelemetryKind kind : {TelemetryKind::Eps, TelemetryKind::Adcs})
                walk(grain, kind, wholeFrom, wholeTo);
            if (wholeTo <= r.to)
                records(wholeTo, r.to, m_request.parameters);
            // Corrects the latest value only where levels were used.
            exactLatest();
        }
        std::vector<HistorySeries> result;
        for (std::size_t p = 0; p < r.parameters.size(); ++p)
            for (int s = 0; s < m_seriesCount; ++s) {
                Building& b = at(p, s);
                // Series with no records are left out of the result.
                if (b.summary.count == 0)
                    continue;
                result.push_back(HistorySeries{r.parameters[p], s, b.summary, b.reducer->finish()});
            }
        return result;
    }

private:
    Building& at(std::size_t slot, int series)
    {
        // Row-major layout: the series of one parameter are adjacent.
        return m_building[slot * static_cast<std::size_t>(m_seriesCount) + static_cast<std::size_t>(series)];
    }

    Building& of(int parameter, int series)
    {
        Building& b = at(m_slotOf[static_cast<std::size_t>(parameter)], series);
        // Created on first use, so at() alone may find a null reducer for a series without
        // records.
        if (!b.reducer)
            b.reducer = m_makeReducer();
        return b;
    }

    void checkStop()
    {
        // Polls the stop callback every 4096 records or rows, then throws QueryStopped out through
        // the archive's walk.
        if (m_request.stop && ++m_sinceLook >= 4096) {
            m_sinceLook = 0;
            if (m_request.stop())
                throw QueryStopped{};
        }
    }

    void records(MissionTime from, MissionTime to, std::span<const int> parameters)
    {
        ForEachParameterRecord(m_archive, from, to, parameters,
                               [&](int parameter, int source, MissionTime time, double value) {
                                   checkStop();
                                   const int series = SeriesOfSource(source, m_request.by);
                                   if (series < 0)
                                       return;
                                   Building& b = of(parameter, series);
                                   b.summary.add(time, value);
                                   b.reducer->add(time, value);
                                   // A record read from frames is exact, so the latest value needs
                                   // no correction.
                                   b.lastFromLevel = false;
                               });
    }

    // The whole buckets [from, to) of one kind in time order: those with a
    // level row from the row, the stretches between them from the frames.
    void walk(MissionTime grain, TelemetryKind kind, MissionTime from, MissionTime to)
    {
        std::vector<int> parameters;
        for (const int p : m_request.parameters)
            if (Parameter(p).kind == kind)
                parameters.push_back(p);
        if (parameters.empty())
            return;
        // Bucket values are trimmed to the asked parameters in request order, so
        // bucket.parameters[i] lines up with parameters[i] in addRow.
        std::vector<int> slots;
        for (const int p : parameters)
            slots.push_back(KindSlot(p));
        // Only the parameters asked for are carried on.
        std::vector<LevelRow> rows;
        // The last whole bucket starts at to - grain, because to is exclusive. Rows are collected
        // first, and frames are read only after the walk.
        m_archive.forEachLevelRow({grain, PduTypeOf(kind), from, to - grain}, [&](const LevelRow& row) {
            checkStop();
            LevelRow asked{row.grain, row.pduType, row.start, row.count, {}};
            for (const LevelBucket& bucket : row.sources) {
                LevelBucket trimmed{bucket.grain, bucket.start, bucket.source, bucket.pduType,
                                    bucket.count, bucket.first, bucket.last,   {}};
                trimmed.parameters.reserve(slots.size());
                for (const int slot : slots)
                    trimmed.parameters.push_back(bucket.parameters[static_cast<std::size_t>(slot)]);
                asked.sources.push_back(std::move(trimmed));
            }
            rows.push_back(std::move(asked));
        });
        // The gaps between rows come from frames. For grain 60, from 60 to 300 and rows at 120 and
        // 180, it reads records 60–119, row 120, row 180 and records 240–299.
        MissionTime next = from;
        for (const LevelRow& row : rows) {
            if (row.start > next)
                records(next, row.start - 1, parameters);
            addRow(row, parameters);
            next = row.start + grain;
        }
        if (next < to)
            records(next, to - 1, parameters);
    }

    // A level row's buckets, those of one series merged.
    void addRow(const LevelRow& row, std::span<const int> parameters)
    {
        // Satellite grouping merges the two sources' buckets into one per series.
        std::map<int, LevelBucket> merged;
        for (const LevelBucket& bucket : row.sources) {
            const int series = SeriesOfSource(bucket.source, m_request.by);
            if (series < 0)
                continue;
            // The first bucket of a series is copied in; later ones merge into it.
            const auto [found, made] = merged.try_emplace(series, bucket);
            if (!made)
                MergeBucket(found->second, bucket);
        }
        for (const auto& [series, bucket] : merged)
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                const int p = parameters[i];
                const auto& param = Parameter(p);
                // Aligned with parameters by walk's trimming.
                const ParameterExtremes& e = bucket.parameters[i];
                const double min = ValueOfRaw(param, e.minRaw);
                const double max = ValueOfRaw(param, e.maxRaw);
                const double latest = ValueOfRaw(param, e.lastRaw);
                Building& b = of(p, series);
                b.summary.addBucket(bucket.count, bucket.first, bucket.last, min, e.minTime, max, e.maxTime,
                                    latest);
                // The reducer takes the whole bucket, placed by the times of its first and last
                // records and of its extremes.
                b.reducer->addBucket(bucket.count, bucket.first, bucket.last, {e.minTime, min},
                                     {e.maxTime, max}, {bucket.last, latest});
                // A bucket's last value may belong to another transceiver in the same second, so
                // it is marked for exactLatest.
                b.lastFromLevel = true;
            }
    }

    // A series whose last record came from a level takes the value of its
    // last record in archive order, read from the frames of that second.
    void exactLatest()
    {
        // Grouped by second, so each second's frames are read once for every parameter that ends
        // there.
        std::map<MissionTime, std::vector<int>> parametersAt;
        for (std::size_t p = 0; p < m_request.parameters.size(); ++p)
            for (int s = 0; s < m_seriesCount; ++s) {
                const Building& b = at(p, s);
                if (b.summary.count > 0 && b.lastFromLevel) {
                    std::vector<int>& list = parametersAt[b.summary.last];
                    // Each parameter is queried once per second.
                    if (std::find(list.begin(), list.end(), m_request.parameters[p]) == list.end())
                        list.push_back(m_request.parameters[p]);
                }
            }
        for (const auto& [time, parameters] : parametersAt)
            ForEachParameterRecord(
                m_archive, time, time, parameters, [&](int parameter, int source, MissionTime, double value) {
                    const int series = SeriesOfSource(source, m_request.by);
                    if (series < 0)
                        return;
                    Building& b = at(m_slotOf[static_cast<std::size_t>(parameter)], series);
                    // Only series whose last record falls in this second are touched.
                    if (b.lastFromLevel && b.summary.last == time)
                        b.summary.latest = value;
                });
    }

    Archive& m_archive;
    const HistoryRequest& m_request;
    int m_seriesCount;
    std::vector<Building> m_building;
    std::vector<std::size_t> m_slotOf;
    std::function<std::unique_ptr<ColumnReducer>()> m_makeReducer;
    int m_sinceLook = 0;
};

} // namespace

std::vector<HistorySeries> QueryHistory(Archive& archive, const HistoryRequest& request)
{
    // The run holds the request by reference, so it lives only for this call.
    return QueryRun(archive, request).run();
}

MissionTime LastPassStart(Archive& archive, MissionTime last, MissionTime gap)
{
    FrameQuery query;
    // Looks back at most one day before last.
    query.from = last - 24 * 3600;
    query.to = last;
    query.withBytes = false;
    MissionTime start = last;
    std::optional<MissionTime> previous;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        // A gap over gap starts a new pass, so start ends as the first frame of the last pass.
        // With gap 60 and frames at 0, 10, 200 and 230, the result is 200. With no frames, last is
        // returned.
        if (!previous || frame.time - *previous > gap)
            start = frame.time;
        previous = frame.time;
    });
    return start;
}

std::optional<MissionTime> FirstFrameTimeFrom(Archive& archive, std::optional<MissionTime> from)
{
    struct Found {
        MissionTime time;
    };
    FrameQuery query;
    query.from = from;
    query.withBytes = false;
    try {
        // The walk is cut short by throwing at the first frame; catching the throw gives that
        // frame's time.
        archive.forEachFrame(query, [](const StoredFrame& frame) { throw Found{frame.time}; });
    } catch (const Found& found) {
        return found.time;
    }
    return std::nullopt;
}

std::optional<std::pair<MissionTime, MissionTime>> ArchiveTimeSpan(Archive& archive)
{
    // An empty archive has no span.
    const std::optional<MissionTime> first = FirstFrameTimeFrom(archive, std::nullopt);
    if (!first)
        return std::nullopt;
    // The last time is the latest t with a frame at or after it: found by
    // doubling a step past it, then halving the step.
    MissionTime last = *first; // a frame is here
    MissionTime step = 1;
    // Doubling stops at 2^40, which bounds the number of probes. For frames at 100, 105 and 130,
    // the probes from 101 and 107 find 105 and 130, and the probe from 134 finds nothing.
    while (step < (MissionTime{1} << 40)) {
        const std::optional<MissionTime> later = FirstFrameTimeFrom(archive, last + step);
        if (!later)
            break;
        last = *later;
        step *= 2;
    }
    // Halving from there, probes at 132 and 131 find nothing, so last stays 130. A probe that
    // finds a frame moves last to it.
    for (; step > 1; step /= 2)
        if (const std::optional<MissionTime> later = FirstFrameTimeFrom(archive, last + step / 2))
            last = *later;
    return std::pair{*first, last};
}

} // namespace orvex::archive

// SPDX-License-Identifier: GPL-3.0-or-later
// The history of parameters over a range of on-board time, one series per
// satellite or per transceiver, reduced per pixel column for drawing, with a
// summary per series (count, first and last time, minimum and maximum with
// the earliest time holding each, latest value). Records are read from the
// kept bytes of each frame on its own, as the archive's export reads them, so
// a summary counts exactly the rows that export lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Archive.h"
#include "ParameterCatalogue.h"
#include "RangeReduction.h"
#include "SourceNames.h"

namespace orvex::archive {

enum class SeriesBy { Satellite, Transceiver };

// Series per satellite: 0 to 3 (A to D); per transceiver: 0 to 7 (A0 to D1);
// kSatelliteCount and their names in SourceNames.h.
int SeriesCount(SeriesBy by);
// The series of a transceiver's record; -1 for a source outside 0 to 7.
int SeriesOfSource(int source, SeriesBy by);
// "A" to "D", or "A0" to "D1".
std::string SeriesName(int series, SeriesBy by);

struct SeriesSummary {
    std::int64_t count = 0;
    MissionTime first = 0;
    MissionTime last = 0;
    double min = 0;
    MissionTime minTime = 0; // the earliest record holding min
    double max = 0;
    MissionTime maxTime = 0;
    double latest = 0; // the last record's value (of equal times, the last archived)

    // Records in time order.
    void add(MissionTime time, double value);
    // A bucket of count records from first to last, after every record and
    // bucket added before: its minimum and maximum with the earliest time
    // holding each, and its last record's value.
    void addBucket(std::int64_t records, MissionTime bucketFirst, MissionTime bucketLast, double bucketMin,
                   MissionTime bucketMinTime, double bucketMax, MissionTime bucketMaxTime,
                   double bucketLatest);
};

// CAPTION SOURCE: N records from FIRST to LAST, min MIN at TIME, max MAX at
// TIME; times ISO 8601 UTC, values by the parameter's display rule.
// "CAPTION SOURCE: no records" for an empty series.
std::string SummaryText(const ParameterRow& param, const std::string& source, const SeriesSummary& summary);

// CAPTION SOURCE: latest VALUE at TIME, the last record's value and time;
// "CAPTION SOURCE: no records" for an empty series.
std::string LatestText(const ParameterRow& param, const std::string& source, const SeriesSummary& summary);

struct HistoryRequest {
    MissionTime from = 0;        // on-board time, inclusive
    MissionTime to = 0;          // inclusive
    std::vector<int> parameters; // catalogue indices, 1 to 73
    SeriesBy by = SeriesBy::Satellite;
    // Pixel columns the range is drawn over: at most 4 points per column.
    int columns = 1000;
    // Asked now and then while the archive is read: true ends the query with
    // QueryStopped (a newer range is wanted).
    std::function<bool()> stop;
    // Whether the archive's reduced levels may stand for the records where
    // a column spans a level's bucket; the result is the same but for the
    // points drawn within a column.
    bool useLevels = true;
};

struct QueryStopped {};

struct HistorySeries {
    int parameter = 0;
    int series = 0;
    SeriesSummary summary;
    std::vector<ReducedPoint> points;
};

// Every series of the parameters that holds a record in the range, by
// parameter (in the request's order) then series. Where a pixel column spans
// a bucket of the archive's levels (kLevelGrains), the whole buckets of the
// range are read from the coarsest such grain: a bucket with a level row
// from its row, whose minimum, maximum and last record each stand in the
// column of its time; the other buckets, and the records before the first and
// after the last whole bucket, from the frames. The summaries are those of
// the records either way. Throws ArchiveError, or QueryStopped when
// request.stop says so.
std::vector<HistorySeries> QueryHistory(Archive& archive, const HistoryRequest& request);

// Hands every record of the parameters in [from, to] to onRecord in archive
// order: the parameter, the transceiver and the record's time and value.
// Only the frames of the parameters' kinds are read. Throws ArchiveError.
void ForEachParameterRecord(
    Archive& archive, MissionTime from, MissionTime to, std::span<const int> parameters,
    const std::function<void(int parameter, int source, MissionTime time, double value)>& onRecord);

// The start of the last pass before last: the earliest time from which the
// archive's frames (of every source together) follow one another with no
// silence longer than gap, looked for back to a day before last.
MissionTime LastPassStart(Archive& archive, MissionTime last, MissionTime gap = 300);

// The on-board time of the first frame at or after from (of all, without
// from); nothing when there is none. Reads one frame.
std::optional<MissionTime> FirstFrameTimeFrom(Archive& archive, std::optional<MissionTime> from);

// The first and last on-board time in the archive; nothing when it is empty.
// A few dozen one-frame reads, whatever the archive's size.
std::optional<std::pair<MissionTime, MissionTime>> ArchiveTimeSpan(Archive& archive);

} // namespace orvex::archive

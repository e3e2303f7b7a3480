// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryQuery.h"

#include "FrameHeader.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "FrameBuffer.h"
#include "FrameDecoder.h"
#include "NumberText.h"
#include "OutputWriters.h"

namespace orvex::archive {

int SeriesCount(SeriesBy by)
{
    return by == SeriesBy::Satellite ? kSatelliteCount : kSourceCount;
}

int SeriesOfSource(int source, SeriesBy by)
{
    if (source < 0 || source >= kSourceCount)
        return -1;
    return by == SeriesBy::Satellite ? source / 2 : source;
}

std::string SeriesName(int series, SeriesBy by)
{
    if (by == SeriesBy::Satellite)
        return std::string(1, static_cast<char>('A' + series));
    return std::string(1, static_cast<char>('A' + series / 2)) + std::to_string(series % 2);
}

void SeriesSummary::add(MissionTime time, double value)
{
    if (count == 0) {
        first = time;
        min = max = value;
        minTime = maxTime = time;
    } else {
        if (value < min) {
            min = value;
            minTime = time;
        }
        if (value > max) {
            max = value;
            maxTime = time;
        }
    }
    ++count;
    last = time;
    latest = value;
}

std::string SummaryText(const ParameterSpec& param, const std::string& source, const SeriesSummary& summary)
{
    std::string text = std::string(param.caption) + " " + source + ": ";
    if (summary.count == 0)
        return text + "no records";
    return text + std::to_string(summary.count) + " records from " + IsoTimeText(summary.first) + " to " +
           IsoTimeText(summary.last) + ", min " + DisplayText(param.display, summary.min) + " at " +
           IsoTimeText(summary.minTime) + ", max " + DisplayText(param.display, summary.max) + " at " +
           IsoTimeText(summary.maxTime);
}

std::string LatestText(const ParameterSpec& param, const std::string& source, const SeriesSummary& summary)
{
    std::string text = std::string(param.caption) + " " + source + ": ";
    if (summary.count == 0)
        return text + "no records";
    return text + "latest " + DisplayText(param.display, summary.latest) + " at " + IsoTimeText(summary.last);
}

void ForEachParameterRecord(
    Archive& archive, MissionTime from, MissionTime to, std::span<const int> parameters,
    const std::function<void(int parameter, int source, MissionTime time, double value)>& onRecord)
{
    bool wanted[2] = {false, false};
    for (const int index : parameters)
        wanted[Parameter(index).kind == TelemetryKind::Eps ? 0 : 1] = true;
    if (!wanted[0] && !wanted[1])
        return;
    FrameQuery query;
    query.from = from;
    query.to = to;
    query.withBytes = true;
    FrameBuffer buffer{};
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        // As the export decodes a kept frame: the buffer cleared, the frame
        // placed from index 1, bytes past its end read as 0.
        const std::size_t kept = std::min<std::size_t>(frame.bytes.size(), buffer.size() - 1);
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        std::copy_n(frame.bytes.begin(), kept, buffer.begin() + 1);
        const FrameHeader header = *ReadFrameHeader(buffer);
        const int pduType = header.pduType;
        if (pduType != kEpsPduType && pduType != kAdcsPduType)
            return;
        const TelemetryKind kind = pduType == kEpsPduType ? TelemetryKind::Eps : TelemetryKind::Adcs;
        const int source = buffer[kSourceIndex];
        const MissionTime time = header.time;
        for (const int index : parameters) {
            const ParameterSpec& param = Parameter(index);
            if (param.kind == kind)
                onRecord(index, source, time, DecodeValue(param, buffer));
        }
    });
}

std::vector<HistorySeries> QueryHistory(Archive& archive, const HistoryRequest& request)
{
    const int seriesCount = SeriesCount(request.by);
    struct Building {
        SeriesSummary summary;
        std::unique_ptr<ColumnReducer> reducer;
    };
    std::vector<Building> building(request.parameters.size() * static_cast<std::size_t>(seriesCount));
    std::vector<std::size_t> slotOf(kParameterCount + 1, 0);
    for (std::size_t p = 0; p < request.parameters.size(); ++p)
        slotOf[static_cast<std::size_t>(request.parameters[p])] = p;
    ForEachParameterRecord(
        archive, request.from, request.to, request.parameters,
        [&](int parameter, int source, MissionTime time, double value) {
            const int series = SeriesOfSource(source, request.by);
            if (series < 0)
                return;
            Building& b =
                building[slotOf[static_cast<std::size_t>(parameter)] * static_cast<std::size_t>(seriesCount) +
                         static_cast<std::size_t>(series)];
            if (!b.reducer)
                b.reducer = std::make_unique<ColumnReducer>(request.from, request.to, request.columns);
            b.summary.add(time, value);
            b.reducer->add(time, value);
        });
    std::vector<HistorySeries> result;
    for (std::size_t p = 0; p < request.parameters.size(); ++p)
        for (int s = 0; s < seriesCount; ++s) {
            Building& b = building[p * static_cast<std::size_t>(seriesCount) + static_cast<std::size_t>(s)];
            if (b.summary.count == 0)
                continue;
            result.push_back(HistorySeries{request.parameters[p], s, b.summary, b.reducer->finish()});
        }
    return result;
}

MissionTime LastPassStart(Archive& archive, MissionTime last, MissionTime gap)
{
    FrameQuery query;
    query.from = last - 24 * 3600;
    query.to = last;
    query.withBytes = false;
    MissionTime start = last;
    std::optional<MissionTime> previous;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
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
        archive.forEachFrame(query, [](const StoredFrame& frame) { throw Found{frame.time}; });
    } catch (const Found& found) {
        return found.time;
    }
    return std::nullopt;
}

std::optional<std::pair<MissionTime, MissionTime>> ArchiveTimeSpan(Archive& archive)
{
    const std::optional<MissionTime> first = FirstFrameTimeFrom(archive, std::nullopt);
    if (!first)
        return std::nullopt;
    // The last time is the latest t with a frame at or after it: found by
    // doubling a step past it, then halving the step.
    MissionTime last = *first; // a frame is here
    MissionTime step = 1;
    while (step < (MissionTime{1} << 40)) {
        const std::optional<MissionTime> later = FirstFrameTimeFrom(archive, last + step);
        if (!later)
            break;
        last = *later;
        step *= 2;
    }
    for (; step > 1; step /= 2)
        if (const std::optional<MissionTime> later = FirstFrameTimeFrom(archive, last + step / 2))
            last = *later;
    return std::pair{*first, last};
}

} // namespace orvex::archive

// SPDX-License-Identifier: GPL-3.0-or-later
// The per-column reduction against a plain reference that holds the whole
// series, on random series with spikes, gaps and equal times.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <span>

#include "RangeReduction.h"

namespace orvex::archive {
namespace {

// A whole series handed to the reducer record by record.
std::vector<ReducedPoint> ReduceToColumns(std::span<const HistoryPoint> points, MissionTime from,
                                          MissionTime to, int columns)
{
    ColumnReducer reducer(from, to, columns);
    for (const HistoryPoint& point : points)
        reducer.add(point.time, point.value);
    return reducer.finish();
}

// The reduction as its header states it, computed the plain way: every
// record's column, then per column the first, the earliest minimum, the
// earliest maximum and the last record; a gap before a column whose first
// record follows the record before it by more than kGapFactor times the
// step that nine in ten positive steps do not exceed.
std::vector<ReducedPoint> Reference(const std::vector<HistoryPoint>& all, MissionTime from, MissionTime to,
                                    const std::function<int(MissionTime)>& columnOf)
{
    std::vector<HistoryPoint> in;
    for (const HistoryPoint& p : all)
        if (p.time >= from && p.time <= to)
            in.push_back(p);
    std::vector<MissionTime> steps;
    for (std::size_t i = 1; i < in.size(); ++i)
        if (in[i].time > in[i - 1].time)
            steps.push_back(in[i].time - in[i - 1].time);
    std::sort(steps.begin(), steps.end());
    const MissionTime usual = steps.empty() ? 0 : steps[(9 * steps.size() + 9) / 10 - 1];
    std::map<int, std::vector<std::size_t>> byColumn;
    for (std::size_t i = 0; i < in.size(); ++i)
        byColumn[columnOf(in[i].time)].push_back(i);
    std::vector<ReducedPoint> out;
    for (const auto& [column, members] : byColumn) {
        std::size_t lo = members.front();
        std::size_t hi = members.front();
        for (const std::size_t i : members) {
            if (in[i].value < in[lo].value)
                lo = i;
            if (in[i].value > in[hi].value)
                hi = i;
        }
        std::vector<std::size_t> picks{members.front(), lo, hi, members.back()};
        std::sort(picks.begin(), picks.end());
        picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
        const std::size_t head = picks.front();
        const bool gap = head > 0 && usual > 0 && in[head].time - in[head - 1].time > kGapFactor * usual;
        for (const std::size_t i : picks)
            out.push_back(ReducedPoint{in[i].time, in[i].value, i == head && gap});
    }
    return out;
}

// Columns spread evenly over [from, to].
std::vector<ReducedPoint> Reference(const std::vector<HistoryPoint>& all, MissionTime from, MissionTime to,
                                    int columns)
{
    return Reference(all, from, to,
                     [=](MissionTime t) { return static_cast<int>((t - from) * columns / (to - from + 1)); });
}

std::vector<HistoryPoint> RandomSeries(std::mt19937& random, std::size_t size)
{
    std::vector<HistoryPoint> points;
    MissionTime t = 800000000 + static_cast<MissionTime>(random() % 1000);
    double value = 20;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned kind = random() % 100;
        if (kind < 15)
            t += 0; // equal times
        else if (kind < 97)
            t += 1 + random() % 3;
        else
            t += 50 + random() % 2000; // a gap
        value += static_cast<double>(static_cast<int>(random() % 21) - 10) / 10;
        // A spike of one record, up or down; sometimes one that equals an
        // earlier extreme, so that the earliest of equals is what counts.
        const unsigned spike = random() % 200;
        const double v = spike == 0 ? value + 500 : spike == 1 ? value - 500 : spike == 2 ? 20 : value;
        points.push_back(HistoryPoint{t, v});
    }
    return points;
}

TEST(RangeReduction, EqualsThePlainReferenceOnRandomSeries)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        const std::vector<HistoryPoint> series = RandomSeries(random, 1 + random() % 3000);
        const MissionTime first = series.front().time;
        const MissionTime last = series.back().time;
        // The whole series, or a range that cuts records off at either end.
        MissionTime from = first;
        MissionTime to = last;
        if (round % 3 == 1) {
            from = first + static_cast<MissionTime>(random() % static_cast<unsigned>(last - first + 1)) / 2;
            to = last - static_cast<MissionTime>(random() % static_cast<unsigned>(last - from + 1)) / 2;
        }
        const int columns = 1 + static_cast<int>(random() % (round % 2 ? 2000 : 60));
        SCOPED_TRACE("round " + std::to_string(round) + ", columns " + std::to_string(columns));
        const std::vector<ReducedPoint> reduced = ReduceToColumns(series, from, to, columns);
        ASSERT_EQ(reduced, Reference(series, from, to, columns));
        EXPECT_LE(reduced.size(), 4u * static_cast<std::size_t>(columns));
    }
}

// No spike is lost however many records share its column, and a column of
// one record draws that record.
TEST(RangeReduction, KeepsEverySpikeAndSingleRecords)
{
    std::vector<HistoryPoint> series;
    for (MissionTime t = 0; t < 1000000; ++t)
        series.push_back(HistoryPoint{t, t == 654321 ? 99.0 : t == 123457 ? -99.0 : 1.0});
    const std::vector<ReducedPoint> reduced = ReduceToColumns(series, 0, 999999, 800);
    EXPECT_LE(reduced.size(), 4u * 800);
    EXPECT_NE(std::find(reduced.begin(), reduced.end(), ReducedPoint{654321, 99.0, false}), reduced.end());
    EXPECT_NE(std::find(reduced.begin(), reduced.end(), ReducedPoint{123457, -99.0, false}), reduced.end());

    // Ten records 10 s apart, a silence, two more: every record is drawn,
    // and the silence is a gap.
    std::vector<HistoryPoint> sparse;
    std::vector<ReducedPoint> expected;
    for (MissionTime t = 10; t <= 100; t += 10) {
        sparse.push_back({t, static_cast<double>(t)});
        expected.push_back({t, static_cast<double>(t)});
    }
    sparse.insert(sparse.end(), {{1000, 4}, {1010, 5}});
    expected.insert(expected.end(), {{1000, 4, true}, {1010, 5}});
    EXPECT_EQ(ReduceToColumns(sparse, 0, 1100, 1100), expected);
}

// Buckets handed over in place of their records, in columns spread evenly
// over the range: each of a bucket's minimum, maximum and last record stands
// in the column of its time. A column that holds whole buckets and records
// only keeps the earliest minimum and maximum of the records; every column
// draws records only, at most four, and breaks the line at every silence.
TEST(RangeReduction, BucketsAgainstThePlainReference)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        const std::vector<HistoryPoint> series = RandomSeries(random, 2 + random() % 4000);
        const MissionTime grain = round % 2 ? 10 : 60;
        const MissionTime from = series.front().time + static_cast<MissionTime>(random() % 30);
        const MissionTime to = series.back().time - static_cast<MissionTime>(random() % 30);
        if (to <= from)
            continue;
        // Columns at least a bucket wide, as the history takes them.
        const int columns = std::max(1, static_cast<int>((to - from + 1) / (grain * (1 + random() % 6))));
        const auto columnOf = [&](MissionTime t) { return ColumnOf(t, from, to, columns); };
        SCOPED_TRACE("round " + std::to_string(round) + ", columns " + std::to_string(columns));
        const std::vector<ReducedPoint> reference = Reference(series, from, to, columnOf);

        // Whole buckets [wholeFrom, wholeTo) as buckets, the rest as records.
        const MissionTime wholeFrom = (from + grain - 1) / grain * grain;
        const MissionTime wholeTo = (to + 1) / grain * grain;
        ColumnReducer buckets(from, to, columns);
        std::set<int> split; // columns that share a bucket with another column
        for (std::size_t i = 0; i < series.size();) {
            const HistoryPoint& p = series[i];
            if (p.time < wholeFrom || p.time >= wholeTo) {
                buckets.add(p.time, p.value);
                ++i;
                continue;
            }
            const MissionTime start = p.time / grain * grain;
            std::size_t end = i;
            HistoryPoint min = p;
            HistoryPoint max = p;
            while (end < series.size() && series[end].time < start + grain) {
                if (series[end].value < min.value)
                    min = series[end];
                if (series[end].value > max.value)
                    max = series[end];
                ++end;
            }
            if (columnOf(p.time) != columnOf(series[end - 1].time))
                for (std::size_t k = i; k < end; ++k)
                    split.insert(columnOf(series[k].time));
            buckets.addBucket(static_cast<std::int64_t>(end - i), p.time, series[end - 1].time, min, max,
                              series[end - 1]);
            i = end;
        }
        const std::vector<ReducedPoint> reduced = buckets.finish();
        std::map<int, std::vector<ReducedPoint>> drawn;
        std::map<int, std::vector<ReducedPoint>> wanted;
        for (const ReducedPoint& p : reduced)
            drawn[columnOf(p.time)].push_back(p);
        for (const ReducedPoint& p : reference)
            wanted[columnOf(p.time)].push_back(p);
        for (const auto& [column, points] : drawn)
            EXPECT_TRUE(wanted.contains(column)) << "column " << column;
        for (const auto& [column, points] : wanted) {
            // A column that holds only the first records of a bucket may
            // draw none of them.
            if (!drawn.contains(column)) {
                EXPECT_TRUE(split.contains(column)) << "column " << column;
                continue;
            }
            const std::vector<ReducedPoint>& got = drawn[column];
            EXPECT_LE(got.size(), 4u);
            for (const ReducedPoint& p : got)
                EXPECT_NE(std::find_if(
                              series.begin(), series.end(),
                              [&](const HistoryPoint& h) { return h.time == p.time && h.value == p.value; }),
                          series.end());
            if (split.contains(column))
                continue;
            const auto byValue = [](const ReducedPoint& a, const ReducedPoint& b) {
                return a.value < b.value || (a.value == b.value && a.time < b.time);
            };
            const ReducedPoint gotMin = *std::min_element(got.begin(), got.end(), byValue);
            const ReducedPoint wantedMin = *std::min_element(points.begin(), points.end(), byValue);
            EXPECT_EQ(std::pair(gotMin.time, gotMin.value), std::pair(wantedMin.time, wantedMin.value))
                << "column " << column;
            EXPECT_EQ(std::max_element(got.begin(), got.end(), byValue)->value,
                      std::max_element(points.begin(), points.end(), byValue)->value)
                << "column " << column;
            // The usual spacing is estimated from the buckets: after a
            // silence of 50 s or more, or a step of the usual 1 to 3 s, the
            // line breaks as it does for the records.
            const auto head = std::find_if(series.begin(), series.end(), [&](const HistoryPoint& h) {
                return h.time == points.front().time && h.value == points.front().value;
            });
            // (A series of a few records may be mostly silences: its usual
            // spacing is then no cadence, and is left out here.)
            if (series.size() >= 200 && head != series.begin() && head != series.end()) {
                const MissionTime step = head->time - std::prev(head)->time;
                if (step >= 50 || step <= 3) {
                    EXPECT_EQ(got.front().gapBefore, points.front().gapBefore)
                        << "column " << column << ", step " << step;
                }
            }
        }
        // The series' lowest value in the range is drawn, however split (a
        // range that falls within a silence holds no record).
        std::vector<HistoryPoint> in;
        for (const HistoryPoint& h : series)
            if (h.time >= from && h.time <= to)
                in.push_back(h);
        if (in.empty())
            continue;
        const HistoryPoint lowest =
            *std::min_element(in.begin(), in.end(), [](const HistoryPoint& a, const HistoryPoint& b) {
                return a.value < b.value || (a.value == b.value && a.time < b.time);
            });
        EXPECT_NE(std::find_if(reduced.begin(), reduced.end(),
                               [&](const ReducedPoint& p) { return p.value == lowest.value; }),
                  reduced.end());
    }
}

TEST(RangeReduction, ColumnsSpreadTheRangeEvenly)
{
    struct Case {
        MissionTime t, from, to;
        int columns, column;
    };
    for (const Case c : {Case{0, 0, 99, 10, 0}, Case{9, 0, 99, 10, 0}, Case{10, 0, 99, 10, 1},
                         Case{99, 0, 99, 10, 9}, Case{-5, 0, 99, 10, 0}, Case{500, 0, 99, 10, 9},
                         Case{7, 7, 7, 1000, 0}, Case{4102444800, 0, 4102444800, 3, 2}})
        EXPECT_EQ(ColumnOf(c.t, c.from, c.to, c.columns), c.column)
            << c.t << " in " << c.from << ".." << c.to;
}

} // namespace
} // namespace orvex::archive

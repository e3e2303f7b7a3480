// SPDX-License-Identifier: GPL-3.0-or-later
// Reducing a time series to about one minimum/maximum pair per pixel column,
// so that a chart of a million records costs what a chart of a thousand
// does. Every column keeps its first and last record and the earliest record
// holding its minimum and its maximum: no extreme, however short, is lost. A
// column of one record gives that record. A step between two records longer
// than a few times the series' usual spacing is marked as a gap; the usual
// spacing is the step that nine in ten steps do not exceed, so that a series
// that mixes a slow and a fast cadence (two transceivers of a satellite, two
// passes) breaks only where it is silent.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "MissionTime.h"

namespace orvex::archive {

struct HistoryPoint {
    MissionTime time = 0;
    double value = 0;
    friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

struct ReducedPoint {
    MissionTime time = 0;
    double value = 0;
    // The step from the record before this one is a gap: draw no line across.
    bool gapBefore = false;
    friend bool operator==(const ReducedPoint&, const ReducedPoint&) = default;
};

// A step longer than this many times the usual spacing is a gap.
inline constexpr MissionTime kGapFactor = 3;

// The column of time t when [from, to] is spread over columns columns.
int ColumnOf(MissionTime t, MissionTime from, MissionTime to, int columns);

// Reduces records handed over in time order (records of equal time in any
// order), one at a time, so that the range is never held whole.
class ColumnReducer {
public:
    // [from, to] inclusive, spread over columns (at least 1) columns.
    ColumnReducer(MissionTime from, MissionTime to, int columns);

    // Records outside [from, to] are passed over.
    void add(MissionTime time, double value);
    // A bucket of count records from first to last, after every record
    // handed over before: its minimum and maximum (the earliest record
    // holding each) and its last record stand for it, each in the column of
    // its time. Its count - 1 steps count towards the usual spacing as even
    // steps.
    void addBucket(std::int64_t count, MissionTime first, MissionTime last, HistoryPoint min,
                   HistoryPoint max, HistoryPoint latest);

    // At most four points per column, in time order: the column's first
    // record, its minimum and maximum (the earliest record holding each, in
    // the order they came), its last record; each record once.
    std::vector<ReducedPoint> finish();

    // The series' usual spacing: the smallest step that at least nine in
    // ten of the positive steps between consecutive records do not exceed;
    // 0 when there is no such step.
    MissionTime usualSpacing() const;

private:
    struct Pick {
        std::int64_t order = 0;
        MissionTime time = 0;
        double value = 0;
    };
    struct Column {
        int column = -1;
        MissionTime stepBefore = 0; // from the last record of the column before
        Pick first, last, min, max;
    };
    void flush();
    int columnOf(MissionTime t) const;
    void countStep(MissionTime length, std::int64_t times);
    void take(MissionTime time, double value, MissionTime stepBefore);

    MissionTime m_from;
    MissionTime m_to;
    int m_columns;
    std::int64_t m_order = 0;
    bool m_any = false;
    MissionTime m_lastTime = 0;
    Column m_open;
    std::vector<Column> m_done;
    // Positive steps counted by length; a bounded number of distinct lengths.
    std::map<MissionTime, std::int64_t> m_steps;
};

} // namespace orvex::archive

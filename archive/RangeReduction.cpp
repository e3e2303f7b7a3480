// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeReduction.h"

#include <algorithm>
#include <array>

namespace orvex::archive {

namespace {

// Distinct step lengths counted for the usual spacing; further new lengths
// are passed over (they are rare lengths, far from the median).
constexpr std::size_t kStepLengthsKept = 4096;

} // namespace

// Multiplies before dividing in 128 bits, so (t - from) * columns cannot overflow; with from 0, to
// 99 and 10 columns, t 55 gives 55 * 10 / 100 = column 5, while times at or before from give
// column 0 and those at or after to give the last column.
int ColumnOf(MissionTime t, MissionTime from, MissionTime to, int columns)
{
    if (columns <= 1 || to <= from || t <= from)
        return 0;
    if (t >= to)
        return columns - 1;
    const __int128 span = static_cast<__int128>(to) - from + 1;
    const __int128 column = (static_cast<__int128>(t) - from) * columns / span;
    return static_cast<int>(std::min<__int128>(column, columns - 1));
}

ColumnReducer::ColumnReducer(MissionTime from, MissionTime to, int columns)
    : m_from(from), m_to(to), m_columns(std::max(columns, 1))
{
}

int ColumnReducer::columnOf(MissionTime t) const
{
    return ColumnOf(t, m_from, m_to, m_columns);
}

void ColumnReducer::countStep(MissionTime length, std::int64_t times)
{
    // Once 4096 distinct lengths are held, only lengths already present keep counting; zero and
    // negative steps are never counted.
    if (length > 0 && times > 0 && (m_steps.size() < kStepLengthsKept || m_steps.contains(length)))
        m_steps[length] += times;
}

void ColumnReducer::take(MissionTime time, double value, MissionTime stepBefore)
{
    // The running order number lets finish restore arrival order and recognise one record chosen
    // for several roles.
    const Pick pick{m_order++, time, value};
    const int column = columnOf(time);
    if (!m_any || column != m_open.column) {
        if (m_any)
            flush();
        // Only a column's first record carries the step before it; the strict comparisons below
        // keep the earliest record holding each extreme.
        m_open = Column{column, stepBefore, pick, pick, pick, pick};
    } else {
        m_open.last = pick;
        if (value < m_open.min.value)
            m_open.min = pick;
        if (value > m_open.max.value)
            m_open.max = pick;
    }
    m_any = true;
}

void ColumnReducer::add(MissionTime time, double value)
{
    if (time < m_from || time > m_to)
        return;
    // The first record has no predecessor, and its step of 0 is not counted.
    const MissionTime step = m_any ? time - m_lastTime : 0;
    countStep(step, 1);
    take(time, value, step);
    m_lastTime = time;
}

void ColumnReducer::addBucket(std::int64_t count, MissionTime first, MissionTime last, HistoryPoint min,
                              HistoryPoint max, HistoryPoint latest)
{
    if (count <= 0 || first < m_from || last > m_to)
        return;
    const MissionTime step = m_any ? first - m_lastTime : 0;
    countStep(step, 1);
    const MissionTime span = last - first;
    if (span > 0) {
        // The count - 1 inner steps are capped at span, so the rounded length is at least 1; count
        // 5 over span 10 gives 4 steps of (10 + 2) / 4 = 3.
        const std::int64_t steps = std::min<std::int64_t>(count - 1, span);
        countStep((span + steps / 2) / steps, steps);
    }
    // In time order; of equal times, in this order (an insertion sort).
    std::array<HistoryPoint, 3> picks{min, max, latest};
    for (std::size_t i = 1; i < picks.size(); ++i)
        for (std::size_t j = i; j > 0 && picks[j].time < picks[j - 1].time; --j)
            std::swap(picks[j], picks[j - 1]);
    for (std::size_t i = 0; i < picks.size(); ++i) {
        // One record standing for two of the three is drawn once.
        if (std::find(picks.begin(), picks.begin() + static_cast<std::ptrdiff_t>(i), picks[i]) !=
            picks.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        // Only the earliest pick carries the step from the previous record.
        take(picks[i].time, picks[i].value, i == 0 ? step : 0);
    }
    m_lastTime = last;
}

void ColumnReducer::flush()
{
    m_done.push_back(m_open);
}

MissionTime ColumnReducer::usualSpacing() const
{
    std::int64_t total = 0;
    for (const auto& [length, count] : m_steps)
        total += count;
    std::int64_t seen = 0;
    for (const auto& [length, count] : m_steps) {
        seen += count;
        // Lengths are walked in ascending order until nine tenths are covered; counts {1: 9, 10:
        // 1} give 1, but {1: 8, 10: 2} give 10.
        if (10 * seen >= 9 * total)
            return length;
    }
    return 0;
}

std::vector<ReducedPoint> ColumnReducer::finish()
{
    if (m_any) {
        flush();
        m_any = false;
    }
    const MissionTime spacing = usualSpacing();
    std::vector<ReducedPoint> points;
    points.reserve(m_done.size() * 2);
    for (const Column& column : m_done) {
        std::array<Pick, 4> picks{column.first, column.min, column.max, column.last};
        // Sorting by order makes a record picked for several roles adjacent to itself, so the
        // check below drops the repeats.
        std::sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.order < b.order; });
        // With spacing 10, a step of 31 exceeds 3 * 10 and marks only the column's first point as
        // a gap.
        const bool gap = spacing > 0 && column.stepBefore > kGapFactor * spacing;
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (i > 0 && picks[i].order == picks[i - 1].order)
                continue;
            points.push_back(ReducedPoint{picks[i].time, picks[i].value, i == 0 && gap});
        }
    }
    m_done.clear();
    m_steps.clear();
    return points;
}

} // namespace orvex::archive

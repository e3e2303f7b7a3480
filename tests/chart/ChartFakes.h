// SPDX-License-Identifier: GPL-3.0-or-later
// Fakes for the history chart: a chart that records every call, key states
// given in advance, and a host that keeps what is written around the chart.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include <QStringList>

#include "ChartInterface.h"
#include "DecoderState.h"
#include "HistoryChart.h"
#include "KeyState.h"

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
// Prints each text in quotes inside braces, so a failing comparison of two QStringLists shows the
// texts themselves.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{";
    for (const auto& text : list)
        *os << " \"" << text.toStdString() << "\"";
    *os << " }";
}

namespace orvex::testing {

// Each setter stores its value in a public field and appends one line to log. Tests can then check
// both the final chart state and the order of calls.
class FakeChart : public ChartInterface {
public:
    void setChartType(ChartType t) override
    {
        type = t;
        log << QStringLiteral("type %1").arg(t == ChartType::Bar2d ? "bar" : "line");
    }
    void setRowCount(int r) override
    {
        rows = r;
        log << QStringLiteral("rows %1").arg(r);
    }
    int rowCount() const override { return rows; }
    void setColumnCount(int c) override
    {
        columns = c;
        log << QStringLiteral("columns %1").arg(c);
    }
    int columnCount() const override { return columns; }
    // Rows follow the table's length and columns the width of its first row. An empty table keeps
    // the previous column count.
    void setData(const ChartTable& t) override
    {
        data = t;
        rows = static_cast<int>(t.size());
        columns = t.isEmpty() ? columns : static_cast<int>(t.front().size());
        // Labels are reset to one empty text per row, so row labels are only kept if they are set
        // after setData.
        labels = QStringList(rows);
        log << QStringLiteral("data %1x%2").arg(t.size()).arg(t.isEmpty() ? 0 : t.front().size());
    }
    void setRowLabel(int row, const QString& label) override
    {
        // Rows are 1-based. A row outside 1..labels.size() is still logged but not stored.
        if (row >= 1 && row <= labels.size())
            labels[row - 1] = label;
        log << QStringLiteral("row label %1").arg(row);
    }
    void setSeriesLegendText(int series, const QString& text) override
    {
        legend[series] = text;
        log << QStringLiteral("legend %1 %2").arg(series).arg(text);
    }
    void setSeriesColor(int series, const QColor& colour) override
    {
        colours[series] = colour;
        // The colour is logged by name in its #rrggbb form, which is what the triplet test's
        // expected steps compare.
        log << QStringLiteral("colour %1 %2").arg(series).arg(colour.name());
    }
    void setLegendLocation(LegendLocation location) override
    {
        legendLocation = location;
        log << QStringLiteral("legend location %1").arg(static_cast<int>(location));
    }
    void setAxisAutoSpacing(bool automatic) override
    {
        autoSpacing = automatic;
        log << QStringLiteral("auto spacing %1").arg(automatic ? "on" : "off");
    }
    void setAxisTickSpacing(int n) override
    {
        tickEvery = n;
        log << QStringLiteral("tick every %1").arg(n);
    }
    void setAxisLabelSpacing(int n) override
    {
        labelEvery = n;
        log << QStringLiteral("label every %1").arg(n);
    }

    // The log without the per-row label calls, which are checked through labels.
    QStringList steps() const
    {
        // Row label calls are left out because their count grows with the row count. Their results
        // are checked through labels instead.
        QStringList out;
        for (const auto& line : log)
            if (!line.startsWith(QStringLiteral("row label ")))
                out << line;
        return out;
    }
    // One column of the data table.
    std::vector<double> column(int k) const
    {
        std::vector<double> out;
        // Columns are 1-based. QList::value gives 0 for a row shorter than k rather than failing.
        for (const auto& row : data)
            out.push_back(row.value(k - 1));
        return out;
    }

    // One line per call, in call order. Tests clear it between drawings so that they see only the
    // next drawing's steps.
    QStringList log;
    ChartType type = ChartType::Bar2d;
    int rows = 0;
    // These starting values are what the fake reports before any setter runs, e.g. one column and
    // automatic spacing.
    int columns = 1;
    ChartTable data;
    QStringList labels;
    std::map<int, QString> legend;
    std::map<int, QColor> colours;
    LegendLocation legendLocation = LegendLocation::Bottom;
    bool autoSpacing = true;
    int tickEvery = 0;
    int labelEvery = 0;
};

// Answers queries from a list per key (0 once a list is used up) and
// records the keys asked, in order.
class FakeKeys : public KeyStateSource {
public:
    std::uint16_t GetAsyncKeyState(int virtualKey) override
    {
        asked.push_back(virtualKey);
        // operator[] creates an empty queue for a key with no answers, so such a key always reads
        // 0. It is still recorded in asked.
        auto& queue = answers[virtualKey];
        if (queue.empty())
            return 0;
        // Each answer is used once; a later query of the same key gets the next answer or 0.
        const auto value = queue.front();
        queue.pop_front();
        return value;
    }
    std::map<int, std::deque<std::uint16_t>> answers;
    std::vector<int> asked;
};

class FakeHost : public ChartHost {
public:
    void setChartCaption(const QString& caption) override { frame1 = caption; }
    void setLastCount(const std::string& count) override { text6Value = QString::fromStdString(count); }
    void setTimeSpanText(const QString& text) override { label5 = text; }

    QString frame1;
    // The starting text lets a test tell whether setLastCount ran at all.
    QString text6Value = QStringLiteral("Text6");
    QString label5;
};

// Seconds since 2000-01-01 00:00:00 of a calendar date and time.
inline MissionTime TimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Days from the civil date (proleptic Gregorian), counted from 2000-01-01.
    const int y = month <= 2 ? year - 1 : year;
    // A 400-year era; years below zero are shifted first so that the division rounds down.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the year counted from March 1, so the leap day falls last. March gives (0+2)/5 = 0
    // and January gives (153·10+2)/5 = 306.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // Adds a leap day every fourth year except in years divisible by 100 but not 400.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days per era. For 2000-01-01: y = 1999, era 4, doe 146037, so 4·146097 + 146037 −
    // 730425 = 0.
    const long long days = static_cast<long long>(era) * 146097 + doe - 730425;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Times of one pass the chart suites share.
inline const MissionTime k121500 = TimeOf(2018, 2, 6, 12, 15, 0);
inline const MissionTime k121607 = TimeOf(2018, 2, 6, 12, 16, 7);
inline const MissionTime k134640 = TimeOf(2018, 2, 6, 13, 46, 40);

inline void AddEps(DecoderState& state, MissionTime time, int parameter, double value)
{
    // The count is raised before it is used as an index, so the first record lands in slot 1 and
    // epsCount ends at the last slot written.
    auto& record = state.EpsStore[static_cast<std::size_t>(++state.epsCount)];
    record.time = time;
    // Only the given parameter is written. The record's other values stay as the store held them.
    record.values[static_cast<std::size_t>(parameter)] = value;
}

inline void AddAdcs(DecoderState& state, MissionTime time, std::map<int, double> values)
{
    // Same slot rule as AddEps, with slot 1 first, but several parameters go into one record.
    auto& record = state.AdcsStore[static_cast<std::size_t>(++state.adcsCount)];
    record.time = time;
    for (const auto& [parameter, value] : values)
        record.values[static_cast<std::size_t>(parameter)] = value;
}

} // namespace orvex::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The history chart's drawings: one parameter as one series, or an X/Y/Z
// group as three coloured series, over all stored records of the parameter's
// kind, with the time span of the charted records.
#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QString>

#include "ChartInterface.h"
#include "DecoderState.h"
#include "KeyState.h"
#include "SeriesTable.h"
#include "StatusView.h"

namespace orvex {

// What the drawings write in the window around the chart, beyond the status
// view's count box (the row count of a one-series chart).
class ChartHost : public virtual StatusView {
public:
    // The caption of the frame around the chart.
    virtual void setChartCaption(const QString& /*caption*/) {}
    // "time span: <first> -> <last>" above the chart.
    virtual void setTimeSpanText(const QString& /*text*/) {}
};

// The colours of series 1 to 3 of a three-series chart: the colour slots of
// the catalogue's groups of three.
inline const std::array<QColor, 3> kTripletColours{QColor(70, 130, 180), QColor(34, 139, 34),
                                                   QColor(176, 48, 96)};

// The category-axis spacing for a chart of rowCount rows: 0 for automatic
// spacing (40 rows or fewer), otherwise rowCount / 40 to the nearest whole
// number, a half going to the even neighbour.
int CategorySpacing(int rowCount);

// The caption of selector index: "Option1" for 0, the catalogue caption for
// 1 to 73; empty for any other index.
std::optional<QString> SelectorCaption(int index);

// The frame caption of a three-series chart: the members' common words with
// the one word that differs listed ("Spinrate X, Y, Z"), or the three
// captions separated by commas.
QString GroupCaption(int first, int second, int third);

// The time-of-day label of a chart row (HH:MM:SS).
QString RowLabel(MissionTime time);

class HistoryChart {
public:
    HistoryChart(DecoderState& state, ChartInterface& chart, KeyStateSource& keys, ChartHost& host);

    // One series of parameter index over all records of its kind; sets the
    // frame caption, the count box and the time span. Stops early, without new data
    // for the chart, when there are no records or index is not a parameter.
    void DrawParameterChart(int index);
    // Three series of one kind; the frame caption names the group
    // (GroupCaption), the count box and the time span stay.
    void DrawTripletChart(int first, int second, int third);
    // The time span text from the first and the last row of the series table.
    void ShowTimeSpan();

    // Empties the series table and the chart (File → Clear).
    void clear();

    // The chart step that ends a parameter selection: with Shift or the right
    // button newly pressed, the group of index (or nothing), else one series.
    void chartForSelection(int index);
    // Bars when on, lines otherwise, then what was drawn last again
    // (redrawLast): a group stays a group.
    void setBarChart(bool on);

    // Draws again what was drawn last, with the records there are now: a
    // triplet stays a triplet; otherwise the one-series chart of index.
    void redrawLast(int index);

    const SeriesTable& seriesTable() const { return m_series; }

private:
    // Hands the rows of the series table to the chart with their labels;
    // false when a row cannot be read.
    bool fillChart(int rowCount, int columnCount);
    void setAxisSpacing(int rowCount);

    DecoderState& m_state;
    ChartInterface& m_chart;
    KeyStateSource& m_keys;
    ChartHost& m_host;
    SeriesTable m_series;
    std::optional<std::array<int, 3>> m_lastTriplet; // the last drawing was this triplet
};

} // namespace orvex

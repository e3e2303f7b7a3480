// SPDX-License-Identifier: GPL-3.0-or-later
// The history chart as the drawings see it: a rows-by-columns table of
// numbers drawn as a two-dimensional bar or line chart. The window uses the
// QCustomPlot widget (QcpChart); tests use a fake that records every call.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace orvex {

enum class ChartType { Bar2d, Line2d };

// The background of the chart frame, of the chart and of the "B" box; the
// screenshot converter makes it transparent.
inline const QColor kChartFrameBackground{240, 240, 240};

// Where the legend stands: in a strip below the plot, at its left end, its
// middle or its right end.
enum class LegendLocation { BottomLeft, Bottom, BottomRight };

// One inner list per row, one value per column; column k is series k.
using ChartTable = QList<QList<double>>;

class ChartInterface {
public:
    virtual ~ChartInterface() = default;

    virtual void setChartType(ChartType type) = 0;

    // Rows are the categories 1 to R, columns the series 1 to C. Changing a
    // count keeps the values that still fit and fills new cells with 0.
    virtual void setRowCount(int rows) = 0;
    virtual int rowCount() const = 0;
    virtual void setColumnCount(int columns) = 0;
    virtual int columnCount() const = 0;

    // Replaces all data; the row and column counts become the table's.
    virtual void setData(const ChartTable& table) = 0;

    // row 1 to R: the text under that category. Equal texts are allowed.
    virtual void setRowLabel(int row, const QString& label) = 0;
    // series 1 to C.
    virtual void setSeriesLegendText(int series, const QString& text) = 0;
    virtual void setSeriesColor(int series, const QColor& colour) = 0;
    virtual void setLegendLocation(LegendLocation location) = 0;

    // Category axis: automatic spacing, or (with it off) a tick mark every
    // n-th row and a label every n-th row.
    virtual void setAxisAutoSpacing(bool automatic) = 0;
    virtual void setAxisTickSpacing(int rows) = 0;
    virtual void setAxisLabelSpacing(int rows) = 0;
};

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// The history chart widget: ChartInterface drawn with QCustomPlot. Rows are
// the categories 1 to R along the horizontal axis, each series a set of bars
// (grouped side by side when there are several) or a line. Setting anything
// only records it; the plot is rebuilt once, when control returns to the
// event loop, or at once through refresh().
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "ChartInterface.h"
#include "Limits.h"

class QCPAbstractPlottable;
class QCPAxis;
class QCustomPlot;
class QCPBarsGroup;
class QCPLayoutGrid;

namespace orvex {

// A horizontal line across the plot at a limit of the charted parameter.
struct ChartLimitLine {
    double value = 0;
    bool critical = false; // red; a warning line is amber
    friend bool operator==(const ChartLimitLine&, const ChartLimitLine&) = default;
};

// The lines of a parameter's limits, those it has (none for nullptr).
QList<ChartLimitLine> LimitLinesOf(const ParameterLimits* limits);

// Adds the lines to plot as items across it at their values on valueAxis
// (the plot's left axis when nullptr): dashed, amber for a warning, red for a
// critical limit.
void AddLimitLines(QCustomPlot* plot, const QList<ChartLimitLine>& lines, QCPAxis* valueAxis = nullptr);

class QcpChart : public QWidget, public ChartInterface {
    Q_OBJECT
public:
    // The frame's background, also around the plot, so that a screenshot's
    // transparency colour covers both.
    static inline const QColor kBackground = kChartFrameBackground;

    explicit QcpChart(QWidget* parent = nullptr);
    ~QcpChart() override;

    void setChartType(ChartType type) override;
    void setRowCount(int rows) override;
    int rowCount() const override { return static_cast<int>(m_data.size()); }
    void setColumnCount(int columns) override;
    int columnCount() const override { return m_columns; }
    void setData(const ChartTable& table) override;
    void setRowLabel(int row, const QString& label) override;
    void setSeriesLegendText(int series, const QString& text) override;
    void setSeriesColor(int series, const QColor& colour) override;
    void setLegendLocation(LegendLocation location) override;
    void setAxisAutoSpacing(bool automatic) override;
    void setAxisTickSpacing(int rows) override;
    void setAxisLabelSpacing(int rows) override;

    ChartType chartType() const { return m_type; }
    // Limit lines drawn over the series (dashed: amber warning, red critical);
    // an empty list draws none.
    void setLimitLines(const QList<ChartLimitLine>& lines);
    const QList<ChartLimitLine>& limitLines() const { return m_limitLines; }
    // The limits of the charted parameter: a one-series chart draws its
    // bars or points beyond a limit in the level's colour, with the level's
    // mark on each (LevelLook) and the levels in the legend, in order.
    // None: every row in the series' colour.
    void setValueLimits(const std::optional<ParameterLimits>& limits);
    const std::optional<ParameterLimits>& valueLimits() const { return m_valueLimits; }
    // The rows (1 to R) of a one-series chart that lie beyond a limit at level.
    QList<int> rowsAtLevel(LimitLevel level) const;
    // Builds the plot from the settings now and draws it.
    void refresh();
    QCustomPlot* plot() const { return m_plot; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void placeLegend();
    void buildSeries();
    void buildCategoryAxis();
    void scaleValueAxis();
    void buildLimitLines();
    void buildLevels(const QList<double>& keys, QCPAbstractPlottable* series);
    QColor seriesColour(int series) const;
    QString legendText(int series) const;
    // The label step of automatic spacing: labels as close as they fit.
    int automaticStep() const;

    QCustomPlot* m_plot = nullptr;
    QCPBarsGroup* m_barsGroup = nullptr;
    QCPLayoutGrid* m_legendRow = nullptr;
    bool m_refreshPending = false;

    ChartType m_type = ChartType::Bar2d;
    int m_columns = 1;
    ChartTable m_data;    // rowCount() rows of m_columns values
    QStringList m_labels; // one per row
    QStringList m_legendTexts;
    QList<QColor> m_colours; // set colours; invalid where none was set
    LegendLocation m_legendLocation = LegendLocation::BottomLeft;
    bool m_autoSpacing = true;
    int m_tickEvery = 1;
    int m_labelEvery = 1;
    QList<ChartLimitLine> m_limitLines;
    std::optional<ParameterLimits> m_valueLimits;
};

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "QcpChart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetrics>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include "LevelLook.h"

namespace orvex {

namespace {

// Colours of series that were never given one.
const QColor kDefaultColours[] = {QColor(0, 90, 160), QColor(220, 120, 0), QColor(110, 110, 110)};

// New columns are padded with 0.0 and columns past the count are dropped, so every row holds
// exactly m_columns values and buildSeries can index m_data[i][c] without checks.
void ResizeRow(QList<double>& row, int columns)
{
    row.resize(columns, 0.0);
}

} // namespace

// Order matters here: the legend is taken out of the axis rect's inset layout and put into its own
// layout row before placeLegend fills that row, and the final refresh draws the empty chart at
// once instead of waiting for the event loop.
QcpChart::QcpChart(QWidget* parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    setToolTip(QStringLiteral("graphical value"));
    m_plot->setToolTip(QStringLiteral("graphical value"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    m_plot->setBackground(QBrush(kBackground));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    // Wide pens over long polylines are slow to stroke; draw them as segments.
    m_plot->setPlottingHint(QCP::phFastPolylines, true);

    // Absolute spacing of 0 makes the bars of several series within one row touch each other, side
    // by side.
    m_barsGroup = new QCPBarsGroup(m_plot);
    m_barsGroup->setSpacingType(QCPBarsGroup::stAbsolute);
    m_barsGroup->setSpacing(0);

    m_plot->xAxis->setTickLabelRotation(-90);
    m_plot->xAxis->setSubTicks(false);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    m_plot->yAxis->grid()->setPen(QPen(QColor(215, 215, 215), 0, Qt::DotLine));

    // The legend stands in its own strip below the plot.
    m_plot->legend->setVisible(true);
    // Columns first with a wrap of 0 lays the legend items out along one row; the 0.001 stretch of
    // plot row 1 keeps that row near its minimum height while the axis rect gets the rest.
    m_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    m_plot->legend->setWrap(0);
    m_plot->legend->setBrush(QBrush(kBackground));
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->axisRect()->insetLayout()->take(m_plot->legend);
    m_legendRow = new QCPLayoutGrid;
    m_plot->plotLayout()->addElement(1, 0, m_legendRow);
    m_plot->plotLayout()->setRowStretchFactor(1, 0.001);
    m_plot->plotLayout()->setRowSpacing(0);
    placeLegend();

    refresh();
}

QcpChart::~QcpChart() = default;

// Coalesces changes: several setters called in one pass of the event loop queue a single refresh,
// and refresh clears the flag first, so a change made after it starts queues another.
void QcpChart::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &QcpChart::refresh, Qt::QueuedConnection);
}

void QcpChart::setChartType(ChartType type)
{
    m_type = type;
    scheduleRefresh();
}

// A negative count becomes 0; new rows get zeros in every column and an empty label, and removed
// rows drop their labels with them.
void QcpChart::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    m_data.resize(rows);
    for (auto& row : m_data)
        ResizeRow(row, m_columns);
    m_labels.resize(rows);
    scheduleRefresh();
}

// Legend texts and colours are kept by series number, so they survive a change of the column
// count.
void QcpChart::setColumnCount(int columns)
{
    m_columns = std::max(columns, 0);
    for (auto& row : m_data)
        ResizeRow(row, m_columns);
    scheduleRefresh();
}

// The widest row sets the column count and shorter rows are padded with zeros, e.g. rows of 1, 3
// and 2 values give 3 columns, the first becoming v, 0, 0. An empty table removes every row but
// keeps the previous column count.
void QcpChart::setData(const ChartTable& table)
{
    int columns = 0;
    for (const auto& row : table)
        columns = std::max(columns, static_cast<int>(row.size()));
    m_columns = table.isEmpty() ? m_columns : columns;
    m_data = table;
    for (auto& row : m_data)
        ResizeRow(row, m_columns);
    m_labels.resize(m_data.size());
    scheduleRefresh();
}

// Rows are 1-based and an out-of-range row is ignored, so labels must be set after the row count.
void QcpChart::setRowLabel(int row, const QString& label)
{
    if (row < 1 || row > rowCount())
        return;
    m_labels[row - 1] = label;
    scheduleRefresh();
}

// The list grows on demand and is not bounded by the column count; gaps are empty strings, which
// legendText replaces with "Series n".
void QcpChart::setSeriesLegendText(int series, const QString& text)
{
    if (series < 1)
        return;
    if (m_legendTexts.size() < series)
        m_legendTexts.resize(series);
    m_legendTexts[series - 1] = text;
    scheduleRefresh();
}

// Gaps left by growing are default QColor values, which are invalid, so seriesColour falls back to
// a default for them.
void QcpChart::setSeriesColor(int series, const QColor& colour)
{
    if (series < 1)
        return;
    if (m_colours.size() < series)
        m_colours.resize(series);
    m_colours[series - 1] = colour;
    scheduleRefresh();
}

void QcpChart::setLegendLocation(LegendLocation location)
{
    if (location == m_legendLocation)
        return;
    m_legendLocation = location;
    placeLegend();
    scheduleRefresh();
}

void QcpChart::setAxisAutoSpacing(bool automatic)
{
    m_autoSpacing = automatic;
    scheduleRefresh();
}

// Clamped to 1 because buildCategoryAxis uses this as its loop step; 0 would never end.
void QcpChart::setAxisTickSpacing(int rows)
{
    m_tickEvery = std::max(rows, 1);
    scheduleRefresh();
}

// Clamped to 1 because buildCategoryAxis takes the row index modulo this value.
void QcpChart::setAxisLabelSpacing(int rows)
{
    m_labelEvery = std::max(rows, 1);
    scheduleRefresh();
}

// Only automatic spacing depends on the widget's width, so only then does a resize rebuild the
// plot.
void QcpChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_autoSpacing)
        scheduleRefresh();
}

// Unset or invalid colours cycle through the defaults: series 4 gets the first default, series 5
// the second.
QColor QcpChart::seriesColour(int series) const
{
    if (series >= 1 && series <= m_colours.size() && m_colours[series - 1].isValid())
        return m_colours[series - 1];
    return kDefaultColours[(series - 1) % std::size(kDefaultColours)];
}

QString QcpChart::legendText(int series) const
{
    if (series >= 1 && series <= m_legendTexts.size() && !m_legendTexts[series - 1].isEmpty())
        return m_legendTexts[series - 1];
    return QStringLiteral("Series %1").arg(series);
}

// The legend is taken out and added back in, while the spacers are deleted; simplify removes the
// empty cells that takeAt leaves. BottomLeft gives legend then spacer, BottomRight gives spacer
// then legend, and any other location gives spacer, legend, spacer. The spacers have a stretch of
// 1 against the legend's 0.001, so they take the free width.
void QcpChart::placeLegend()
{
    // Empty elements on either side push the legend to its place.
    while (m_legendRow->elementCount() > 0) {
        QCPLayoutElement* element = m_legendRow->takeAt(0);
        if (element != m_plot->legend)
            delete element;
    }
    m_legendRow->simplify();
    int column = 0;
    const auto addSpacer = [&] { m_legendRow->addElement(0, column++, new QCPLayoutElement(m_plot)); };
    if (m_legendLocation != LegendLocation::BottomLeft)
        addSpacer();
    const int legendColumn = column;
    m_legendRow->addElement(0, column++, m_plot->legend);
    if (m_legendLocation != LegendLocation::BottomRight)
        addSpacer();
    QList<double> stretch(m_legendRow->columnCount(), 1.0);
    stretch[legendColumn] = 0.001;
    m_legendRow->setColumnStretchFactors(stretch);
    m_plot->legend->setMargins(QMargins(4, 2, 4, 2));
}

// Each column becomes one plottable over keys 1 to R, the same positions that buildCategoryAxis
// ticks; clearPlottables also removes the level overlays of the last build.
void QcpChart::buildSeries()
{
    m_plot->clearPlottables();
    m_barsGroup->clear();
    const int rows = rowCount();
    QList<double> keys(rows);
    for (int i = 0; i < rows; ++i)
        keys[i] = i + 1;
    for (int c = 0; c < m_columns; ++c) {
        QList<double> values(rows);
        for (int i = 0; i < rows; ++i)
            values[i] = m_data[i][c];
        const QColor colour = seriesColour(c + 1);
        QCPAbstractPlottable* plottable = nullptr;
        if (m_type == ChartType::Bar2d) {
            auto* bars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
            bars->setData(keys, values, true);
            bars->setPen(rows > 200 ? QPen(Qt::NoPen) : QPen(colour.darker(130)));
            bars->setBrush(colour);
            // Grouped series share 0.8 of a category's width, e.g. 4 series give bars 0.2 wide
            // each, touching.
            if (m_columns > 1) {
                bars->setWidth(0.8 / m_columns);
                bars->setBarsGroup(m_barsGroup);
            } else {
                bars->setWidth(0.7);
            }
            plottable = bars;
        } else {
            auto* graph = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
            graph->setData(keys, values, true);
            graph->setPen(QPen(colour, 2));
            // Point markers are drawn only up to 60 rows; beyond that the line alone is drawn.
            if (rows <= 60)
                graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 5));
            plottable = graph;
        }
        plottable->setName(legendText(c + 1));
        // Level overlays need a single series, because rowsAtLevel judges column 0 only.
        if (m_columns == 1)
            buildLevels(keys, plottable);
    }
    m_plot->legend->setVisible(m_columns > 0);
}

// The rows are 1-based, to match the keys of buildSeries; without limits or with any column count
// but one, the list is empty.
QList<int> QcpChart::rowsAtLevel(LimitLevel level) const
{
    QList<int> rows;
    if (!m_valueLimits || m_columns != 1)
        return rows;
    for (int i = 0; i < rowCount(); ++i)
        if (JudgeValue(*m_valueLimits, m_data[i][0]).level == level)
            rows.append(i + 1);
    return rows;
}

// For bars, an overlay of the same width at the same keys covers the series' bar and stays out of
// the legend; only the marks graph is named, so the legend reads the series, then warning, then
// critical.
void QcpChart::buildLevels(const QList<double>& keys, QCPAbstractPlottable* series)
{
    // Warning, then critical: the legend reads the levels in their order
    // after the series itself.
    for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
        const QList<int> rows = rowsAtLevel(level);
        if (rows.isEmpty())
            continue;
        QList<double> levelKeys, levelValues;
        for (const int row : rows) {
            // The row numbers are 1-based, so row r sits at index r - 1 of both keys and data.
            levelKeys.append(keys[row - 1]);
            levelValues.append(m_data[row - 1][0]);
        }
        const LevelLook look = LookOf(level);
        if (auto* bars = qobject_cast<QCPBars*>(series)) {
            // The bar itself in the level's colour, over the series' one.
            auto* levelBars = new QCPBars(m_plot->xAxis, m_plot->yAxis);
            levelBars->setData(levelKeys, levelValues, true);
            levelBars->setWidth(bars->width());
            levelBars->setPen(QPen(look.border));
            levelBars->setBrush(look.fill);
            levelBars->removeFromLegend();
        }
        // The level's mark on every such bar or point, named in the legend.
        auto* marks = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        marks->setData(levelKeys, levelValues, true);
        marks->setLineStyle(QCPGraph::lsNone);
        if (level == LimitLevel::Warning)
            marks->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssTriangle, QPen(look.border, 1.5), look.fill, 9));
        else
            marks->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssCross, QPen(look.fill.darker(120), 2.5), Qt::NoBrush, 9));
        marks->setName(MarkedLevel(level));
    }
}

void QcpChart::setValueLimits(const std::optional<ParameterLimits>& limits)
{
    if (limits == m_valueLimits)
        return;
    m_valueLimits = limits;
    scheduleRefresh();
}

// Rotated labels stack along the axis by their height, so pitch is the font height plus 2.
// Example: an axis 400 pixels long, 100 rows and a pitch of 14 give 4 pixels per row and ceil(3.5)
// = 4, a label every fourth row. With no layout yet, the width minus 60 is used, at least 100.
int QcpChart::automaticStep() const
{
    const int rows = rowCount();
    if (rows <= 1)
        return 1;
    // The axis rect keeps the size of the last layout pass; a resize since
    // then, not yet laid out, changes the axis by the same amount.
    int length = m_plot->axisRect()->width() + (m_plot->width() - m_plot->viewport().width());
    if (m_plot->axisRect()->width() <= 0 || length <= 0)
        length = std::max(width() - 60, 100);
    const int pitch = QFontMetrics(m_plot->xAxis->tickLabelFont()).height() + 2;
    const double perRow = static_cast<double>(length) / rows;
    return std::max(1, static_cast<int>(std::ceil(pitch / perRow)));
}

// A fresh ticker is built each time, with ticks every tickEvery rows, and labels only where the
// index divides by labelEvery. Example: a tick every 2 and a label every 3 give ticks at rows 1,
// 3, 5 and 7, labelled at rows 1 and 7. The range leaves half a unit around the first and last
// row, or is 0.5 to 1.5 with no rows.
void QcpChart::buildCategoryAxis()
{
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const int rows = rowCount();
    const int tickEvery = m_autoSpacing ? automaticStep() : m_tickEvery;
    const int labelEvery = m_autoSpacing ? tickEvery : m_labelEvery;
    for (int i = 0; i < rows; i += tickEvery)
        ticker->addTick(i + 1, i % labelEvery == 0 ? m_labels.value(i) : QString());
    m_plot->xAxis->setTicker(ticker);
    m_plot->xAxis->setRange(0.5, std::max(rows, 1) + 0.5);
}

// NaN and infinite values are skipped, and 0 to 1 is used when no value is finite. The margin is 5
// % of the span, or for flat data 5 % of the value and at least 1: a line at 50 gives 47.5 to
// 52.5, bars at 50 give 0 to 52.5, since below zero only a line chart or negative data gets a
// margin.
void QcpChart::scaleValueAxis()
{
    double low = 0;
    double high = 0;
    bool any = false;
    for (const auto& row : m_data)
        for (const double v : row) {
            if (!std::isfinite(v))
                continue;
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    if (!any) {
        m_plot->yAxis->setRange(0, 1);
        return;
    }
    if (m_type == ChartType::Bar2d) {
        // Bars stand on zero.
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    const double span = high - low;
    const double margin = span > 0 ? span * 0.05 : std::max(std::fabs(high) * 0.05, 1.0);
    m_plot->yAxis->setRange(low - (low < 0 || m_type == ChartType::Line2d ? margin : 0), high + margin);
}

void QcpChart::setLimitLines(const QList<ChartLimitLine>& lines)
{
    if (lines == m_limitLines)
        return;
    m_limitLines = lines;
    scheduleRefresh();
}

// The lines run from critical low to critical high, and limits that are not set are skipped.
QList<ChartLimitLine> LimitLinesOf(const ParameterLimits* limits)
{
    QList<ChartLimitLine> lines;
    if (!limits)
        return lines;
    for (const auto& [value, critical] :
         {std::pair{limits->criticalLow, true}, std::pair{limits->warningLow, false},
          std::pair{limits->warningHigh, false}, std::pair{limits->criticalHigh, true}})
        if (value)
            lines.append({*value, critical});
    return lines;
}

// Two points at keys 0 and 1 with the same value define an infinite straight line, so it spans the
// plot whatever the key range.
void AddLimitLines(QCustomPlot* plot, const QList<ChartLimitLine>& lines, QCPAxis* valueAxis)
{
    for (const ChartLimitLine& limit : lines) {
        auto* line = new QCPItemStraightLine(plot);
        if (valueAxis) {
            line->point1->setAxes(plot->xAxis, valueAxis);
            line->point2->setAxes(plot->xAxis, valueAxis);
        }
        line->point1->setCoords(0, limit.value);
        line->point2->setCoords(1, limit.value);
        QPen pen(limit.critical ? QColor(208, 28, 28) : QColor(230, 150, 0));
        pen.setStyle(limit.critical ? Qt::DashLine : Qt::DashDotLine);
        pen.setWidthF(1.5);
        line->setPen(pen);
        line->setSelectable(false);
    }
}

// clearItems removes every item of the plot, including items added through plot(), so those do not
// survive a refresh.
void QcpChart::buildLimitLines()
{
    m_plot->clearItems();
    AddLimitLines(m_plot, m_limitLines);
}

// The order of steps matters: the value axis is scaled after the series exist, and when automatic
// spacing finds no laid-out axis rect, a first replot lays it out so that automaticStep can read a
// width before the ticks are built and drawn.
void QcpChart::refresh()
{
    m_refreshPending = false;
    // A hidden widget has no layout pass yet; the plot fills it regardless.
    if (m_plot->size() != size())
        m_plot->setGeometry(rect());
    buildSeries();
    buildLimitLines();
    scaleValueAxis();
    // Automatic spacing needs the axis length, which the layout settles.
    if (m_autoSpacing && m_plot->axisRect()->width() <= 0)
        m_plot->replot(QCustomPlot::rpImmediateRefresh);
    buildCategoryAxis();
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace orvex

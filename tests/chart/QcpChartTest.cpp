// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <qcustomplot.h>

#include "ChartFakes.h"
#include "HistoryChart.h"
#include "LevelLook.h"
#include "QcpChart.h"

namespace {

using namespace orvex;

// Builds a rows-by-columns table whose value at row i, column c is (i % 17) * (c + 1) - 5.5, e.g.
// row 0 is -5.5 in each column and row 3, column 1 is 3 * 2 - 5.5 = 0.5.
ChartTable Table(int rows, int columns)
{
    ChartTable table;
    for (int i = 0; i < rows; ++i) {
        QList<double> row;
        for (int c = 0; c < columns; ++c)
            row.push_back((i % 17) * (c + 1) - 5.5);
        table.push_back(row);
    }
    return table;
}

// One smoke case: its name becomes the test suffix, and the type and counts drive the whole setup
// below.
struct SmokeCase {
    const char* name;
    ChartType type;
    int rows;
    int columns;
};

class QcpChartSmoke : public ::testing::TestWithParam<SmokeCase> {};

TEST_P(QcpChartSmoke, DrawsAndReportsItsCounts)
{
    const auto& c = GetParam();
    QcpChart chart;
    chart.resize(780, 330);
    // Type and counts are set before the data, the order the chart's callers are expected to use.
    chart.setChartType(c.type);
    chart.setColumnCount(c.columns);
    chart.setRowCount(c.rows);
    chart.setLegendLocation(LegendLocation::BottomLeft);
    for (int k = 1; k <= c.columns; ++k) {
        chart.setSeriesLegendText(k, QStringLiteral("series %1").arg(k));
        // Series numbers are 1-based while kTripletColours is indexed from 0, so series k takes
        // colour k - 1.
        chart.setSeriesColor(k, kTripletColours[k - 1]);
    }
    // Automatic label spacing is switched on only for 40 rows or fewer; longer tables use the
    // explicit spacing from CategorySpacing.
    chart.setAxisAutoSpacing(c.rows <= 40);
    chart.setAxisTickSpacing(CategorySpacing(c.rows));
    chart.setAxisLabelSpacing(CategorySpacing(c.rows));
    // setData is skipped for zero rows, so the NoRows cases draw from the counts alone.
    if (c.rows > 0)
        chart.setData(Table(c.rows, c.columns));
    for (int i = 1; i <= c.rows; ++i)
        chart.setRowLabel(i, QStringLiteral("12:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
    chart.refresh();
    // Grabbing renders the widget offscreen, so the test draws the chart without showing it.
    const QImage image = chart.grab().toImage();

    EXPECT_EQ(chart.rowCount(), c.rows);
    EXPECT_EQ(chart.columnCount(), c.columns);
    // No limits are set, so exactly one plottable and one legend item per series are expected.
    EXPECT_EQ(chart.plot()->plottableCount(), c.columns);
    EXPECT_EQ(chart.plot()->legend->itemCount(), c.columns);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(chart.toolTip(), "graphical value");
}

INSTANTIATE_TEST_SUITE_P(Charts, QcpChartSmoke,
                         ::testing::Values(SmokeCase{"BarsOneSeries", ChartType::Bar2d, 12, 1},
                                           SmokeCase{"BarsThreeSeries", ChartType::Bar2d, 12, 3},
                                           SmokeCase{"LinesOneSeries", ChartType::Line2d, 12, 1},
                                           SmokeCase{"LinesThreeSeries", ChartType::Line2d, 12, 3},
                                           SmokeCase{"Bars1000Rows", ChartType::Bar2d, 1000, 3},
                                           SmokeCase{"Lines1000Rows", ChartType::Line2d, 1000, 1},
                                           SmokeCase{"OneRow", ChartType::Bar2d, 1, 1},
                                           SmokeCase{"NoRows", ChartType::Bar2d, 0, 1},
                                           SmokeCase{"NoRowsThreeSeries", ChartType::Line2d, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QcpChart, CountsFollowTheDataAndChangesKeepWhatFits)
{
    QcpChart chart;
    // Table(5, 3) sets the counts to 5 rows and 3 columns through setData alone.
    chart.setData(Table(5, 3));
    EXPECT_EQ(chart.rowCount(), 5);
    EXPECT_EQ(chart.columnCount(), 3);
    // Shrinking to one column and growing to seven rows keeps the first column's five values: row
    // 1 stays -5.5 from Table, and the two new rows read 0.
    chart.setColumnCount(1);
    chart.setRowCount(7);
    chart.refresh();
    EXPECT_EQ(chart.plot()->plottableCount(), 1);
    // The type was never set, so the single plottable is expected to be bars.
    auto* bars = qobject_cast<QCPBars*>(chart.plot()->plottable(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->data()->size(), 7);
    EXPECT_DOUBLE_EQ(bars->data()->at(0)->value, -5.5);
    EXPECT_DOUBLE_EQ(bars->data()->at(6)->value, 0);
    // Row 8 lies outside rows 1 to 7 and must be ignored without growing the table; a negative row
    // count is taken as 0.
    chart.setRowLabel(8, "outside"); // ignored
    chart.setRowCount(-3);
    EXPECT_EQ(chart.rowCount(), 0);
}

// Rows are categories 1 to R with their own labels, repeated labels
// included, thinned out to every n-th row when asked.
TEST(QcpChart, CategoryAxisLabelsEveryNthRow)
{
    QcpChart chart;
    chart.resize(780, 330);
    chart.setData(Table(6, 1));
    const QStringList labels{"a", "a", "b", "c", "d", "e"};
    for (int i = 0; i < labels.size(); ++i)
        chart.setRowLabel(i + 1, labels[i]);
    chart.setAxisAutoSpacing(false);
    chart.setAxisTickSpacing(2);
    chart.setAxisLabelSpacing(2);
    chart.refresh();
    // The category axis uses a text ticker whose keys are row numbers and whose values are the row
    // labels.
    auto ticker = chart.plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    // Spacing 2 starting at row 1 keeps rows 1, 3 and 5, so the labels are "a", "b" and "d"; the
    // second "a" at row 2 is dropped only by the thinning.
    EXPECT_EQ(ticker->ticks().keys(), (QList<double>{1, 3, 5}));
    EXPECT_EQ(ticker->ticks().values(), (QStringList{"a", "b", "d"}));

    // With automatic spacing and only six rows, every label is shown, the repeated "a" included.
    chart.setAxisAutoSpacing(true);
    chart.refresh();
    ticker = chart.plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    EXPECT_EQ(ticker->ticks().values(), labels);
}

// Scans every pixel for an exact colour match and stops at the first one found.
bool HasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The whole chain on the real widget: a triplet is drawn in its three
// colours on the frame's background; the picture is kept when asked for.
TEST(QcpChart, TripletDrawingShowsTheThreeColours)
{
    auto state = std::make_unique<DecoderState>();
    // 24 records 7 seconds apart; the three values cycle with periods 5, 7 and 3, so each series
    // varies and the three differ.
    for (int i = 0; i < 24; ++i)
        orvex::testing::AddAdcs(*state, orvex::testing::TimeOf(2018, 2, 6, 12, 15, i * 7),
                                {{47, 3 + i % 5}, {48, -2 + i % 7}, {49, 1.5 + i % 3}});
    QcpChart chart;
    chart.resize(780, 330);
    orvex::testing::FakeKeys keys;
    orvex::testing::FakeHost host;
    HistoryChart history(*state, chart, keys, host);
    history.DrawTripletChart(47, 48, 49);
    chart.refresh();
    // Converting to a fixed pixel format before the exact colour comparisons below.
    const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // When ORVEX_CHART_PNG is set, the drawn picture is saved to that path for inspection; the
    // test's result does not depend on it.
    if (const QByteArray path = qgetenv("ORVEX_CHART_PNG"); !path.isEmpty())
        image.save(QString::fromLocal8Bit(path));

    // The corner pixel at (1, 1) is expected to show the frame's background colour.
    EXPECT_EQ(image.pixelColor(1, 1), QcpChart::kBackground);
    for (const QColor& colour : kTripletColours)
        EXPECT_TRUE(HasColour(image, colour)) << colour.name().toStdString();
    EXPECT_EQ(chart.plot()->legend->itemCount(), 3);
    // The legend item carries no "text" property; the series name is read from the plottable
    // instead.
    EXPECT_EQ(chart.plot()->legend->item(1)->property("text"), QVariant());
    EXPECT_EQ(chart.plot()->plottable(1)->name(), "Spinrate Y");
}

// Values beyond a limit in the level's colour, with its mark, for bars and
// lines; the legend names the levels after the series, in their order; a
// chart of three series, or none given limits, draws no levels.
TEST(QcpChart, ValuesBeyondALimitTakeTheLevelsColourAndMark)
{
    const ParameterLimits limits{-10, 0, 40, 60}; // critical below -10 or above 60, warning outside 0..40
    // Rows 2, 4 and 7 warnings (60 is on the critical limit), 3 and 5 critical.
    const ChartTable table{{20}, {45}, {70}, {-5}, {-20}, {40}, {60}};
    // Both chart types run the same checks, and SCOPED_TRACE tells which type a failure came from.
    for (const ChartType type : {ChartType::Bar2d, ChartType::Line2d}) {
        SCOPED_TRACE(type == ChartType::Bar2d ? "bars" : "lines");
        QcpChart chart;
        chart.resize(600, 300);
        chart.setChartType(type);
        chart.setData(table);
        chart.setSeriesLegendText(1, QStringLiteral("Bat0 Temp"));
        chart.setValueLimits(limits);
        chart.refresh();
        // Rows are numbered from 1; rows 1 (20) and 6 (40) lie within 0..40, so neither is
        // reported at any level.
        EXPECT_EQ(chart.rowsAtLevel(LimitLevel::Warning), (QList<int>{2, 4, 7}));
        EXPECT_EQ(chart.rowsAtLevel(LimitLevel::Critical), (QList<int>{3, 5}));

        // Only legend items that belong to plottables are collected, in legend order.
        QStringList legend;
        for (int i = 0; i < chart.plot()->legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.plot()->legend->item(i)))
                legend << item->plottable()->name();
        // The expected order is the series first, then the warning level, then the critical level.
        EXPECT_EQ(legend, (QStringList{"Bat0 Temp", MarkedLevel(LimitLevel::Warning),
                                       MarkedLevel(LimitLevel::Critical)}));
        for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
            const LevelLook look = LookOf(level);
            // The marks: a graph without a line at each such row.
            QCPGraph* marks = nullptr;
            // The mark graph is found by its legend name; if several matched, the last one would
            // be kept.
            for (int g = 0; g < chart.plot()->graphCount(); ++g)
                if (chart.plot()->graph(g)->name() == MarkedLevel(level))
                    marks = chart.plot()->graph(g);
            ASSERT_NE(marks, nullptr);
            EXPECT_EQ(marks->lineStyle(), QCPGraph::lsNone);
            // From the table above: three rows at the warning level and two at the critical level.
            const int rows = level == LimitLevel::Warning ? 3 : 2;
            EXPECT_EQ(marks->data()->size(), rows);
            EXPECT_NE(marks->scatterStyle().shape(), QCPScatterStyle::ssNone);
            // Bars: the bar itself in the level's fill.
            int filled = 0;
            // Counts the data points of every bar plottable filled in the level's colour; line
            // charts have no bars, so 0 is expected there.
            for (int p = 0; p < chart.plot()->plottableCount(); ++p)
                if (auto* bars = qobject_cast<QCPBars*>(chart.plot()->plottable(p)))
                    if (bars->brush().color() == look.fill)
                        filled += bars->data()->size();
            EXPECT_EQ(filled, type == ChartType::Bar2d ? rows : 0);
        }
        // The warning and critical marks differ in shape, not only colour.
        EXPECT_NE(chart.plot()->graph(chart.plot()->graphCount() - 1)->scatterStyle().shape(),
                  chart.plot()->graph(chart.plot()->graphCount() - 2)->scatterStyle().shape());
    }

    // No limits were set, so the single series is the only plottable.
    QcpChart none;
    none.setData(table);
    none.refresh();
    EXPECT_EQ(none.plot()->plottableCount(), 1);
    QcpChart triplet;
    // Limits are set, but with three series no level plottables are added, leaving three.
    triplet.setData({{45, 1, 2}, {20, 1, 2}});
    triplet.setValueLimits(limits);
    triplet.refresh();
    EXPECT_EQ(triplet.plot()->plottableCount(), 3);
}

} // namespace

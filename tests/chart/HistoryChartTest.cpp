// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include "ChartFakes.h"
#include "HistoryChart.h"

namespace {

using namespace orvex;
using namespace orvex::testing;

class HistoryChartTest : public ::testing::Test {
protected:
    // history is declared last, so the state and all three fakes exist before it is given
    // references to them.
    std::unique_ptr<DecoderState> stateHolder = std::make_unique<DecoderState>();
    DecoderState& state = *stateHolder;
    FakeChart chart;
    FakeKeys keys;
    FakeHost host;
    HistoryChart history{state, chart, keys, host};

    // Shift reads "down now and pressed since the last query" once.
    void pressShift() { keys.answers[kVirtualKeyShift] = {0x8001}; }
    void select(int index)
    {
        // The current parameter is set before chartForSelection, so both carry the same index.
        state.currentParameter = static_cast<std::int16_t>(index);
        history.chartForSelection(index);
    }
};

TEST_F(HistoryChartTest, OneSeriesRunsItsStepsInOrderAndChartsInTimeOrder)
{
    // Records are added out of time order; the expected column below is in time order.
    AddEps(state, k121607, 17, 21.5);
    AddEps(state, k121500, 17, 20);
    AddEps(state, k134640, 17, -3.25);
    // A caption is preset so that the assertion below shows the drawing sets its own caption in
    // the frame.
    host.frame1 = "Bat0 Temp (C)";

    history.DrawParameterChart(17);

    // Steps cover column count, legend, rows and spacing first, then data; row labels are checked
    // separately.
    EXPECT_EQ(chart.steps(), (QStringList{"columns 1", "legend location 0", "legend 1 Bat0 Temp", "rows 3",
                                          "auto spacing on", "data 3x1"}));
    EXPECT_EQ(chart.column(1), (std::vector<double>{20, 21.5, -3.25}));
    EXPECT_EQ(chart.labels, (QStringList{"12:15:00", "12:16:07", "13:46:40"}));
    EXPECT_EQ(host.frame1, "Bat0 Temp");
    EXPECT_EQ(host.text6Value, "3");
    EXPECT_EQ(host.label5, "time span: 06.02.2018 12:15:00 -> 06.02.2018 13:46:40");
}

TEST_F(HistoryChartTest, SingleRecordSpansFromAndToItsOwnTime)
{
    AddAdcs(state, k121607, {{72, 272}});
    history.DrawParameterChart(72);
    EXPECT_EQ(chart.column(1), std::vector<double>{272});
    EXPECT_EQ(host.label5, "time span: 06.02.2018 12:16:07 -> 06.02.2018 12:16:07");
    EXPECT_EQ(host.frame1, "Targ Distance");
}

TEST_F(HistoryChartTest, RecordsOfEqualTimeStandNextToEachOtherUnderOneLabel)
{
    AddEps(state, k121500, 1, 3.25);
    AddEps(state, k121500, 1, 12.5);
    AddEps(state, k121500, 1, 12.5);
    history.DrawParameterChart(1);
    // The two 12.5 records come before the 3.25 record that was added first, so equal times are
    // not expected in insertion order.
    EXPECT_EQ(chart.column(1), (std::vector<double>{12.5, 12.5, 3.25}));
    EXPECT_EQ(chart.labels, (QStringList{"12:15:00", "12:15:00", "12:15:00"}));
}

TEST_F(HistoryChartTest, TimeZeroIsTheFirstRow)
{
    AddEps(state, k121500, 17, 1);
    // Time 0 is a valid record time. It sorts first and shows as 2000-01-01, the zero of TimeOf.
    AddEps(state, 0, 17, 2);
    history.DrawParameterChart(17);
    EXPECT_EQ(chart.labels.front(), "00:00:00");
    EXPECT_EQ(host.label5, "time span: 01.01.2000 00:00:00 -> 06.02.2018 12:15:00");
}

// Ordered by value, not by characters: an eight-digit time is earlier than
// any nine-digit one, and the span runs forwards.
TEST_F(HistoryChartTest, ShortTimesKeepTimeOrderAndTheSpanRunsForwards)
{
    const MissionTime march2003 = TimeOf(2003, 3, 1, 8, 0, 0);
    // If this date ever gave nine digits, the test could no longer tell ordering by value from
    // ordering by characters.
    ASSERT_EQ(std::to_string(march2003).size(), 8u);
    AddEps(state, k121500, 17, 1);
    AddEps(state, march2003, 17, 2);
    history.DrawParameterChart(17);
    EXPECT_EQ(chart.column(1), (std::vector<double>{2, 1}));
    EXPECT_EQ(host.label5, "time span: 01.03.2003 08:00:00 -> 06.02.2018 12:15:00");
}

struct SpacingCase {
    int rows;
    int every; // 0: automatic
};

class AxisSpacing : public HistoryChartTest, public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(AxisSpacing, FollowsTheRowCountForBothDrawings)
{
    const auto [rows, every] = GetParam();
    for (int i = 0; i < rows; ++i) {
        // Each row gets its own second, so the row count equals the number of records.
        AddEps(state, k121500 + i, 17, i);
        AddAdcs(state, k121500 + i, {{47, 1.0}});
    }
    const QStringList expected =
        every == 0 ? QStringList{"auto spacing on"}
                   : QStringList{"auto spacing off", QStringLiteral("tick every %1").arg(every),
                                 QStringLiteral("label every %1").arg(every)};
    const auto spacingSteps = [&] {
        QStringList out;
        for (const auto& step : chart.steps())
            if (step.contains("spacing") || step.contains("every"))
                out << step;
        return out;
    };

    history.DrawParameterChart(17);
    EXPECT_EQ(spacingSteps(), expected);
    // There is one label per row even when fixed spacing shows only some of them.
    EXPECT_EQ(chart.labels.size(), rows);

    // The log is cleared so that the triplet drawing's spacing steps are compared on their own.
    chart.log.clear();
    history.DrawTripletChart(47, 48, 49);
    EXPECT_EQ(spacingSteps(), expected);
}

// The cases expect automatic spacing at 40 rows. Above that they fit rows/40 rounded half to even,
// e.g. 100 gives 2.5, which becomes 2, and 140 gives 3.5, which becomes 4.
INSTANTIATE_TEST_SUITE_P(Rows, AxisSpacing,
                         ::testing::Values(SpacingCase{40, 0}, SpacingCase{41, 1}, SpacingCase{59, 1},
                                           SpacingCase{60, 2}, SpacingCase{100, 2}, SpacingCase{140, 4},
                                           SpacingCase{1000, 25}),
                         [](const auto& info) { return std::to_string(info.param.rows); });

TEST(CategorySpacing, HalvesGoToTheEvenNeighbour)
{
    EXPECT_EQ(CategorySpacing(0), 0);
    // A half rounds to the even neighbour: 4.5 becomes 4 and 5.5 becomes 6.
    EXPECT_EQ(CategorySpacing(180), 4); // 4.5
    EXPECT_EQ(CategorySpacing(220), 6); // 5.5
    EXPECT_EQ(CategorySpacing(99), 2);
    EXPECT_EQ(CategorySpacing(101), 3);
}

TEST_F(HistoryChartTest, NoRecordsOfTheKindStopsBeforeTheData)
{
    AddEps(state, k121500, 17, 1);
    // A first drawing leaves data, caption and span behind, so the checks below can show that the
    // empty drawing keeps them.
    history.DrawParameterChart(17);
    chart.log.clear();

    history.DrawParameterChart(48); // ADCS, and only EPS records are stored

    EXPECT_EQ(chart.steps(), (QStringList{"columns 1", "legend location 0", "legend 1 Spinrate Y", "rows 0",
                                          "auto spacing on"}));
    EXPECT_TRUE(history.seriesTable().empty());
    EXPECT_EQ(host.text6Value, "0");
    EXPECT_EQ(host.frame1, "Bat0 Temp");
    EXPECT_EQ(host.label5, "time span: 06.02.2018 12:15:00 -> 06.02.2018 12:15:00");
    // The one-row table from the EPS drawing is still there, since no data step ran.
    ASSERT_EQ(chart.data.size(), 1);
    EXPECT_EQ(chart.data[0][0], 1);
}

TEST_F(HistoryChartTest, IndexOutsideTheParametersHandsNoData)
{
    AddEps(state, k121500, 17, 1);
    AddEps(state, k121607, 17, 2);
    history.DrawParameterChart(17);

    // 74 and −1 lie outside the parameters. Index 0 also hands over no data, though it does set a
    // legend.
    for (const int index : {0, 74, -1}) {
        SCOPED_TRACE(index);
        chart.log.clear();
        // The count is set to "x" so that reading "0" shows each call resets it.
        host.text6Value = "x";
        history.DrawParameterChart(index);
        EXPECT_FALSE(chart.steps().join(',').contains("data")) << chart.steps().join(',').toStdString();
        EXPECT_FALSE(chart.steps().join(',').contains("rows"));
        EXPECT_EQ(host.text6Value, "0");
        EXPECT_EQ(host.frame1, "Bat0 Temp");
        EXPECT_TRUE(history.seriesTable().empty());
        // The row count stays at 2, from the first drawing.
        EXPECT_EQ(chart.rows, 2);
    }
    // Selector 0 exists and has a caption of its own.
    history.DrawParameterChart(0);
    EXPECT_EQ(chart.legend[1], "Option1");
}

TEST_F(HistoryChartTest, BoxBeforeAnySelectionChangesOnlyTheChartType)
{
    AddEps(state, k121500, 17, 1);
    // The frame is cleared so that it staying empty shows the box does not caption anything.
    host.frame1 = "";
    history.setBarChart(false);
    EXPECT_EQ(chart.type, ChartType::Line2d);
    EXPECT_TRUE(chart.data.isEmpty());
    EXPECT_EQ(host.text6Value, "0");
    EXPECT_EQ(host.frame1, "");
    EXPECT_EQ(host.label5, "");
    history.setBarChart(true);
    EXPECT_EQ(chart.type, ChartType::Bar2d);
}

struct TripletCase {
    int selected;
    std::array<int, 3> group;
    QStringList legends;
    const char* caption; // of the frame: the group's name
};

class Triplets : public HistoryChartTest, public ::testing::WithParamInterface<TripletCase> {};

TEST_P(Triplets, ShiftChartsTheGroupInItsColours)
{
    const auto& [selected, group, legends, caption] = GetParam();
    // The later time comes first, so the data can only match the expected order after sorting.
    for (const MissionTime t : {k121607, k121500}) {
        AddEps(state, t, 17, 5);
        std::map<int, double> adcs;
        for (int k = 0; k < 3; ++k)
            adcs[group[k]] = (k + 1) * 10 + (t == k121500 ? 1 : 2);
        AddAdcs(state, t, adcs);
        // The group starting below 26, the Solar group, also gets its values in the EPS record
        // just added.
        for (int k = 0; k < 3 && group[0] < 26; ++k)
            state.EpsStore[static_cast<std::size_t>(state.epsCount)].values[group[k]] = adcs[group[k]];
    }
    // A one-series drawing comes first, so its count and span can be shown to survive the triplet.
    history.DrawParameterChart(17);
    const QString text6 = host.text6Value;
    const QString label5 = host.label5;
    host.frame1 = "selection caption (unit)";
    chart.log.clear();

    pressShift();
    select(selected);

    // Shift is queried first and the right button second, even though Shift alone already reads as
    // a new press.
    EXPECT_EQ(keys.asked, (std::vector<int>{kVirtualKeyShift, kVirtualKeyRightButton}));
    EXPECT_EQ(chart.columns, 3);
    EXPECT_EQ((QStringList{chart.legend[1], chart.legend[2], chart.legend[3]}), legends);
    // The three series colours are fixed whichever group is drawn.
    EXPECT_EQ(chart.colours[1], QColor(70, 130, 180));
    EXPECT_EQ(chart.colours[2], QColor(34, 139, 34));
    EXPECT_EQ(chart.colours[3], QColor(176, 48, 96));
    EXPECT_EQ(chart.column(1), (std::vector<double>{11, 12}));
    EXPECT_EQ(chart.column(2), (std::vector<double>{21, 22}));
    EXPECT_EQ(chart.column(3), (std::vector<double>{31, 32}));
    EXPECT_EQ(chart.labels, (QStringList{"12:15:00", "12:16:07"}));
    EXPECT_EQ(host.frame1, QLatin1String(caption));
    EXPECT_EQ(host.text6Value, text6);
    EXPECT_EQ(host.label5, label5);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, Triplets,
    ::testing::Values(
        TripletCase{48, {47, 48, 49}, {"Spinrate X", "Spinrate Y", "Spinrate Z"}, "Spinrate X, Y, Z"},
        TripletCase{66, {65, 66, 67}, {"Rot RW X MFR", "Rot RW Y MFR", "Rot RW Z MFR"}, "Rot RW X, Y, Z MFR"},
        TripletCase{
            5, {1, 3, 5}, {"Solar X+ Curr", "Solar Y+ Curr", "Solar Z+ Curr"}, "Solar X+, Y+, Z+ Curr"},
        // Captions that differ in more than one word are listed whole.
        TripletCase{51,
                    {50, 51, 52},
                    {"MagField X", "MagField Y", "MagFiled Z"},
                    "MagField X, MagField Y, MagFiled Z"}),
    [](const auto& info) { return std::to_string(info.param.selected); });

TEST(GroupOf, CoversTheGroupedIndicesAndNoOthers)
{
    const std::map<int, std::array<int, 3>> groups{
        {1, {1, 3, 5}},     {3, {1, 3, 5}},     {5, {1, 3, 5}},     {2, {2, 4, 6}},     {4, {2, 4, 6}},
        {6, {2, 4, 6}},     {47, {47, 48, 49}}, {49, {47, 48, 49}}, {50, {50, 51, 52}}, {55, {53, 54, 55}},
        {56, {56, 57, 58}}, {59, {59, 60, 61}}, {64, {62, 63, 64}}, {67, {65, 66, 67}}};
    for (int index = -1; index <= 74; ++index) {
        SCOPED_TRACE(index);
        const auto group = GroupOf(index);
        // Only indices 1 to 6 and 47 to 67 belong to a group.
        const bool grouped = (index >= 1 && index <= 6) || (index >= 47 && index <= 67);
        ASSERT_EQ(group.has_value(), grouped);
        if (const auto it = groups.find(index); it != groups.end()) {
            EXPECT_EQ(*group, it->second);
        }
        if (group) {
            // Every group holds the index it was asked for.
            EXPECT_NE(std::find(group->begin(), group->end(), index), group->end());
        }
    }
}

TEST_F(HistoryChartTest, RightButtonNewlyPressedAlsoChartsTheGroup)
{
    AddAdcs(state, k121500, {{47, 1}, {48, 2}, {49, 3}});
    // Shift is held but not newly pressed, so the right button's new press alone chooses the
    // triplet.
    keys.answers[kVirtualKeyShift] = {0x8000};
    keys.answers[kVirtualKeyRightButton] = {0x8001};
    select(48);
    EXPECT_EQ(chart.columns, 3);
    EXPECT_EQ(keys.asked, (std::vector<int>{kVirtualKeyShift, kVirtualKeyRightButton}));
}

TEST_F(HistoryChartTest, ShiftOnAnUngroupedParameterDrawsNothing)
{
    AddEps(state, k121500, 17, 1);
    AddEps(state, k121607, 17, 2);
    select(17);
    const auto data = chart.data;
    const auto labels = chart.labels;
    host.label5 = "kept";
    host.text6Value = "kept";
    chart.log.clear();

    pressShift();
    select(17);

    EXPECT_TRUE(chart.log.isEmpty()) << chart.log.join(',').toStdString();
    EXPECT_EQ(chart.data, data);
    EXPECT_EQ(chart.labels, labels);
    EXPECT_EQ(host.label5, "kept");
    EXPECT_EQ(host.text6Value, "kept");
    // Both keys are queried on both selections, including the first one, which had no answers.
    EXPECT_EQ(keys.asked.size(), 4u); // both keys, on both selections
}

TEST_F(HistoryChartTest, KeyStatesOtherThanANewPressGiveOneSeries)
{
    AddAdcs(state, k121500, {{47, 1}, {48, 2}, {49, 3}});
    // 0x8003 holds both bits of 0x8001 yet still gives one series, so the cases expect an exact
    // match with 0x8001.
    for (const std::uint16_t shift : {0x8000, 0x0001, 0x0000, 0x8003}) {
        SCOPED_TRACE(shift);
        keys.answers[kVirtualKeyShift] = {shift};
        select(48);
        EXPECT_EQ(chart.columns, 1);
        EXPECT_EQ(chart.column(1), std::vector<double>{2});
        EXPECT_EQ(host.frame1, "Spinrate Y");
    }
}

TEST_F(HistoryChartTest, BoxAfterATripletDrawsTheGroupAgainInTheNewType)
{
    AddAdcs(state, k121500, {{47, 1}, {48, 2}, {49, 3}});
    AddAdcs(state, k121607, {{47, 4}, {48, 5}, {49, 6}});
    pressShift();
    select(48);
    ASSERT_EQ(chart.columns, 3);
    chart.log.clear();

    history.setBarChart(false);

    EXPECT_EQ(chart.type, ChartType::Line2d);
    EXPECT_EQ(chart.columns, 3);
    EXPECT_EQ(chart.legend[2], "Spinrate Y");
    EXPECT_EQ(chart.column(2), (std::vector<double>{2, 5}));
    EXPECT_EQ(host.frame1, "Spinrate X, Y, Z");
    // The type change is logged before the group is drawn again.
    EXPECT_EQ(chart.steps().front(), "type line");
}

TEST_F(HistoryChartTest, TripletWithoutRecordsStopsAfterItsLegends)
{
    AddEps(state, k121500, 17, 1);
    history.DrawParameterChart(17);
    const auto rows = history.seriesTable().rows();
    chart.log.clear();

    history.DrawTripletChart(47, 48, 49);

    EXPECT_EQ(chart.steps(),
              (QStringList{"rows 0", "columns 3", "legend location 0", "auto spacing on", "colour 1 #4682b4",
                           "colour 2 #228b22", "colour 3 #b03060", "legend 1 Spinrate X",
                           "legend 2 Spinrate Y", "legend 3 Spinrate Z"}));
    // With no records the triplet leaves the earlier series table in place.
    EXPECT_EQ(history.seriesTable().rows(), rows);
}

TEST_F(HistoryChartTest, TimeSpanOfAnEmptyTableChangesNothing)
{
    host.label5 = "before";
    history.ShowTimeSpan();
    EXPECT_EQ(host.label5, "before");
}

// The time span is taken from the rows left by the last one-series drawing,
// even after a triplet replaced them.
TEST_F(HistoryChartTest, TimeSpanReadsTheRowsOfTheLastDrawing)
{
    AddAdcs(state, k121607, {{47, 1}});
    AddAdcs(state, k134640, {{47, 1}});
    history.DrawParameterChart(47);
    // After this change the one-series rows span 12:16:07 to 13:46:40, while the store spans
    // 12:15:00 to 12:16:07. The expected text matches the store's span.
    state.AdcsStore[2].time = k121500;
    history.DrawTripletChart(47, 48, 49);
    history.ShowTimeSpan();
    EXPECT_EQ(host.label5, "time span: 06.02.2018 12:15:00 -> 06.02.2018 12:16:07");
}

} // namespace

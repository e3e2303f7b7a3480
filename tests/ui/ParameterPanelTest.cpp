// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting parameters, moving the navigator and showing records.
#include "WindowFixture.h"

#include "MissionTime.h"

namespace orvex::test {
namespace {

// Frames with distinct values per record: EPS record k has Bat0 Temp k + 0.25
// and source epsSource; ADCS record k has Act ADCS Mode k, source adcsSource.
std::vector<FrameContents> DistinctPass(int epsRecords, int adcsRecords, int epsSource = 0,
                                        int adcsSource = 0)
{
    std::vector<FrameContents> frames;
    for (int k = 1; k <= epsRecords; ++k)
        frames.push_back(Eps(epsSource, kT0 + k, {{17, k + 0.25}}));
    for (int k = 1; k <= adcsRecords; ++k)
        frames.push_back(Adcs(adcsSource, kT0 + 1000 + k, {{26, k}, {47, k * 1.5}}));
    return frames;
}

struct DisplayCase {
    int parameter;
    double value;
    QLocale::Language language;
    const char* expected;
};

class DisplayRuleTest : public WindowTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayRuleTest, ValueBoxShowsTheRuleOfItsParameter)
{
    const DisplayCase c = GetParam();
    QLocale::setDefault(QLocale(c.language));
    DecoderState& state = m_window->state();
    state.epsCount = 3;
    state.adcsCount = 3;
    if (c.parameter <= 25)
        state.EpsStore[3].values[static_cast<std::size_t>(c.parameter)] = c.value;
    else
        state.AdcsStore[3].values[static_cast<std::size_t>(c.parameter)] = c.value;
    navigator()->setValue(3);
    EXPECT_EQ(value(c.parameter), QLatin1String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    FourRules, DisplayRuleTest,
    ::testing::Values(
        // two decimals: 15 significant digits, then halves away from zero
        DisplayCase{17, 1.005, QLocale::C, "1.01"}, DisplayCase{17, 1.005, QLocale::German, "1,01"},
        DisplayCase{1, -12.345, QLocale::C, "-12.35"}, DisplayCase{21, 0.0, QLocale::C, "0.00"},
        DisplayCase{47, 1234.5, QLocale::German, "1234,50"}, DisplayCase{71, -0.5, QLocale::C, "-0.50"},
        // whole numbers: halves to the even neighbour
        DisplayCase{72, 272, QLocale::German, "272"}, DisplayCase{26, -2.5, QLocale::C, "-2"},
        DisplayCase{27, 3.5, QLocale::C, "4"}, DisplayCase{34, 2.5, QLocale::C, "2"},
        // True / False
        DisplayCase{73, 1, QLocale::C, "True"}, DisplayCase{35, 0, QLocale::C, "False"},
        DisplayCase{46, -1, QLocale::C, "True"},
        // a parked cell is filled like any other
        DisplayCase{51, 123.4, QLocale::C, "123.40"}, DisplayCase{39, 1, QLocale::C, "True"}));

TEST_F(WindowTest, FrameCaptionCarriesTheUnitThePanelShows)
{
    const struct {
        int index;
        const char* caption;
    } cases[] = {{10, "Chrg 0 Out Curr (mA)"},
                 {26, "Act ADCS Mode"},
                 {47, "Spinrate X (°/s)"},
                 {73, "Controls Act"},
                 {70, "SGP4 Alt (km)"}};
    for (const auto& c : cases) {
        selector(c.index)->click();
        EXPECT_EQ(frameCaption(), QString::fromUtf8(c.caption)) << c.index;
    }
}

TEST_F(WindowTest, OnlyTheSelectedValueBoxIsPaleYellow)
{
    for (int index : {17, 64, 17}) {
        selector(index)->click();
        for (int i = 0; i < kCellCount; ++i)
            EXPECT_EQ(valueBackground(i), i == index ? QColor(255, 255, 192) : QColor(255, 255, 255))
                << "selected " << index << ", box " << i;
    }
}

TEST_F(WindowTest, ReadingAFileSelectsParameter17WithoutMovingTheChosenMark)
{
    openKiss(writeFile("pass.kss", KissLog(DistinctPass(57, 12))));
    EXPECT_EQ(m_window->state().currentParameter, 17);
    // The one-series chart that ends the selection writes the caption again,
    // without the unit.
    EXPECT_EQ(frameCaption(), "Bat0 Temp");
    EXPECT_EQ(valueBackground(17), QColor(255, 255, 192));
    EXPECT_EQ(navigator()->maximum(), 57);
    EXPECT_EQ(text("Text2"), "#1 / 57");
    EXPECT_EQ(value(17), "1.25");
    // The tick follows the chart.
    EXPECT_TRUE(selector(17)->isChecked());
    EXPECT_FALSE(selector(5)->isChecked());
}

TEST_F(WindowTest, SwitchingToAKindWithFewerRecordsPullsThePositionIntoRange)
{
    openKiss(writeFile("pass.kss", KissLog(DistinctPass(57, 12))));
    navigator()->setValue(40);
    EXPECT_EQ(text("Text2"), "#40 / 57");
    EXPECT_EQ(value(17), "40.25");

    selector(26)->click();
    EXPECT_EQ(navigator()->maximum(), 12);
    EXPECT_EQ(navigator()->minimum(), 1);
    EXPECT_EQ(navigator()->value(), 12);
    EXPECT_EQ(text("Text2"), "#12 / 12");
    EXPECT_EQ(value(26), "12");
    EXPECT_EQ(value(17), "12.25"); // EPS slot 12 beside ADCS slot 12

    selector(3)->click(); // back to EPS: the maximum rises, the position stays
    EXPECT_EQ(navigator()->maximum(), 57);
    EXPECT_EQ(text("Text2"), "#12 / 57");
}

// The header labels show the record whose values the current parameter's
// box shows: EPS slot n for an EPS parameter, ADCS slot n for an ADCS one;
// while none is selected, the newest record of either kind.
TEST_F(WindowTest, HeaderShowsTheSlotOfTheCurrentParametersKind)
{
    openKiss(writeFile("pass.kss", KissLog(DistinctPass(5, 20, /*eps*/ 1, /*adcs*/ 6))));
    const QString epsTime = QString::fromStdString(TimestampText(kT0 + 5));
    const QString adcsTime = QString::fromStdString(TimestampText(kT0 + 1005));
    const QString newestTime = QString::fromStdString(TimestampText(kT0 + 1020)); // ADCS record 20
    const struct {
        int selected;
        QString time;
        const char* source;
    } cases[] = {{17, epsTime, "ORVEX A COM1 (QX7RMA)"},   {1, epsTime, "ORVEX A COM1 (QX7RMA)"},
                 {26, adcsTime, "ORVEX D COM0 (QX7RMD)"},  {73, adcsTime, "ORVEX D COM0 (QX7RMD)"},
                 {0, newestTime, "ORVEX D COM0 (QX7RMD)"}, {200, newestTime, "ORVEX D COM0 (QX7RMD)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        m_window->Option1_Click(c.selected);
        navigator()->setValue(5);
        m_window->ShowRecord(5);
        EXPECT_EQ(value(17), "5.25");
        EXPECT_EQ(value(26), "5");
        EXPECT_EQ(value(47), "7.50");
        EXPECT_EQ(label("Label1"), c.time);
        EXPECT_EQ(label("Label3"), QLatin1String(c.source));
    }
}

// Slots above their kind's count hold records of an earlier input or
// nothing: their value boxes and, for the current kind, the header labels
// stay empty, while slots within the count are shown as decoded.
TEST_F(WindowTest, SlotsAboveTheirKindsCountShowEmpty)
{
    // Nothing stored at all: every box and the header stay empty.
    m_window->ShowRecord(1);
    for (int i = 1; i <= kParameterCount; ++i)
        EXPECT_EQ(value(i), "") << i;
    EXPECT_EQ(label("Label1"), "");
    EXPECT_EQ(label("Label3"), "");

    // An earlier input left 8 ADCS and 8 EPS records; the current one has 3
    // EPS records and no ADCS record.
    openKiss(writeFile("earlier.kss", KissLog(DistinctPass(8, 8, /*eps*/ 2, /*adcs*/ 2))));
    openKiss(writeFile("eps-only.kss", KissLog(DistinctPass(3, 0, /*eps*/ 5))));
    // Picking "all sats" resets the counts and reads only the latest file again.
    auto* sources = control<QComboBox>(QStringLiteral("Combo1"));
    sources->setCurrentIndex(8);
    m_window->Combo1_Click();
    const DecoderState& state = m_window->state();
    ASSERT_EQ(state.epsCount, 3);
    ASSERT_EQ(state.adcsCount, 0);
    EXPECT_EQ(state.AdcsStore[1].source, 2); // the earlier input's record is still there

    m_window->Option1_Click(17);
    navigator()->setValue(1);
    m_window->ShowRecord(1);
    EXPECT_EQ(text("Text2"), "#1 / 3");
    EXPECT_EQ(value(17), "1.25");
    for (int i : {26, 35, 47, 72})
        EXPECT_EQ(value(i), "") << i;
    EXPECT_EQ(label("Label1"), QString::fromStdString(TimestampText(kT0 + 1)));

    // Position 3 of the EPS kind is shown; position 4 is above the count.
    m_window->ShowRecord(3);
    EXPECT_EQ(value(17), "3.25");
    m_window->ShowRecord(4);
    EXPECT_EQ(value(17), "");
    EXPECT_EQ(label("Label1"), "");
    EXPECT_EQ(label("Label3"), "");

    // No ADCS record: the maximum becomes 0, the bar keeps position 1, and
    // the header of the ADCS kind is empty.
    selector(30)->click();
    EXPECT_EQ(navigator()->minimum(), 1);
    EXPECT_EQ(navigator()->value(), 1);
    EXPECT_EQ(text("Text2"), "#1 / 0");
    EXPECT_EQ(value(17), "1.25");
    EXPECT_EQ(value(30), "");
    EXPECT_EQ(label("Label1"), "");
    EXPECT_EQ(label("Label3"), "");
}

TEST_F(WindowTest, SourceOfASlotOutsideTheTableLeavesLabel3)
{
    DecoderState& state = m_window->state();
    state.adcsCount = 4;
    state.AdcsStore[2].source = 6;
    m_window->Option1_Click(26); // the header shows ADCS slot n
    navigator()->setValue(2);
    EXPECT_EQ(label("Label3"), "ORVEX D COM0 (QX7RMD)");
    state.AdcsStore[3].source = 9; // no such transceiver: the name stays
    navigator()->setValue(3);
    EXPECT_EQ(label("Label3"), "ORVEX D COM0 (QX7RMD)");
    state.AdcsStore[4].source = -1;
    navigator()->setValue(4);
    EXPECT_EQ(label("Label3"), "ORVEX D COM0 (QX7RMD)");
}

TEST_F(WindowTest, PositionsOutsideTheStoresChangeOnlyTheNavigatorText)
{
    DecoderState& state = m_window->state();
    state.epsCount = 1000;
    state.adcsCount = 1000;
    state.EpsStore[1000].values[17] = 7;
    state.AdcsStore[1000].time = kT0;
    navigator()->setValue(1000);
    EXPECT_EQ(value(17), "7.00");
    const QString time = label("Label1");
    EXPECT_EQ(time, QString::fromStdString(TimestampText(kT0)));

    for (int position : {1001, 32767}) {
        navigator()->setValue(position);
        EXPECT_EQ(text("Text2"), QStringLiteral("#%1 / 32767").arg(position));
        EXPECT_EQ(value(17), "7.00");
        EXPECT_EQ(label("Label1"), time);
    }
    m_window->ShowRecord(0);
    m_window->ShowRecord(-5);
    EXPECT_EQ(value(17), "7.00");
}

TEST_F(WindowTest, SelectionsOutsideTheCellsSkipOnlyTheirOwnSteps)
{
    openKiss(writeFile("pass.kss", KissLog(DistinctPass(4, 2))));
    navigator()->setValue(2);
    m_window->Option1_Click(200); // no cell, no kind: caption, highlight and range stay
    EXPECT_EQ(m_window->state().currentParameter, 200);
    EXPECT_EQ(frameCaption(), "Bat0 Temp");
    EXPECT_EQ(navigator()->maximum(), 4);
    EXPECT_EQ(text("Text2"), "#2 / 4");
    EXPECT_EQ(value(17), "2.25");
    for (int i = 0; i < kCellCount; ++i)
        EXPECT_EQ(valueBackground(i), QColor(255, 255, 255)) << i;

    m_window->Option1_Click(0); // the cell of no parameter
    EXPECT_EQ(frameCaption(), "Option1");
    EXPECT_EQ(navigator()->maximum(), 4);
}

} // namespace
} // namespace orvex::test

namespace orvex::test {
namespace {

// The catalogue names each parameter's page; the page grids place it. A
// parameter on a page sits in that page's grid exactly once, and the grids
// hold nothing else.
TEST(PanelLayout, GridsPlaceExactlyTheParametersOfTheirPage)
{
    const auto countIn = [](const auto& grid, int index) {
        int n = 0;
        for (const auto& row : grid)
            n += static_cast<int>(std::count(row.begin(), row.end(), index));
        return n;
    };
    for (const ParameterRow& param : ParameterCatalogue) {
        SCOPED_TRACE(param.index);
        EXPECT_EQ(countIn(kEpsRows, param.index), param.page == PanelPage::Eps ? 1 : 0);
        EXPECT_EQ(countIn(kAdcsRows, param.index), param.page == PanelPage::Adcs ? 1 : 0);
        const CellPlace place = PlaceOfCell(param.index);
        EXPECT_EQ(place.page, param.page);
    }
    for (const auto& grid :
         {std::vector(kEpsRows.begin(), kEpsRows.end()), std::vector(kAdcsRows.begin(), kAdcsRows.end())})
        for (const auto& row : grid)
            for (const int index : row)
                EXPECT_TRUE(index == 0 || IsParameterIndex(index)) << index;
}

} // namespace
} // namespace orvex::test

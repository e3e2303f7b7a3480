// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ChartFakes.h"
#include "SeriesTable.h"

using orvex::MissionTime;
using orvex::SeriesTable;
using orvex::testing::k121500;
using orvex::testing::k121607;
using orvex::testing::k134640;
using orvex::testing::TimeOf;

namespace {

TEST(TimeOfHelper, MatchesTheTimestampText)
{
    // TimestampText writes day.month.year then hours:minutes:seconds, with two-digit padding.
    EXPECT_EQ(orvex::TimestampText(TimeOf(2018, 2, 6, 12, 15, 0)), "06.02.2018 12:15:00");
    EXPECT_EQ(orvex::TimestampText(TimeOf(2003, 3, 1, 8, 0, 0)), "01.03.2003 08:00:00");
    // TimeOf counts from midnight at the start of 2000, which is time 0.
    EXPECT_EQ(TimeOf(2000, 1, 1), 0);
}

TEST(SeriesTableRows, HaveTheTimeThenEachValueInGeneralNumberForm)
{
    // A row is the time followed by each value, joined by ';'.
    EXPECT_EQ(SeriesTable::RowText(571148100, 12.5), "571148100;12.5");
    EXPECT_EQ(SeriesTable::RowText(0, -3), "0;-3");
    // In general number form, 1e-5 becomes "1E-05", with an upper-case E and at least two exponent
    // digits, and 1/3 is cut to 15 significant digits.
    EXPECT_EQ(SeriesTable::RowText(571148100, 0.00001, 1.5e16, 1.0 / 3),
              "571148100;1E-05;1.5E+16;0.333333333333333");
}

TEST(SeriesTableRows, FieldsAreReadByPositionAndAsNumbers)
{
    const std::string row = "571148100;1E-05;-2.5;7";
    // Fields are numbered from 1; 0 or a number past the last field gives no value.
    EXPECT_EQ(SeriesTable::Field(row, 1), "571148100");
    EXPECT_EQ(SeriesTable::Field(row, 4), "7");
    EXPECT_FALSE(SeriesTable::Field(row, 5).has_value());
    EXPECT_FALSE(SeriesTable::Field(row, 0).has_value());
    EXPECT_DOUBLE_EQ(*SeriesTable::FieldNumber(row, 2), 1e-5);
    EXPECT_DOUBLE_EQ(*SeriesTable::FieldNumber(row, 3), -2.5);
    // FieldNumber gives no value for text that is not a number, including an empty last field.
    EXPECT_FALSE(SeriesTable::FieldNumber("12;abc", 2).has_value());
    EXPECT_FALSE(SeriesTable::FieldNumber("12;", 2).has_value());
}

struct OrderCase {
    const char* name;
    std::vector<std::pair<MissionTime, double>> added; // in the order added
    std::vector<std::string> expected;
};

class SeriesTableOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SeriesTableOrder, RowsComeOutInTimeThenValueTextOrder)
{
    SeriesTable table;
    // Rows are added in the case's order; rows() must return them sorted regardless.
    for (const auto& [time, value] : GetParam().added)
        table.add(time, value);
    EXPECT_EQ(table.rows(), GetParam().expected);
}

const MissionTime kMarch2003 = TimeOf(2003, 3, 1, 8, 0, 0); // eight digits, starts with 9

std::string Row(MissionTime time, const char* value)
{
    return std::to_string(time) + ";" + value;
}

// The value parts are compared as text: "12.5" sorts before "3.25" and "-1" before "2", while
// times compare as numbers, so an eight- or ten-digit time sorts by value; equal rows are all
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesTableOrder,
    ::testing::Values(OrderCase{"DecodedOutOfOrder",
                                {{k121607, 1}, {k121500, 2}, {k134640, 3}},
                                {Row(k121500, "2"), Row(k121607, "1"), Row(k134640, "3")}},
                      OrderCase{"EqualTimesByValueText",
                                {{k121500, 3.25}, {k121500, 12.5}},
                                {Row(k121500, "12.5"), Row(k121500, "3.25")}},
                      OrderCase{"EqualRowsAllStay",
                                {{k121500, 4}, {k121607, 1}, {k121500, 4}},
                                {Row(k121500, "4"), Row(k121500, "4"), Row(k121607, "1")}},
                      OrderCase{"TimeZeroFirst", {{k121500, 1}, {0, 2}}, {Row(0, "2"), Row(k121500, "1")}},
                      // Fewer digits must not put an earlier record after a later one.
                      OrderCase{"EightDigitTimeByItsValue",
                                {{k121500, 1}, {kMarch2003, 2}},
                                {Row(kMarch2003, "2"), Row(k121500, "1")}},
                      OrderCase{"TenDigitTimeAfterNineDigits",
                                {{1000000000, 1}, {999999999, 2}},
                                {"999999999;2", "1000000000;1"}},
                      OrderCase{"MinusBeforeDigitsAtEqualTime",
                                {{k121500, 2}, {k121500, -1}},
                                {Row(k121500, "-1"), Row(k121500, "2")}}),
    [](const auto& info) { return std::string(info.param.name); });

// At equal times the whole value text decides: "10;9;9" before "5;0.5;1" before "5;1;1".
TEST(SeriesTableOrdering, ThreeValueRowsOfEqualTimeCompareTheirValueTexts)
{
    SeriesTable table;
    table.add(k121500, 5, 1, 1);
    table.add(k121500, 10, 9, 9);
    table.add(k121500, 5, 0.5, 1);
    EXPECT_EQ(table.rows(), (std::vector<std::string>{Row(k121500, "10;9;9"), Row(k121500, "5;0.5;1"),
                                                      Row(k121500, "5;1;1")}));
}

// A row whose first field is not a number sorts after every row with a numeric time.
TEST(SeriesTableOrdering, RowsWithoutANumericTimeGoLast)
{
    SeriesTable table;
    table.add("x;1");
    table.add("5;2");
    EXPECT_EQ(table.rows(), (std::vector<std::string>{"5;2", "x;1"}));
}

// After clear the table is both empty and of count 0.
TEST(SeriesTable, ClearEmptiesIt)
{
    SeriesTable table;
    table.add(1, 1);
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.count(), 0);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The series table: the text rows that feed the history chart, "time;value" or
// "time;v1;v2;v3", kept sorted while they are added. The drawings read the
// chart's values, row order and row labels back from these rows, and the time
// span is taken from the first and the last row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MissionTime.h"

namespace orvex {

class SeriesTable {
public:
    // The row texts: the time in decimal digits, then each value in general
    // number form, separated by ";".
    static std::string RowText(MissionTime time, double value);
    static std::string RowText(MissionTime time, double v1, double v2, double v3);

    // Field k (1-based) of a row: the text between the (k-1)-th and k-th ";".
    // Empty when the row has fewer fields.
    static std::optional<std::string_view> Field(std::string_view row, int k);
    // The numeric reading of field k; empty when it is missing or not a number.
    static std::optional<double> FieldNumber(std::string_view row, int k);

    void clear();
    // Inserts the row at its place. Rows are ordered by the numeric value of
    // their time (first field), rows of equal time by the character order of
    // the rest of the row; equal rows all stay, the newer one after the older.
    // A row whose time is not a number goes after all others.
    void add(std::string row);
    void add(MissionTime time, double value) { add(RowText(time, value)); }
    void add(MissionTime time, double v1, double v2, double v3) { add(RowText(time, v1, v2, v3)); }

    int count() const { return static_cast<int>(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    // Row i, 0-based.
    const std::string& row(int i) const { return m_rows.at(static_cast<std::size_t>(i)).text; }
    // The time of row i, as read from its first field when it was added.
    std::optional<double> time(int i) const { return m_rows.at(static_cast<std::size_t>(i)).time; }
    std::vector<std::string> rows() const;

private:
    struct Row {
        std::optional<double> time;
        std::string text;
    };
    static bool Before(const Row& a, const Row& b);
    std::vector<Row> m_rows;
};

} // namespace orvex

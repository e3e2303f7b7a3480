// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeriesTable.h"

#include <algorithm>

#include "NumberText.h"

namespace orvex {

std::string SeriesTable::RowText(MissionTime time, double value)
{
    return std::to_string(time) + ';' + GeneralNumberText(value);
}

std::string SeriesTable::RowText(MissionTime time, double v1, double v2, double v3)
{
    return std::to_string(time) + ';' + GeneralNumberText(v1) + ';' + GeneralNumberText(v2) + ';' +
           GeneralNumberText(v3);
}

// Example: for "12;3.5;7", field 2 is "3.5" and field 4 is empty; the last field runs to the end,
// and "12;" gives an empty view for field 2, not nothing.
std::optional<std::string_view> SeriesTable::Field(std::string_view row, int k)
{
    if (k < 1)
        return std::nullopt;
    std::size_t start = 0;
    for (int i = 1; i < k; ++i) {
        const auto sep = row.find(';', start);
        if (sep == std::string_view::npos)
            return std::nullopt;
        start = sep + 1;
    }
    const auto end = row.find(';', start);
    return row.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<double> SeriesTable::FieldNumber(std::string_view row, int k)
{
    const auto field = Field(row, k);
    if (!field)
        return std::nullopt;
    return ReadNumber(*field);
}

void SeriesTable::clear()
{
    m_rows.clear();
}

// Rows with a numeric time come first and are compared by time, then by the text after the first
// ";" (empty when there is none); rows without a time are compared by their whole text.
bool SeriesTable::Before(const Row& a, const Row& b)
{
    if (a.time.has_value() != b.time.has_value())
        return a.time.has_value();
    if (a.time && *a.time != *b.time)
        return *a.time < *b.time;
    // Equal times: the value texts decide, character by character.
    const auto restOf = [](const std::string& text) {
        const auto sep = text.find(';');
        return sep == std::string::npos ? std::string_view{} : std::string_view(text).substr(sep + 1);
    };
    if (!a.time)
        return a.text < b.text;
    return restOf(a.text) < restOf(b.text);
}

void SeriesTable::add(std::string row)
{
    // The time is read once here and cached with the text.
    Row entry{FieldNumber(row, 1), std::move(row)};
    // upper_bound puts the row after every equal one, so equal rows keep the order in which they
    // were added.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), entry, Before);
    m_rows.insert(at, std::move(entry));
}

std::vector<std::string> SeriesTable::rows() const
{
    std::vector<std::string> out;
    out.reserve(m_rows.size());
    for (const auto& r : m_rows)
        out.push_back(r.text);
    return out;
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryChart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ParameterCatalogue.h"

namespace orvex {

namespace {

// A first field read as a number back to a mission time.
std::optional<MissionTime> TimeOfNumber(std::optional<double> number)
{
    // Missing, infinite or NaN numbers, and magnitudes above 9e18, give no time; the bound keeps
    // llround inside the range of long long. Halves round away from zero, so 12.5 becomes 13.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9.0e18)
        return std::nullopt;
    return static_cast<MissionTime>(std::llround(*number));
}

int StoredCount(std::int16_t count)
{
    // A negative stored count becomes 0, and a count above kStoreCapacity is capped, so the loops
    // never ask for a record outside the store.
    return std::clamp<int>(count, 0, kStoreCapacity);
}

} // namespace

// Worked cases: 40 rows gives 0 (automatic), and 41 gives 1. 100 rows is 2.5, a half with an even
// whole part, so 2; 140 is 3.5, a half with an odd whole part, so 4; 130 is 3.25, so 3; and 150 is
// 3.75, so 4.
int CategorySpacing(int rowCount)
{
    if (rowCount <= 40)
        return 0;
    const int whole = rowCount / 40;
    const int twiceRest = (rowCount % 40) * 2;
    if (twiceRest > 40 || (twiceRest == 40 && whole % 2 == 1))
        return whole + 1;
    return whole;
}

std::optional<QString> SelectorCaption(int index)
{
    if (index == 0)
        return QStringLiteral("Option1");
    if (!IsParameterIndex(index))
        return std::nullopt;
    // The catalogue caption is a byte view, decoded as UTF-8 with its stated length.
    const auto caption = Parameter(index).caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

QString GroupCaption(int first, int second, int third)
{
    // A missing caption gives an empty word list, which makes the lengths differ, so the plain
    // joined text is used, for example "A, , C".
    QList<QStringList> words;
    for (const int index : {first, second, third}) {
        const auto caption = SelectorCaption(index);
        words.append(caption ? caption->split(QLatin1Char(' ')) : QStringList());
    }
    // The words the three captions share, with the one word where they
    // differ listed ("Spinrate X, Y, Z"); otherwise the three captions.
    const auto joined = [&] {
        QStringList captions;
        for (const QStringList& caption : words)
            captions.append(caption.join(QLatin1Char(' ')));
        return captions.join(QStringLiteral(", "));
    };
    // The captions can only be merged when all three have the same number of words.
    const qsizetype length = words[0].size();
    if (length == 0 || words[1].size() != length || words[2].size() != length)
        return joined();
    // Merging needs exactly one position where the words differ. A second differing position, or
    // none at all, gives the three captions joined with commas.
    qsizetype differing = -1;
    for (qsizetype w = 0; w < length; ++w) {
        if (words[0][w] == words[1][w] && words[0][w] == words[2][w])
            continue;
        if (differing >= 0)
            return joined();
        differing = w;
    }
    if (differing < 0)
        return joined();
    QStringList caption = words[0];
    caption[differing] = words[0][differing] + QStringLiteral(", ") + words[1][differing] +
                         QStringLiteral(", ") + words[2][differing];
    return caption.join(QLatin1Char(' '));
}

QString RowLabel(MissionTime time)
{
    // Texts longer than 11 characters give the characters from position 11 onward, at most 8 of
    // them; shorter texts give an empty label.
    const std::string text = TimestampText(time);
    // Characters 12 to 19 of DD.MM.YYYY HH:MM:SS.
    return text.size() > 11 ? QString::fromStdString(text.substr(11, 8)) : QString();
}

HistoryChart::HistoryChart(DecoderState& state, ChartInterface& chart, KeyStateSource& keys, ChartHost& host)
    : m_state(state), m_chart(chart), m_keys(keys), m_host(host)
{
}

// For example, 100 rows turns automatic spacing off and puts a tick and a label on every 2nd row.
void HistoryChart::setAxisSpacing(int rowCount)
{
    const int every = CategorySpacing(rowCount);
    if (every == 0) {
        m_chart.setAxisAutoSpacing(true);
        return;
    }
    m_chart.setAxisAutoSpacing(false);
    m_chart.setAxisTickSpacing(every);
    m_chart.setAxisLabelSpacing(every);
}

// Field 1 of a series row is its time, so series k is read from field k + 1. An unreadable value
// returns before setData, so the old data stays. Labels are written after the data, so an
// unreadable time stops the labelling with the new data already in place.
bool HistoryChart::fillChart(int rowCount, int columnCount)
{
    // A table of no rows cannot be built: the chart keeps its data.
    if (rowCount <= 0 || rowCount > m_series.count())
        return false;
    ChartTable table;
    table.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        QList<double> row;
        row.reserve(columnCount);
        for (int k = 1; k <= columnCount; ++k) {
            const auto value = SeriesTable::FieldNumber(m_series.row(i), k + 1);
            if (!value)
                return false;
            row.push_back(*value);
        }
        table.push_back(std::move(row));
    }
    m_chart.setData(table);
    for (int i = 0; i < rowCount; ++i) {
        const auto time = TimeOfNumber(m_series.time(i));
        if (!time)
            return false;
        m_chart.setRowLabel(i + 1, RowLabel(*time));
    }
    return true;
}

void HistoryChart::DrawParameterChart(int index)
{
    // Forgetting the triplet makes the next redrawLast draw one series.
    m_lastTriplet.reset();
    m_chart.setColumnCount(1);
    m_chart.setLegendLocation(LegendLocation::BottomLeft);
    const auto caption = SelectorCaption(index);
    if (caption)
        m_chart.setSeriesLegendText(1, *caption);
    m_series.clear();
    // An index with no kind adds no rows and leaves the chart's row count as it was before.
    if (const auto kind = KindOf(index)) {
        const int count = StoredCount(RecordCount(m_state, *kind));
        m_chart.setRowCount(count);
        for (int i = 1; i <= count; ++i) {
            const TelemetryRecord& record = RecordAt(m_state, *kind, i);
            m_series.add(record.time, record.values[static_cast<std::size_t>(index)]);
        }
    }
    // The count box shows the series count, which is "0" when the index has no kind.
    m_host.setLastCount(std::to_string(m_series.count()));
    // The chart's row count: the one just set, or that of the previous drawing.
    const int rows = m_chart.rowCount();
    setAxisSpacing(rows);
    // When the index has no kind, the series is empty, so fillChart fails for any row count above
    // 0. When there is no caption, the data is still filled but the frame caption and the time
    // span are left unchanged.
    if (!fillChart(rows, 1) || !caption)
        return;
    m_host.setChartCaption(*caption);
    ShowTimeSpan();
}

void HistoryChart::DrawTripletChart(int first, int second, int third)
{
    // Remembered before any check, so redrawLast repeats this triplet even if this drawing stops
    // early.
    m_lastTriplet = std::array<int, 3>{first, second, third};
    // The kind of the first member decides the store (an index of no
    // parameter reads the EPS store, where its values are 0 or missing).
    const TelemetryKind kind = KindOf(first).value_or(TelemetryKind::Eps);
    const int rows = StoredCount(RecordCount(m_state, kind));
    m_chart.setRowCount(rows);
    m_chart.setColumnCount(3);
    m_chart.setLegendLocation(LegendLocation::BottomLeft);
    setAxisSpacing(rows);
    // Series k shows the member in colour slot k (groups list their members
    // in slot order).
    for (int k = 0; k < 3; ++k)
        m_chart.setSeriesColor(k + 1, kTripletColours[static_cast<std::size_t>(k)]);
    const std::array<int, 3> indices{first, second, third};
    for (int k = 0; k < 3; ++k) {
        const auto caption = SelectorCaption(indices[static_cast<std::size_t>(k)]);
        if (!caption)
            return;
        m_chart.setSeriesLegendText(k + 1, *caption);
    }
    // With no records, the counts, colours and legends are set but the data and the frame caption
    // stay.
    if (rows <= 0)
        return;
    m_host.setChartCaption(GroupCaption(first, second, third));
    m_series.clear();
    // Any member index outside the record's value array stops the drawing here, after the series
    // has been cleared and the caption set.
    constexpr std::size_t valueSlots = std::tuple_size_v<decltype(TelemetryRecord::values)>;
    for (const int p : indices)
        if (p < 0 || static_cast<std::size_t>(p) >= valueSlots)
            return;
    // Records are numbered from 1 in RecordAt, so row i of the series holds record i.
    for (int i = 1; i <= rows; ++i) {
        const TelemetryRecord& record = RecordAt(m_state, kind, i);
        const auto value = [&](int p) { return record.values[static_cast<std::size_t>(p)]; };
        m_series.add(record.time, value(first), value(second), value(third));
    }
    // A failed fill is not reported, because nothing is drawn after it.
    fillChart(rows, 3);
}

void HistoryChart::ShowTimeSpan()
{
    // With an empty series, the time span text keeps its previous value.
    if (m_series.empty())
        return;
    const auto first = TimeOfNumber(m_series.time(0));
    const auto last = TimeOfNumber(m_series.time(m_series.count() - 1));
    if (!first || !last)
        return;
    m_host.setTimeSpanText(QStringLiteral("time span: ") + QString::fromStdString(TimestampText(*first)) +
                           QStringLiteral(" -> ") + QString::fromStdString(TimestampText(*last)));
}

void HistoryChart::clear()
{
    // The remembered triplet is kept, so a later redrawLast draws that group again.
    m_series.clear();
    m_chart.setData({});
}

void HistoryChart::chartForSelection(int index)
{
    // Both keys are asked every time, so each query clears its own
    // "pressed since" bit.
    const std::uint16_t shift = m_keys.GetAsyncKeyState(kVirtualKeyShift);
    const std::uint16_t rightButton = m_keys.GetAsyncKeyState(kVirtualKeyRightButton);
    constexpr std::uint16_t kNewPress = kKeyDownNow | kKeyPressedSinceQuery;
    // Only an exact match counts: a key held since before the previous query has lost its
    // pressed-since bit, so it gives the one-series chart.
    if (shift == kNewPress || rightButton == kNewPress) {
        // An index that belongs to no group draws nothing, and the chart keeps what it showed.
        if (const auto group = GroupOf(index))
            DrawTripletChart((*group)[0], (*group)[1], (*group)[2]);
        return;
    }
    DrawParameterChart(index);
}

void HistoryChart::redrawLast(int index)
{
    if (m_lastTriplet)
        DrawTripletChart((*m_lastTriplet)[0], (*m_lastTriplet)[1], (*m_lastTriplet)[2]);
    else
        DrawParameterChart(index);
}

void HistoryChart::setBarChart(bool on)
{
    m_chart.setChartType(on ? ChartType::Bar2d : ChartType::Line2d);
    // The chart is redrawn for the state's current parameter, unless the last drawing was a
    // triplet.
    redrawLast(m_state.currentParameter);
}

} // namespace orvex

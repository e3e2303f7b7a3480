// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryPlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "HistoryLook.h"
#include "NumberText.h"
#include "QcpChart.h"

namespace orvex {

using archive::HistorySeries;
using archive::ReducedPoint;
using archive::TimeRange;

namespace {

// Draws archived series with QCustomPlot on a UTC time axis. Times are mission seconds. KeyOf adds
// kUnixSecondsAtMissionEpoch to make the Unix-second keys the date-time ticker reads, and
// TimeOfKey rounds and subtracts it back. Each call to draw clears and rebuilds every graph, limit
// item and axis range, and tags each graph with its catalogue index as the "parameter" property
// that readoutAt reads back. m_drawing is set while draw moves the time axis, so only the user's
// zooming and panning emit timeRangeMoved.
constexpr MissionTime kDay = 24 * 3600;
const std::array<Qt::PenStyle, 4> kParameterLines{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

double KeyOf(MissionTime t)
{
    return static_cast<double>(t + kUnixSecondsAtMissionEpoch);
}

MissionTime TimeOfKey(double key)
{
    return static_cast<MissionTime>(std::llround(key)) - kUnixSecondsAtMissionEpoch;
}

// Dates over days, times over hours, seconds over minutes.
QString TimeFormatFor(MissionTime span)
{
    // For example, a span of three days is 259200 seconds, which is over 43200 but not over four
    // days, so it gets "MM-dd hh:mm". Five minutes (300 seconds) gets "hh:mm:ss".
    if (span > 4 * kDay)
        return QStringLiteral("yyyy-MM-dd");
    if (span > kDay / 2)
        return QStringLiteral("MM-dd hh:mm");
    if (span > 600)
        return QStringLiteral("hh:mm");
    return QStringLiteral("hh:mm:ss");
}

} // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("HistoryPlot"));
    setAccessibleName(QStringLiteral("History chart"));
    setMinimumSize(400, 250);
    setNotAntialiasedElements(QCP::aeAll); // thousands of points, drawn often
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::UTC);
    xAxis->setTicker(ticker);
    xAxis->setLabel(QStringLiteral("UTC"));
    legend->setVisible(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Dragging and zooming move only the time axis; the value axes keep the ranges draw gave them.
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    axisRect()->setRangeZoomAxes(xAxis, nullptr);
    // rangeChanged fires for programmatic setRange too, hence the m_drawing check.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (!m_drawing)
            emit timeRangeMoved();
    });
}

void HistoryPlot::draw(const std::vector<HistorySeries>& series, const std::vector<int>& parameters,
                       archive::SeriesBy by, const std::vector<bool>& hidden, const LimitsTable* limits,
                       TimeRange shown)
{
    clearGraphs();
    // The first unit on the left axis, the second on the right; more units
    // share the left one.
    QStringList units;
    // Units are kept in the order they first appear among the parameters. Unitless parameters all
    // share the "(no unit)" entry.
    for (const int p : parameters)
        if (!units.contains(UnitText(Parameter(p))))
            units << UnitText(Parameter(p));
    // For example, units V, A and C label the left axis "V, C" and the right "A"; with two units
    // the left axis shows only the first.
    yAxis->setLabel(units.isEmpty()    ? QString()
                    : units.size() > 2 ? (units.mid(0, 1) + units.mid(2)).join(QStringLiteral(", "))
                                       : units[0]);
    yAxis2->setVisible(units.size() >= 2);
    yAxis2->setLabel(units.size() >= 2 ? units[1] : QString());
    const auto axisOf = [&](const ParameterRow& param) {
        // Every unit other than the second goes to the left axis.
        return units.size() >= 2 && UnitText(param) == units[1] ? yAxis2 : yAxis;
    };

    for (const HistorySeries& s : series) {
        // hidden is indexed without a check and must cover every series index that appears.
        if (hidden[static_cast<std::size_t>(s.series)])
            continue;
        const ParameterRow& param = Parameter(s.parameter);
        QCPGraph* graph = addGraph(xAxis, axisOf(param));
        // The parameter's position picks the dash style, cycling every four, so the fifth
        // parameter is solid again.
        const auto slot = std::find(parameters.begin(), parameters.end(), s.parameter) - parameters.begin();
        QPen pen(SeriesColour(s.series, by));
        pen.setStyle(kParameterLines[static_cast<std::size_t>(slot) % kParameterLines.size()]);
        graph->setPen(pen);
        graph->setName(CaptionText(param) + QLatin1Char(' ') +
                       QString::fromStdString(archive::SeriesName(s.series, by)));
        graph->setProperty("parameter", s.parameter);
        QVector<double> keys;
        QVector<double> values;
        // The 16 spare slots are for NaN breaks; more gaps just grow the vectors.
        keys.reserve(static_cast<qsizetype>(s.points.size() + 16));
        values.reserve(keys.capacity());
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const ReducedPoint& p = s.points[i];
            // A NaN placed midway between the neighbours' keys breaks the line. For example,
            // points at keys 100 and 200 get a break at 150. gapBefore on the first point is
            // ignored, since nothing precedes it.
            if (p.gapBefore && i > 0) {
                keys << (KeyOf(s.points[i - 1].time) + KeyOf(p.time)) / 2;
                values << std::numeric_limits<double>::quiet_NaN();
            }
            keys << KeyOf(p.time);
            values << p.value;
        }
        // One record alone shows as a dot.
        if (s.points.size() < 3)
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
        // true tells QCustomPlot the keys are already sorted, which holds when the points come in
        // ascending time.
        graph->setData(keys, values, true);
    }
    // The limits of each charted parameter, on its unit's axis.
    clearItems();
    if (limits)
        for (const int p : parameters)
            AddLimitLines(this, LimitLinesOf(limits->of(p)), axisOf(Parameter(p)));
    for (QCPAxis* axis : {yAxis, yAxis2}) {
        // rescale(true) fits the axis to the visible graphs only.
        axis->rescale(true);
        const QCPRange r = axis->range();
        // Adds a 5% margin on each side. A flat range gets ±1; for example, values all at 3.3 give
        // 2.3 to 4.3.
        const double margin = r.size() > 0 ? r.size() * 0.05 : 1;
        axis->setRange(r.lower - margin, r.upper + margin);
    }
    m_drawing = true;
    // The flag is held only around this call, so setting the range here emits no timeRangeMoved.
    xAxis->setRange(KeyOf(shown.first), KeyOf(shown.second));
    m_drawing = false;
    qSharedPointerCast<QCPAxisTickerDateTime>(xAxis->ticker())
        ->setDateTimeFormat(TimeFormatFor(shown.second - shown.first));
    replot();
}

TimeRange HistoryPlot::shownRange() const
{
    const QCPRange range = xAxis->range();
    // Flooring the lower end and ceiling the upper gives whole seconds that cover the visible
    // span; the result is always at least one second long.
    TimeRange shown{TimeOfKey(std::floor(range.lower)), TimeOfKey(std::ceil(range.upper))};
    if (shown.second <= shown.first)
        shown.second = shown.first + 1;
    return shown;
}

void HistoryPlot::zoomAround(double factor, double at)
{
    const QCPRange range = xAxis->range();
    // For example, with a range of 0 to 1000, at 0.25 and factor 0.5, the centre is 250 and the
    // new range is 125 to 625.
    xAxis->scaleRange(factor, range.lower + at * range.size());
    // A queued replot merges several wheel steps into one redraw.
    replot(QCustomPlot::rpQueuedReplot);
}

QString HistoryPlot::readoutAt(const QPointF& position) const
{
    // Squared pixel distances are compared, so no square root is taken; a later point replaces the
    // best only when it is strictly nearer.
    double best = std::numeric_limits<double>::max();
    QString text;
    for (int g = 0; g < graphCount(); ++g) {
        const QCPGraph* line = graph(g);
        const ParameterRow& param = Parameter(line->property("parameter").toInt());
        for (auto it = line->data()->constBegin(); it != line->data()->constEnd(); ++it) {
            if (std::isnan(it->value))
                continue; // a break
            const double dx = xAxis->coordToPixel(it->key) - position.x();
            // Each graph's own value axis is used, because a line may sit on the right axis.
            const double dy = line->valueAxis()->coordToPixel(it->value) - position.y();
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                text = IsoText(TimeOfKey(it->key)) + QLatin1Char(' ') + line->name() + QStringLiteral(": ") +
                       QString::fromStdString(DisplayText(param.display, it->value)) +
                       (param.unit.empty() ? QString() : QLatin1Char(' ') + UnitText(param));
            }
        }
    }
    return text;
}

std::vector<int> HistoryPlot::pointsPerSeries() const
{
    std::vector<int> counts;
    for (int g = 0; g < graphCount(); ++g)
        counts.push_back(graph(g)->dataCount());
    return counts;
}

int HistoryPlot::plotWidth()
{
    // The axis rect takes its size when the chart is laid out, on replot.
    if (axisRect()->outerRect().size() != size())
        replot();
    // Returns at least 1, even when the axis rect has no width.
    return std::max(1, axisRect()->width());
}

} // namespace orvex

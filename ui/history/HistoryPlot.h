// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's chart: a UTC time axis that the wheel zooms and a drag
// pans, a line per parameter and series (the series' colour, a dash per
// parameter) with a break where the archive is silent, the first unit on the
// left value axis and the second on the right, the charted parameters' limit
// lines, and a readout of the point nearest the pointer.
#pragma once

#include <qcustomplot.h>

#include <vector>

#include "HistoryQuery.h"
#include "HistoryRange.h"
#include "Limits.h"

namespace orvex {

class HistoryPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit HistoryPlot(QWidget* parent = nullptr);

    // Draws the series not hidden (hidden: per series of by) of the charted
    // parameters over shown, with the limits of each when limits is given.
    void draw(const std::vector<archive::HistorySeries>& series, const std::vector<int>& parameters,
              archive::SeriesBy by, const std::vector<bool>& hidden, const LimitsTable* limits,
              archive::TimeRange shown);
    // The range the time axis shows now.
    archive::TimeRange shownRange() const;
    // Zooms the time axis by factor (< 1 in) around the fraction at (0 left
    // edge, 1 right edge) of the plot, as the wheel does.
    void zoomAround(double factor, double at);
    // "TIME CAPTION SOURCE: VALUE UNIT" of the point drawn nearest position;
    // empty when nothing is drawn.
    QString readoutAt(const QPointF& position) const;
    // The points drawn per line.
    std::vector<int> pointsPerSeries() const;
    // The width of the plotting area in pixels.
    int plotWidth();

signals:
    // The user zoomed or panned the time axis.
    void timeRangeMoved();

private:
    bool m_drawing = false;
};

} // namespace orvex

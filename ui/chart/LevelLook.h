// SPDX-License-Identifier: GPL-3.0-or-later
// How a limit level looks wherever the window shows one (alarm strip, value
// boxes, alarms page, chart): a colour from a palette that the common
// colour-vision deficiencies still tell apart (blue, orange, vermillion),
// always with a mark and a word, so that colour is never the only cue.
#pragma once

#include <QColor>
#include <QString>

#include "Limits.h"

namespace orvex {

struct LevelLook {
    QColor fill;   // background of a cell, colour of a bar or point
    QColor text;   // text on that fill
    QColor border; // a darker edge of the fill
    QString mark;  // "✓", "▲" or "✖"
    QString word;  // "nominal", "warning" or "critical"
};

LevelLook LookOf(LimitLevel level);

// "✖ critical" and the like.
QString MarkedLevel(LimitLevel level);

// The levels in order, for a legend: "✓ nominal < ▲ warning < ✖ critical".
QString LevelOrderLegend();

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// How the History window names and colours what it shows: a colour per
// series, captions and units of the catalogue, times in ISO 8601 UTC.
#pragma once

#include <QColor>
#include <QString>

#include "HistoryQuery.h"

namespace orvex {

// A colour per satellite; its two transceivers in a darker and a lighter shade.
QColor SeriesColour(int series, archive::SeriesBy by);
QString CaptionText(const ParameterRow& param);
// The unit, or "(no unit)".
QString UnitText(const ParameterRow& param);
// 2026-12-13T10:00:00Z
QString IsoText(MissionTime t);

} // namespace orvex

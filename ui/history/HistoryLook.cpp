// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryLook.h"

#include <array>

#include "IsoTime.h"
#include "OutputWriters.h"

namespace orvex {

namespace {

// Picks a colour for each series and turns catalogue text into QStrings. For satellites, the
// series index cycles through the four colours. For transceivers, series 2k and 2k+1 share colour
// k modulo 4, the even one darkened and the odd one lightened; for example, series 3 is the second
// colour lightened. Captions and units are decoded as UTF-8 with an explicit length, so they need
// no terminator.
const std::array<QColor, 4> kSatelliteColours{QColor(31, 119, 180), QColor(230, 120, 0), QColor(44, 160, 44),
                                              QColor(214, 39, 40)};

} // namespace

QColor SeriesColour(int series, archive::SeriesBy by)
{
    if (by == archive::SeriesBy::Satellite)
        return kSatelliteColours[static_cast<std::size_t>(series % 4)];
    const QColor colour = kSatelliteColours[static_cast<std::size_t>(series / 2 % 4)];
    return series % 2 == 0 ? colour.darker(130) : colour.lighter(135);
}

QString CaptionText(const ParameterRow& param)
{
    return QString::fromUtf8(param.caption.data(), static_cast<qsizetype>(param.caption.size()));
}

QString UnitText(const ParameterRow& param)
{
    return param.unit.empty()
               ? QStringLiteral("(no unit)")
               : QString::fromUtf8(param.unit.data(), static_cast<qsizetype>(param.unit.size()));
}

QString IsoText(MissionTime t)
{
    return QString::fromStdString(IsoTimeText(t));
}

} // namespace orvex

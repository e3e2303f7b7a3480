// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelLook.h"

namespace orvex {

// Nominal has no body of its own and breaks out of the switch, so it, and any value the switch
// does not name, gets the blue look returned after it.
LevelLook LookOf(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Warning:
        return {QColor(0xE6, 0x9F, 0x00), Qt::black, QColor(0x7A, 0x52, 0x00), QStringLiteral("\u25B2"),
                QStringLiteral("warning")};
    case LimitLevel::Critical:
        return {QColor(0xD5, 0x5E, 0x00), Qt::black, QColor(0x4D, 0x1F, 0x00), QStringLiteral("\u2716"),
                QStringLiteral("critical")};
    case LimitLevel::Nominal: break;
    }
    return {QColor(0xE3, 0xEE, 0xF7), QColor(0x00, 0x4A, 0x7F), QColor(0x00, 0x72, 0xB2),
            QStringLiteral("\u2713"), QStringLiteral("nominal")};
}

// The mark, one space, then the word, both from LookOf, so the text always matches the look the
// chart and tables draw.
QString MarkedLevel(LimitLevel level)
{
    const LevelLook look = LookOf(level);
    return look.mark + QLatin1Char(' ') + look.word;
}

// Each level goes through MarkedLevel, so the legend cannot drift from the marks and words that
// LookOf gives.
QString LevelOrderLegend()
{
    return MarkedLevel(LimitLevel::Nominal) + QStringLiteral(" < ") + MarkedLevel(LimitLevel::Warning) +
           QStringLiteral(" < ") + MarkedLevel(LimitLevel::Critical);
}

} // namespace orvex

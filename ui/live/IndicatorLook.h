// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the live indicators in the window: grey, green, amber and
// red for the states the live source reports.
#pragma once

#include <QColor>

#include "LiveIndicators.h"

namespace orvex {

inline const QColor kIndicatorGrey{192, 192, 192};
inline const QColor kIndicatorGreen{0, 192, 0};
inline const QColor kIndicatorRed{255, 0, 0};
inline const QColor kIndicatorAmber{255, 191, 0};

inline QColor IndicatorColour(IndicatorState state)
{
    switch (state) {
    case IndicatorState::Receiving: return kIndicatorGreen;
    case IndicatorState::Stale: return kIndicatorAmber;
    case IndicatorState::Failing: return kIndicatorRed;
    case IndicatorState::Idle: break;
    }
    return kIndicatorGrey;
}

} // namespace orvex

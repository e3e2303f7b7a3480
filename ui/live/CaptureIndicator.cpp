// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureIndicator.h"

#include <QPalette>

#include "IndicatorLook.h"

namespace orvex {

CaptureIndicator::CaptureIndicator(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CaptureIndicator"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // The initial grey fill and "capture off" text come from setState rather than from the
    // widget's default palette.
    setState(CaptureState::Off);
}

void CaptureIndicator::setState(CaptureState state, const QString& detail)
{
    m_state = state;
    QString text;
    // Grey stays the fill unless the switch picks green or red; Off keeps it.
    QColor fill = kIndicatorGrey;
    switch (state) {
    case CaptureState::Off: text = QStringLiteral("capture off"); break;
    case CaptureState::Writing:
        fill = kIndicatorGreen;
        // With no detail while writing, the text leaves out the "to" part.
        text = detail.isEmpty() ? QStringLiteral("capture written")
                                : QStringLiteral("capture written to ") + detail;
        break;
    case CaptureState::Failed:
        fill = kIndicatorRed;
        // Failed always appends detail, so an empty one gives "capture not written: ".
        text = QStringLiteral("capture not written: ") + detail;
        break;
    }
    // The palette is copied, changed and set back; autoFillBackground paints the Window role, and
    // colour() reads that same role back.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, fill);
    setPalette(palette);
    setToolTip(text);
    setAccessibleName(text);
}

QColor CaptureIndicator::colour() const
{
    return palette().color(QPalette::Window);
}

} // namespace orvex

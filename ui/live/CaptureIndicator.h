// SPDX-License-Identifier: GPL-3.0-or-later
// The capture indicator beside the port square: grey while nothing is
// captured, green while the capture is written, red while it cannot be,
// with the reason as its tooltip and accessible name.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include "LiveIndicators.h"

namespace orvex {

class CaptureIndicator : public QFrame {
public:
    explicit CaptureIndicator(QWidget* parent = nullptr);

    // detail: the capture file while writing, the reason when failed.
    void setState(CaptureState state, const QString& detail = {});
    CaptureState state() const { return m_state; }
    QColor colour() const;

private:
    CaptureState m_state = CaptureState::Off;
};

} // namespace orvex

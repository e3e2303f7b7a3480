// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's fixed geometry, in pixels (twips / 15): the client
// area, one rectangle per control by its objectName, and the places of the
// parameter cells. Form1 builds and wires the controls; this table says
// where each one goes.
#pragma once

#include <QRect>
#include <QString>

#include <optional>

#include "ParameterPanel.h"

namespace orvex {

inline constexpr int kClientWidth = 799;  // 11985 twips
inline constexpr int kClientHeight = 640; // 9600 twips

// The rectangle of the control with this objectName within its parent; none
// for a name the table does not hold.
std::optional<QRect> ControlGeometry(const QString& objectName);

// The rectangle of cell i's selector within its page (for a parked cell:
// within the hidden holder, parkedRow being its place among the parked ones).
QRect SelectorGeometry(const CellPlace& place, int parkedRow);
// The value box and the unit label beside a selector.
QRect ValueBoxGeometry(const QRect& selector);
QRect UnitLabelGeometry(const QRect& selector);

} // namespace orvex

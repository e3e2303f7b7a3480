// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's geometry, in pixels (twips / 15): the client area, one
// rectangle per control by its objectName, and the places of the parameter
// cells, whose columns are as wide as their captions need. The table is the
// window at its smallest; a larger client area gives its extra width to the
// tab control, the chart and the lists, and its extra height half to the tab
// control (the panel pages and the lists on them) and half to the chart.
// Form1 builds and wires the controls; this table says where each one goes.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

#include "ParameterPanel.h"

namespace orvex {

// The client area at its smallest; it grows where the panel's cells need it.
inline constexpr int kClientWidth = 799;  // 11985 twips
inline constexpr int kClientHeight = 668; // 9600 twips and the alarm strip
inline constexpr QSize kClientMinimum{kClientWidth, kClientHeight};

// The rectangle of the control with this objectName within its parent, in a
// client area of size clientSize whose smallest size (what the panel's
// cells need) is minimum; none for a name the table does not hold.
std::optional<QRect> ControlGeometry(const QString& objectName, QSize clientSize = kClientMinimum,
                                     QSize minimum = kClientMinimum);
// The extra size of each page of the tab control in a client area of
// clientSize over one of minimum.
QSize PageGrowth(QSize clientSize, QSize minimum);

// One column of parameter cells on a page: where its selectors start, and the
// widths of its selectors, value boxes and unit labels.
struct CellColumn {
    int left = 0;
    int selector = kOptionWidth;
    int value = kValueWidth;
    int unit = kUnitWidth;
};
using PageColumns = std::array<CellColumn, kPanelColumns>;

// The columns of a page whose cells need these widths (left is not read):
// never narrower than the table's cells nor closer than its column step, each
// column clear of the one before.
PageColumns LayOutColumns(const PageColumns& needed);
// The client area whose tab pages hold cells reaching right to cellsRight and
// down to cellsBottom (within their page), below a tab bar tabBarHeight high:
// never smaller than the table's.
QSize ClientSizeFor(int cellsRight, int cellsBottom, int tabBarHeight);

// The rectangle of a cell's selector within its page (for a parked cell:
// within the hidden holder, parkedRow being its place among the parked ones);
// a page grown by pageGrowth spreads its columns and rows over it.
QRect SelectorGeometry(const CellPlace& place, int parkedRow, const PageColumns& columns,
                       QSize pageGrowth = {});
// The value box and the unit label beside a selector of this column.
QRect ValueBoxGeometry(const QRect& selector, const CellColumn& column);
QRect UnitLabelGeometry(const QRect& selector, const CellColumn& column);

} // namespace orvex

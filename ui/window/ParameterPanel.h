// SPDX-License-Identifier: GPL-3.0-or-later
// Where the parameter cells go: the order of the cells on the "EPS" and
// "ADCS" pages and the cells that are never shown.
#pragma once

#include <array>

#include "ParameterCatalogue.h"

namespace orvex {

inline constexpr int kCellCount = 74; // members 0 to 73; 0 belongs to no parameter

// Cell sizes in pixels (selector, value box, unit label).
inline constexpr int kOptionWidth = 105;
inline constexpr int kValueWidth = 49;
inline constexpr int kUnitWidth = 25;
inline constexpr int kCellHeight = 17;

struct CellPlace {
    PanelPage page = PanelPage::Hidden;
    int row = 0;    // 0-based on its page
    int column = 0; // 0-based, left to right
};

inline constexpr int kPanelColumns = 4;

// The "EPS" page, row by row, left to right.
inline constexpr std::array<std::array<int, kPanelColumns>, 7> kEpsRows{{{1, 2, 3, 4},
                                                                         {5, 6, 7, 8},
                                                                         {9, 10, 11, 12},
                                                                         {13, 14, 15, 16},
                                                                         {17, 18, 19, 20},
                                                                         {21, 22, 23, 24},
                                                                         {25, 0, 0, 0}}};

// The "ADCS" page, each row listed left to right (it is filled right to
// left); 0 is an empty place.
inline constexpr std::array<std::array<int, kPanelColumns>, 10> kAdcsRows{{{29, 28, 27, 26},
                                                                           {33, 32, 31, 30},
                                                                           {37, 36, 35, 34},
                                                                           {42, 41, 40, 38},
                                                                           {46, 45, 44, 43},
                                                                           {60, 49, 48, 47},
                                                                           {64, 63, 62, 61},
                                                                           {68, 67, 66, 65},
                                                                           {72, 71, 70, 69},
                                                                           {0, 0, 0, 73}}};

// The place of cell i (0 to 73): cells 0, 39 and 50 to 59 are parked.
CellPlace PlaceOfCell(int index);

} // namespace orvex

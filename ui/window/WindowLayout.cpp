// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowLayout.h"

#include <array>
#include <string_view>

namespace orvex {

namespace {

constexpr int kMargin = 8;
constexpr int kTabTop = 40;     // 600 twips
constexpr int kTabHeight = 201; // 3015 twips
constexpr int kTabWidth = kClientWidth - 2 * kMargin;
constexpr int kBelowTabs = kTabTop + kTabHeight + 3;
constexpr int kFrameTop = 264;    // 3960 twips
constexpr int kFrameHeight = 337; // 5055 twips
constexpr int kBottomStrip = 608;
constexpr int kRightEdge = kMargin + kTabWidth; // the tab control's right edge
constexpr int kCellLeft = 6;
constexpr int kCellColumnStep = 193;
constexpr int kEpsRowStep = 24;
// The bottom row: the source selector, the navigator text and the navigator
// as narrow as their contents allow, packed to the right edge; the status
// line takes the rest.
constexpr int kHScroll1Width = 150;
constexpr int kHScroll1Left = kRightEdge - kHScroll1Width;
constexpr int kText2Width = 76;
constexpr int kText2Left = kHScroll1Left - 4 - kText2Width;
constexpr int kCombo1Width = 116;
constexpr int kCombo1Left = kText2Left - 4 - kCombo1Width;

struct Place {
    std::string_view name;
    int x;
    int y;
    int width;
    int height;
};

// clang-format off
constexpr std::array kPlaces{
    // top edge and top strip
    Place{"Line1",       0,                 8,                 kClientWidth,          1},
    Place{"Check2",      kMargin,           16,                104,                   20},
    Place{"Shape1",      116,               20,                17,                    12},
    Place{"CaptureIndicator", 137,          20,                12,                    12},
    Place{"ArchiveIndicator", 152,          20,                12,                    12},
    Place{"Label4",      168,               16,                120,                   20},
    Place{"LabelAlarms", 290,               16,                108,                   20},
    Place{"Label3",      400,               16,                kRightEdge - 400,      20},
    // tab control and the debug page's lists
    Place{"SSTab1",      kMargin,           kTabTop,           kTabWidth,             kTabHeight},
    Place{"List1",       4,                 4,                 505,                   170},
    Place{"List2Heading", 513,              2,                 130,                   14},
    Place{"List2",       513,               18,                130,                   156},
    Place{"List4Heading", 647,              2,                 128,                   14},
    Place{"List4",       647,               18,                128,                   156},
    // between the tab control and the chart frame
    Place{"Label5",      kMargin,           kBelowTabs,        380,                   18},
    Place{"Label1",      400,               kBelowTabs,        kRightEdge - 400,      18},
    // chart frame, the chart in it and "B" in its lower right corner
    Place{"Frame1",      kMargin,           kFrameTop,         kTabWidth,             kFrameHeight},
    Place{"MSChart2",    6,                 22,                kTabWidth - 12,        kFrameHeight - 28},
    Place{"Check1",      kTabWidth - 42,    kFrameHeight - 24, 34,                    18},
    // bottom strip
    Place{"Command1",    kMargin,           kBottomStrip,      24,                    24},
    Place{"Text4",       38,                kBottomStrip + 3,  kCombo1Left - 44,      18},
    Place{"Combo1",      kCombo1Left,       kBottomStrip + 1,  kCombo1Width,          22},
    Place{"Text2",       kText2Left,        kBottomStrip + 3,  kText2Width,           18},
    Place{"HScroll1",    kHScroll1Left,     kBottomStrip + 3,  kHScroll1Width,        18},
    // the hidden holder of the parked cells, right of the client area
    Place{"ParkedCells", kClientWidth + 57, 0,                 400,                   300},
};
// clang-format on

} // namespace

std::optional<QRect> ControlGeometry(const QString& objectName)
{
    for (const Place& place : kPlaces)
        if (objectName == QLatin1String(place.name.data(), static_cast<qsizetype>(place.name.size())))
            return QRect(place.x, place.y, place.width, place.height);
    return std::nullopt;
}

QRect SelectorGeometry(const CellPlace& place, int parkedRow)
{
    switch (place.page) {
    case PanelPage::Eps:
        return {kCellLeft + place.column * kCellColumnStep, 6 + place.row * kEpsRowStep, kOptionWidth,
                kCellHeight};
    case PanelPage::Adcs:
        return {kCellLeft + place.column * kCellColumnStep, 3 + place.row * kCellHeight, kOptionWidth,
                kCellHeight};
    case PanelPage::Hidden: break;
    }
    return {0, parkedRow * (kCellHeight + 2), kOptionWidth, kCellHeight};
}

QRect ValueBoxGeometry(const QRect& selector)
{
    return {selector.x() + kOptionWidth, selector.y(), kValueWidth, kCellHeight};
}

QRect UnitLabelGeometry(const QRect& selector)
{
    return {selector.x() + kOptionWidth + kValueWidth + 3, selector.y(), kUnitWidth, kCellHeight};
}

} // namespace orvex

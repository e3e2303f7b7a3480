// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowLayout.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvex {

namespace {

constexpr int kMargin = 8;
constexpr int kStripTop = 40; // the alarm strip, under the top strip
constexpr int kStripHeight = 24;
constexpr int kTabTop = 68;     // 600 twips, and the alarm strip
constexpr int kTabHeight = 201; // 3015 twips
constexpr int kBelowTabs = kTabTop + kTabHeight + 3;
constexpr int kFrameTop = 292;    // 3960 twips, and the alarm strip
constexpr int kFrameHeight = 337; // 5055 twips
constexpr int kBottomStrip = 636;
// The tab control's frame around a page, top and bottom together.
constexpr int kPageFrame = 2;
constexpr int kCellLeft = 6;
static_assert(kStripTop + kStripHeight + 4 == kTabTop);
constexpr int kCellColumnStep = 193;
constexpr int kEpsRowStep = 24;
// Room between a column's unit label and the next column, and right of the
// last column within the tab control.
constexpr int kColumnGap = kCellColumnStep - kOptionWidth - kValueWidth - 3 - kUnitWidth;
constexpr int kPageRightRoom = 16;
// The bottom row: the source selector, the navigator text and the navigator
// as narrow as their contents allow, packed to the right edge; the status
// line takes the rest.
constexpr int kHScroll1Width = 150;
constexpr int kText2Width = 76;
constexpr int kCombo1Width = 116;

struct Place {
    std::string_view name;
    int x;
    int y;
    int width;
    int height;
};

// How much larger than its smallest a client area is.
QSize Growth(QSize client, QSize minimum)
{
    return {std::max(client.width() - minimum.width(), 0), std::max(client.height() - minimum.height(), 0)};
}

// The table for a client area of this size and this smallest size: what
// lies right of the top strip's labels spans or follows the right edge; the
// height the panel's pages need beyond the table's goes to the tab control,
// and of the height beyond the smallest half goes to the tab control, half
// to the chart frame.
auto Places(QSize client, QSize minimum)
{
    const QSize grow = Growth(client, minimum);
    const int clientWidth = std::max(client.width(), minimum.width());
    const int tabWidth = clientWidth - 2 * kMargin;
    const int tabHeight = kTabHeight + minimum.height() - kClientHeight + grow.height() / 2;
    const int frameHeight = kFrameHeight + grow.height() - grow.height() / 2;
    const int belowTabs = kBelowTabs + tabHeight - kTabHeight;
    const int frameTop = kFrameTop + tabHeight - kTabHeight;
    const int bottomStrip = frameTop + frameHeight + kBottomStrip - kFrameTop - kFrameHeight;
    // The debug page's lists take the page's growth: the hex list its width.
    const int listGrowth = tabHeight - kTabHeight;
    const int listsRight = grow.width();
    const int rightEdge = kMargin + tabWidth; // the tab control's right edge
    const int hScroll1Left = rightEdge - kHScroll1Width;
    const int text2Left = hScroll1Left - 4 - kText2Width;
    const int combo1Left = text2Left - 4 - kCombo1Width;
    // clang-format off
    return std::array{
        // top edge and top strip
        Place{"Line1",             0,                 8,                   clientWidth,       1},
        Place{"Check2",            kMargin,           16,                  104,               20},
        Place{"Shape1",            116,               20,                  17,                12},
        Place{"CaptureIndicator",  137,               20,                  12,                12},
        Place{"ArchiveIndicator",  152,               20,                  12,                12},
        Place{"Label4Heading",     168,               16,                  52,                20},
        Place{"Label4",            222,               16,                  66,                20},
        Place{"LabelAlarms",       290,               16,                  108,               20},
        Place{"FollowPaused",      400,               15,                  96,                22},
        Place{"Label3",            500,               16,                  rightEdge - 500,   20},
        // the alarm strip
        Place{"AlarmStrip",        kMargin,           kStripTop,           tabWidth,          kStripHeight},
        // tab control and the debug page's lists
        Place{"SSTab1",            kMargin,           kTabTop,             tabWidth,          tabHeight},
        Place{"List1",             4,                 4,                   505 + listsRight,  170 + listGrowth},
        Place{"List2Heading",      513 + listsRight,  2,                   130,               14},
        Place{"List2",             513 + listsRight,  18,                  130,               156 + listGrowth},
        Place{"List4Heading",      647 + listsRight,  2,                   128,               14},
        Place{"List4",             647 + listsRight,  18,                  128,               156 + listGrowth},
        // between the tab control and the chart frame
        Place{"Label5",            kMargin,           belowTabs,           380,               18},
        Place{"Label1",            400,               belowTabs,           rightEdge - 400,   18},
        // chart frame, the chart in it and "B" in its lower right corner
        Place{"Frame1",            kMargin,           frameTop,            tabWidth,          frameHeight},
        Place{"MSChart2",          6,                 22,                  tabWidth - 12,     frameHeight - 28},
        Place{"Check1",            tabWidth - 42,     frameHeight - 24,    34,                18},
        // bottom strip
        Place{"Command1",          kMargin,           bottomStrip,         24,                24},
        Place{"Text4",             38,                bottomStrip + 3,     combo1Left - 44,   18},
        Place{"Combo1",            combo1Left,        bottomStrip + 1,     kCombo1Width,      22},
        Place{"Text2",             text2Left,         bottomStrip + 3,     kText2Width,       18},
        Place{"HScroll1",          hScroll1Left,      bottomStrip + 3,     kHScroll1Width,    18},
        // the hidden holder of the parked cells, right of the client area
        Place{"ParkedCells",       clientWidth + 57,  0,                   400,               300},
    };
    // clang-format on
}

// The right edge of a column's unit labels.
int ColumnRight(const CellColumn& column)
{
    return column.left + column.selector + column.value + 3 + column.unit;
}

} // namespace

std::optional<QRect> ControlGeometry(const QString& objectName, QSize clientSize, QSize minimum)
{
    for (const Place& place : Places(clientSize, minimum))
        if (objectName == QLatin1String(place.name.data(), static_cast<qsizetype>(place.name.size())))
            return QRect(place.x, place.y, place.width, place.height);
    return std::nullopt;
}

PageColumns LayOutColumns(const PageColumns& needed)
{
    PageColumns columns;
    int left = kCellLeft;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        CellColumn& column = columns[c];
        column.left = left;
        column.selector = std::max(kOptionWidth, needed[c].selector);
        column.value = std::max(kValueWidth, needed[c].value);
        column.unit = std::max(kUnitWidth, needed[c].unit);
        left = std::max(left + kCellColumnStep, ColumnRight(column) + kColumnGap);
    }
    return columns;
}

QSize ClientSizeFor(int cellsRight, int cellsBottom, int tabBarHeight)
{
    const int tabHeight = std::max(kTabHeight, tabBarHeight + kPageFrame + cellsBottom);
    return {std::max(kClientWidth, cellsRight + kPageRightRoom + 2 * kMargin),
            kClientHeight + tabHeight - kTabHeight};
}

QSize PageGrowth(QSize clientSize, QSize minimum)
{
    const QSize grow = Growth(clientSize, minimum);
    return {grow.width(), grow.height() / 2};
}

QRect SelectorGeometry(const CellPlace& place, int parkedRow, const PageColumns& columns, QSize pageGrowth)
{
    const int column = std::clamp(place.column, 0, kPanelColumns - 1);
    const CellColumn& cells = columns[static_cast<std::size_t>(column)];
    // A grown page spreads the columns over its width and the rows over its
    // height, the first ones staying where they are.
    const int left = cells.left + column * pageGrowth.width() / kPanelColumns;
    const int rows =
        place.page == PanelPage::Eps ? static_cast<int>(kEpsRows.size()) : static_cast<int>(kAdcsRows.size());
    const int down = place.row * pageGrowth.height() / rows;
    switch (place.page) {
    case PanelPage::Eps: return {left, 6 + place.row * kEpsRowStep + down, cells.selector, kCellHeight};
    case PanelPage::Adcs: return {left, 3 + place.row * kCellHeight + down, cells.selector, kCellHeight};
    case PanelPage::Hidden: break;
    }
    return {0, parkedRow * (kCellHeight + 2), kOptionWidth, kCellHeight};
}

QRect ValueBoxGeometry(const QRect& selector, const CellColumn& column)
{
    return {selector.right() + 1, selector.y(), column.value, kCellHeight};
}

QRect UnitLabelGeometry(const QRect& selector, const CellColumn& column)
{
    return {selector.right() + 1 + column.value + 3, selector.y(), column.unit, kCellHeight};
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterPanel.h"

#include "ParameterCatalogue.h"

namespace orvex {

namespace {

template <std::size_t Rows>
CellPlace FindOnPage(const std::array<std::array<int, kPanelColumns>, Rows>& grid, PanelPage page, int index)
{
    // A row-major scan where the first match wins. A missing index gives the default place:
    // Hidden, row 0, column 0. For example, 27 on the ADCS grid is row 0, column 2.
    for (int r = 0; r < static_cast<int>(grid.size()); ++r)
        for (int c = 0; c < kPanelColumns; ++c)
            if (grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == index)
                return {page, r, c};
    return {};
}

} // namespace

CellPlace PlaceOfCell(int index)
{
    // The catalogue says which page; the page's grid says where on it.
    if (!IsParameterIndex(index))
        return {};
    switch (Parameter(index).page) {
    case PanelPage::Eps: return FindOnPage(kEpsRows, PanelPage::Eps, index);
    case PanelPage::Adcs: return FindOnPage(kAdcsRows, PanelPage::Adcs, index);
    // Hidden cells fall through to the default, parked place.
    case PanelPage::Hidden: break;
    }
    return {};
}

} // namespace orvex

#include "ParameterPanel.h"

namespace orvex {

CellPlace PlaceOfCell(int index)
{
    if (index <= 0)
        return {};
    for (int r = 0; r < static_cast<int>(kEpsRows.size()); ++r)
        for (int c = 0; c < kPanelColumns; ++c)
            if (kEpsRows[r][c] == index)
                return {CellPage::Eps, r, c};
    for (int r = 0; r < static_cast<int>(kAdcsRows.size()); ++r)
        for (int c = 0; c < kPanelColumns; ++c)
            if (kAdcsRows[r][c] == index)
                return {CellPage::Adcs, r, c};
    return {};
}

} // namespace orvex

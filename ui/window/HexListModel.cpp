// SPDX-License-Identifier: GPL-3.0-or-later
#include "HexListModel.h"

#include <algorithm>
#include <limits>

namespace orvex {

namespace {

// Qt models count rows in int, so a larger list size is capped at the int maximum; a size of 3
// stays 3.
int ClampedRows(std::size_t rows)
{
    return static_cast<int>(std::min<std::size_t>(rows, std::numeric_limits<int>::max()));
}

} // namespace

// The row and drop counts taken here are the baseline, so the first refresh() reports only what
// changed after construction.
HexListModel::HexListModel(const DecoderState& state, QObject* parent)
    : QAbstractListModel(parent), m_state(state), m_rows(ClampedRows(state.HexFrameList.size())),
      m_dropped(state.HexFrameList.droppedRows())
{
}

int HexListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root has rows, and a valid index as parent has none.
    return parent.isValid() ? 0 : m_rows;
}

QVariant HexListModel::data(const QModelIndex& index, int role) const
{
    // Rows past m_rows exist in the list but have not yet been announced to the views by
    // refresh(), so they are not served.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // The list may have shrunk since the last refresh, so the live size is checked too.
    if (row >= m_state.HexFrameList.size())
        return {};
    // Each row's text is built from the decoder state when a view asks, and the model caches none.
    return QString::fromLatin1(HexFrameListRow(m_state, row));
}

void HexListModel::refresh()
{
    const std::uint64_t dropped = m_state.HexFrameList.droppedRows();
    if (dropped != m_dropped) {
        // The oldest rows went: those still shown leave from the top.
        const std::uint64_t gone = dropped - m_dropped;
        // Say m_dropped is 10, dropped is 13 and m_rows is 50: gone is 3, rows 0 to 2 are removed
        // and 47 remain. If every shown row went, or the count fell, the views are reset instead.
        if (dropped > m_dropped && gone < static_cast<std::uint64_t>(m_rows)) {
            beginRemoveRows(QModelIndex(), 0, static_cast<int>(gone) - 1);
            m_rows -= static_cast<int>(gone);
            m_dropped = dropped;
            endRemoveRows();
        } else {
            beginResetModel();
            m_rows = ClampedRows(m_state.HexFrameList.size());
            m_dropped = dropped;
            endResetModel();
            return;
        }
    }
    // The size is compared after any drop, so only rows appended at the end are inserted: 47 shown
    // and a size of 52 insert rows 47 to 51.
    const int rows = ClampedRows(m_state.HexFrameList.size());
    if (rows == m_rows)
        return;
    // A shorter list with no drop counted cannot be told row by row, so the views start over.
    if (rows < m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

} // namespace orvex

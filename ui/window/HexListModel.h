// SPDX-License-Identifier: GPL-3.0-or-later
// List1 on the debug page: the HexFrameList as a model whose rows are
// rendered only when a view asks for them.
#pragma once

#include <QAbstractListModel>

#include <cstdint>

#include "DecoderState.h"

namespace orvex {

class HexListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HexListModel(const DecoderState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Tells the views about rows the decoder appended since the last call,
    // and about the oldest rows live reception let go (or resets them when
    // the list became shorter otherwise).
    void refresh();

private:
    const DecoderState& m_state;
    int m_rows = 0;
    std::uint64_t m_dropped = 0; // HexFrameList.droppedRows() when last told
};

} // namespace orvex

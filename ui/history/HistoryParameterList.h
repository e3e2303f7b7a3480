// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's choice of parameters: the catalogue as a tree (panel
// page, then group of three, then parameter) with a box to tick per
// parameter and per group, and a search box that hides what does not match.
#pragma once

#include <QWidget>

#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvex {

class HistoryParameterList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryParameterList(QWidget* parent = nullptr);

    // Ticks exactly these catalogue indices, without telling chosenChanged.
    void setChosen(const std::vector<int>& parameters);

signals:
    // The user ticked or cleared boxes: the indices ticked now, ascending.
    void chosenChanged(const std::vector<int>& parameters);

private:
    void fill();
    void filter(const QString& text);
    void itemChanged(QTreeWidgetItem* item);

    QLineEdit* m_search = nullptr;
    QTreeWidget* m_tree = nullptr;
    std::vector<int> m_chosen;
};

} // namespace orvex

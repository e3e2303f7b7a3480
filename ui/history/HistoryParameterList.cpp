// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryParameterList.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "Guarded.h"
#include "HistoryLook.h"
#include "ParameterCatalogue.h"

namespace orvex {

namespace {

// Shows the parameter catalogue as a checkable tree and reports which catalogue indices are
// ticked. fill builds the tree once, with one item per panel page. Under each page it adds an
// auto-tristate item per group, created when the group's first member is met, and one leaf per
// parameter. Only leaves carry a catalogue index in UserRole, and that is how every method tells
// them from pages and groups. The search box hides leaves whose caption lacks the text, along with
// any parent left with no shown child. itemChanged rescans all leaves and emits only when the
// sorted set differs from m_chosen. setChosen writes the boxes with signals blocked and stores the
// set for later comparisons.
QString PanelPageName(PanelPage page)
{
    switch (page) {
    case PanelPage::Eps: return QStringLiteral("EPS");
    case PanelPage::Adcs: return QStringLiteral("ADCS");
    case PanelPage::Hidden: break;
    }
    // Hidden, and any value the switch does not list, fall through to this name.
    return QStringLiteral("Not on the panel");
}

} // namespace

HistoryParameterList::HistoryParameterList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("HistorySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search parameters"));
    m_search->setAccessibleName(QStringLiteral("Search parameters"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("HistoryParameters"));
    m_tree->setAccessibleName(QStringLiteral("Parameters"));
    m_tree->setHeaderHidden(true);
    layout->addWidget(m_tree);
    fill();
    // Empty text matches every caption, so clearing the search shows every leaf again.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { filter(text); });
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { Guarded([&] { itemChanged(item); }); });
}

void HistoryParameterList::fill()
{
    // Blocks itemChanged while items are created and their check states set, so building emits no
    // chosenChanged.
    const QSignalBlocker block(m_tree);
    std::map<PanelPage, QTreeWidgetItem*> pages;
    std::map<ParameterGroup, QTreeWidgetItem*> groups;
    // All three page items are made even when a page has no parameters.
    for (const PanelPage page : {PanelPage::Eps, PanelPage::Adcs, PanelPage::Hidden}) {
        auto* item = new QTreeWidgetItem(m_tree, {PanelPageName(page)});
        item->setFlags(Qt::ItemIsEnabled);
        item->setExpanded(true);
        pages[page] = item;
    }
    for (const ParameterRow& param : ParameterCatalogue) {
        QTreeWidgetItem* parent = pages[param.page];
        if (param.group != ParameterGroup::None) {
            // A reference into the map, so the assignment below stores the new group for the
            // group's later members.
            QTreeWidgetItem*& group = groups[param.group];
            if (!group) {
                QStringList captions;
                // GroupOf must yield a value for any parameter whose group is not None. The
                // caption joins all three members' captions, whichever member is met first.
                const std::array<int, 3> members = *GroupOf(param.index);
                for (const int member : members)
                    captions << CaptionText(Parameter(member));
                group = new QTreeWidgetItem(parent, {captions.join(QStringLiteral(", "))});
                // With auto tristate, the group's box shows a partial tick when only some members
                // are ticked, and ticking it sets every member.
                group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                group->setCheckState(0, Qt::Unchecked);
                group->setToolTip(0, QStringLiteral("The group of three, added together"));
            }
            parent = group;
        }
        auto* item = new QTreeWidgetItem(parent, {CaptionText(param)});
        // The index in UserRole marks the item as a leaf and is read back by itemChanged,
        // setChosen and filter.
        item->setData(0, Qt::UserRole, param.index);
        item->setToolTip(0, UnitText(param));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void HistoryParameterList::filter(const QString& text)
{
    std::function<bool(QTreeWidgetItem*)> show = [&](QTreeWidgetItem* item) {
        bool any = false;
        for (int i = 0; i < item->childCount(); ++i)
            any = show(item->child(i)) || any;
        const bool leaf = item->data(0, Qt::UserRole).isValid();
        // A parent is shown only when a child is, so a page with no parameters stays hidden once
        // any filter has run.
        const bool shown = leaf ? item->text(0).contains(text, Qt::CaseInsensitive) : any;
        item->setHidden(!shown);
        return shown;
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        show(m_tree->topLevelItem(i));
}

void HistoryParameterList::itemChanged(QTreeWidgetItem* item)
{
    // Changes to pages and groups carry no index and are ignored; ticking a group reaches here as
    // its members' own changes.
    if (!item->data(0, Qt::UserRole).isValid())
        return;
    std::vector<int> chosen;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            chosen.push_back((*it)->data(0, Qt::UserRole).toInt());
    std::sort(chosen.begin(), chosen.end());
    // Repeated calls that leave the ticked set as it was emit nothing.
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    emit chosenChanged(m_chosen);
}

void HistoryParameterList::setChosen(const std::vector<int>& parameters)
{
    // The groups' boxes follow their members by themselves (auto tristate).
    const QSignalBlocker block(m_tree);
    // Walks every item, including those hidden by the search, so hidden parameters are ticked or
    // cleared too.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QVariant index = (*it)->data(0, Qt::UserRole);
        if (index.isValid())
            (*it)->setCheckState(0, std::find(parameters.begin(), parameters.end(), index.toInt()) !=
                                            parameters.end()
                                        ? Qt::Checked
                                        : Qt::Unchecked);
    }
    // Stored as given; itemChanged compares its own sorted list against this copy.
    m_chosen = parameters;
}

} // namespace orvex

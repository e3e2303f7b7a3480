// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryBars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

#include "HistoryLook.h"

namespace orvex {

using archive::HistoryPreset;
using archive::SeriesBy;

namespace {

// The menu's wording, in HistoryPreset's order.
const std::array<QString, 6> kPresetNames{QStringLiteral("Last pass"),   QStringLiteral("Last 24 hours"),
                                          QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"),
                                          QStringLiteral("Everything"),  QStringLiteral("Custom")};

} // namespace

// Builds the History window's two rows of controls. HistoryRangeBar turns a menu choice into
// presetChosen, except for the Custom entry; Custom, the Show button and Return in either field
// all emit customAsked with the From and To texts as typed. HistorySourceBar switches between
// satellite and transceiver series, and showSeries rebuilds one coloured check box per series,
// each of which emits visibleChosen with its own index. The show methods set widgets to match
// state held elsewhere, while the signals report only what the user did.
HistoryRangeBar::HistoryRangeBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_presets = new QComboBox(this);
    m_presets->setObjectName(QStringLiteral("HistoryPreset"));
    m_presets->setAccessibleName(QStringLiteral("Range"));
    // The item index is cast straight to HistoryPreset, here and in showPreset, so kPresetNames
    // must stay in the enum's order.
    for (const QString& name : kPresetNames)
        m_presets->addItem(name);
    m_from = new QLineEdit(this);
    m_from->setObjectName(QStringLiteral("HistoryFrom"));
    m_from->setAccessibleName(QStringLiteral("From (UTC)"));
    m_from->setPlaceholderText(QStringLiteral("2026-12-13T10:00:00Z"));
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("HistoryTo"));
    m_to->setAccessibleName(QStringLiteral("To (UTC)"));
    auto* apply = new QPushButton(QStringLiteral("Show"), this);
    apply->setObjectName(QStringLiteral("HistoryApplyRange"));
    row->addWidget(m_presets);
    row->addWidget(new QLabel(QStringLiteral("From"), this));
    row->addWidget(m_from, 1);
    row->addWidget(new QLabel(QStringLiteral("to"), this));
    row->addWidget(m_to, 1);
    row->addWidget(apply);
    // Reads both fields each time it runs, so every trigger sends the texts as they are at that
    // moment.
    const auto custom = [this] { emit customAsked(m_from->text(), m_to->text()); };
    // QComboBox emits activated only for a user's choice, so setCurrentIndex in showPreset does
    // not come back through here. Choosing Custom again sends the fields' current texts.
    connect(m_presets, &QComboBox::activated, this, [this, custom](int index) {
        if (index == static_cast<int>(HistoryPreset::Custom))
            custom();
        else
            emit presetChosen(static_cast<HistoryPreset>(index));
    });
    connect(apply, &QPushButton::clicked, this, custom);
    connect(m_from, &QLineEdit::returnPressed, this, custom);
    connect(m_to, &QLineEdit::returnPressed, this, custom);
}

void HistoryRangeBar::showPreset(HistoryPreset preset)
{
    m_presets->setCurrentIndex(static_cast<int>(preset));
}

void HistoryRangeBar::showRange(archive::TimeRange range)
{
    m_from->setText(IsoText(range.first));
    m_to->setText(IsoText(range.second));
}

HistorySourceBar::HistorySourceBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_by = new QComboBox(this);
    m_by->setObjectName(QStringLiteral("HistorySeriesBy"));
    m_by->setAccessibleName(QStringLiteral("One series per"));
    m_by->addItem(QStringLiteral("One series per satellite"));
    m_by->addItem(QStringLiteral("One series per transceiver"));
    row->addWidget(m_by);
    // A separate layout holds the check boxes, so showSeries can replace them while the menu stays
    // first and the stretch keeps them packed to the left.
    m_boxRow = new QHBoxLayout;
    row->addLayout(m_boxRow);
    row->addStretch(1);
    connect(m_by, &QComboBox::activated, this, [this](int index) {
        // Index 0 is satellites and any other index is transceivers, matching the order of the two
        // addItem calls above.
        emit seriesByChosen(index == 0 ? SeriesBy::Satellite : SeriesBy::Transceiver);
    });
}

void HistorySourceBar::showSeries(SeriesBy by, const std::vector<bool>& hidden)
{
    // Setting the index does not emit activated, so showing a choice never sends seriesByChosen.
    m_by->setCurrentIndex(by == SeriesBy::Satellite ? 0 : 1);
    // Deleting each box also takes it out of m_boxRow and drops its connection, so none of the old
    // boxes stays on screen or keeps signalling.
    for (QCheckBox* box : m_boxes)
        delete box;
    m_boxes.clear();
    // hidden is indexed without a check and must hold at least SeriesCount(by) entries.
    for (int s = 0; s < archive::SeriesCount(by); ++s) {
        auto* box = new QCheckBox(QString::fromStdString(archive::SeriesName(s, by)), this);
        box->setObjectName(QStringLiteral("HistorySource") + box->text());
        box->setAccessibleName(QStringLiteral("Show ") + box->text());
        // The box is ticked before toggled is connected below, so building the boxes emits no
        // visibleChosen.
        box->setChecked(!hidden[static_cast<std::size_t>(s)]);
        QPalette palette = box->palette();
        // The label text takes the same SeriesColour that HistoryPlot uses for the series' lines.
        palette.setColor(QPalette::WindowText, SeriesColour(s, by));
        box->setPalette(palette);
        m_boxRow->addWidget(box);
        m_boxes.push_back(box);
        // s is captured by value, so each box reports its own series index.
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) { emit visibleChosen(s, on); });
    }
}

void HistorySourceBar::showVisible(int series, bool visible)
{
    // Out-of-range indices are ignored; for example, series 5 with four boxes changes nothing.
    if (series >= 0 && series < static_cast<int>(m_boxes.size()))
        m_boxes[static_cast<std::size_t>(series)]->setChecked(visible);
}

} // namespace orvex

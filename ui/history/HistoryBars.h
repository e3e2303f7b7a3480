// SPDX-License-Identifier: GPL-3.0-or-later
// The History window's two rows of controls: the range (a preset, or a
// custom range typed as ISO 8601 UTC times) and the series (one per
// satellite or per transceiver, each switched on and off in its colour).
#pragma once

#include <QWidget>

#include <vector>

#include "HistoryQuery.h"
#include "HistoryRange.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;

namespace orvex {

class HistoryRangeBar : public QWidget {
    Q_OBJECT
public:
    explicit HistoryRangeBar(QWidget* parent = nullptr);
    // Shows, without telling anyone.
    void showPreset(archive::HistoryPreset preset);
    void showRange(archive::TimeRange range);

signals:
    // A preset other than Custom chosen from the menu.
    void presetChosen(archive::HistoryPreset preset);
    // Custom chosen, Show clicked or Return pressed: the texts typed.
    void customAsked(const QString& from, const QString& to);

private:
    QComboBox* m_presets = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
};

class HistorySourceBar : public QWidget {
    Q_OBJECT
public:
    explicit HistorySourceBar(QWidget* parent = nullptr);
    // A box per series of by, ticked unless hidden says otherwise.
    void showSeries(archive::SeriesBy by, const std::vector<bool>& hidden);
    void showVisible(int series, bool visible);

signals:
    void seriesByChosen(archive::SeriesBy by);
    void visibleChosen(int series, bool visible);

private:
    QComboBox* m_by = nullptr;
    QHBoxLayout* m_boxRow = nullptr;
    std::vector<QCheckBox*> m_boxes;
};

} // namespace orvex

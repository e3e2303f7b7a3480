// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm strip above the panel: one cell per satellite A to D that shows
// its level by mark, word and colour, the newest unacknowledged critical
// episode by name until it is acknowledged, and the order of the levels.
// A screen reader reads each cell's level and is told of a new critical
// episode.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "AlarmEpisodes.h"

class QLabel;
class QToolButton;

namespace orvex {

class AlarmStrip : public QWidget {
    Q_OBJECT
public:
    explicit AlarmStrip(QWidget* parent = nullptr);

    // The satellites' levels (A to D).
    void setLevels(const std::array<LimitLevel, kSatelliteCount>& levels);
    // The newest unacknowledged critical episode: shown in short ("Bat0
    // Temp, B COM0, 11:30:00"), cut to the room there is, and whole in
    // its tooltip and accessible name ("Bat0 Temp on ORVEX B COM0 (QX7RMB)
    // since 13.12.2026 11:30:00"); empty: none. announce: it is new, and a
    // screen reader is told.
    void setCritical(const QString& shortText, const QString& episode, bool announce);

    LimitLevel level(int satellite) const { return m_levels[static_cast<std::size_t>(satellite)]; }
    QToolButton* cell(int satellite) const { return m_cells[static_cast<std::size_t>(satellite)]; }
    QLabel* criticalLabel() const { return m_critical; }
    QLabel* legend() const { return m_legend; }
    // New critical episodes told to a screen reader (an alert on the label
    // that names them, whose description changes with them).
    int announcements() const { return m_announcements; }

signals:
    // A satellite's cell was clicked.
    void satelliteChosen(int satellite);
    // The named critical episode was clicked.
    void criticalChosen();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sizeCells();
    void showCritical(); // the short text, cut to the label's width

    std::array<QToolButton*, kSatelliteCount> m_cells{};
    std::array<LimitLevel, kSatelliteCount> m_levels{};
    QLabel* m_critical = nullptr;
    QLabel* m_legend = nullptr;
    int m_announcements = 0;
    QString m_criticalText; // shown in short, before it is cut
};

// "satellite B: critical".
QString SatelliteCellName(int satellite, LimitLevel level);

} // namespace orvex

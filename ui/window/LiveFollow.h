// SPDX-License-Identifier: GPL-3.0-or-later
// "Follow live data": the View menu's entry (on by default, remembered
// between runs), the pause that browsing sets during live reception and the
// "follow paused" button that ends it, and the followed chart's redraw, at
// most four times a second with the last one never dropped.
#pragma once

#include <QObject>

#include "PacedCall.h"

class QAction;
class QToolButton;

namespace orvex {

class LiveFollow : public QObject {
    Q_OBJECT
public:
    // entry: the checkable menu entry, set here from the user's settings;
    // pausedButton: shown while follow is paused, a click on it resumes.
    LiveFollow(QAction& entry, QToolButton& pausedButton, QObject* parent = nullptr);

    // The entry is on and browsing has not paused it.
    bool following() const;
    bool paused() const { return m_paused; }
    // Browsing: pauses follow while the entry is on and reception runs.
    void pause(bool receiving);
    // Ends a pause; resumed() follows when one ended with the entry on.
    void resume();
    // The followed chart wants drawing again: now, or once 250 ms have passed
    // since the last redraw.
    void chartChanged();
    // Redraws of the followed chart so far.
    int chartRedraws() const { return m_redraws; }

signals:
    // Follow runs again after a pause: show the newest record.
    void resumed();
    void redrawChart();

private:
    QAction& m_entry;
    QToolButton& m_pausedButton;
    bool m_paused = false;
    int m_redraws = 0;
    PacedCall m_redraw; // of the followed chart
};

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveFollow.h"

#include <QAction>
#include <QToolButton>

#include <utility>

#include "Guarded.h"
#include "UserSettings.h"

namespace orvex {

namespace {

constexpr const char* kFollowKey = "view/followLiveData";
// The shortest time between two redraws of the followed chart.
constexpr qint64 kRedrawIntervalMs = 250;

} // namespace

LiveFollow::LiveFollow(QAction& entry, QToolButton& pausedButton, QObject* parent)
    : QObject(parent), m_entry(entry), m_pausedButton(pausedButton)
{
    Guarded([&] { m_entry.setChecked(OpenUserSettings()->value(QLatin1String(kFollowKey), true).toBool()); });
    m_pending.setSingleShot(true);
    connect(&m_entry, &QAction::toggled, this, [this](bool on) {
        Guarded([&] { OpenUserSettings()->setValue(QLatin1String(kFollowKey), on); });
        if (on)
            resume();
        else
            m_pausedButton.hide();
    });
    connect(&m_pausedButton, &QToolButton::clicked, this, [this] { resume(); });
    connect(&m_pending, &QTimer::timeout, this, [this] { redraw(); });
}

bool LiveFollow::following() const
{
    return m_entry.isChecked() && !m_paused;
}

void LiveFollow::pause(bool receiving)
{
    if (!m_entry.isChecked() || !receiving || m_paused)
        return;
    m_paused = true;
    m_pausedButton.show();
}

void LiveFollow::resume()
{
    const bool was = std::exchange(m_paused, false);
    m_pausedButton.hide();
    if (was && m_entry.isChecked())
        emit resumed();
}

void LiveFollow::chartChanged()
{
    if (m_pending.isActive())
        return;
    const qint64 since = m_last.isValid() ? m_last.elapsed() : kRedrawIntervalMs;
    if (since >= kRedrawIntervalMs)
        redraw();
    else
        m_pending.start(static_cast<int>(kRedrawIntervalMs - since));
}

void LiveFollow::redraw()
{
    m_last.start();
    ++m_redraws;
    emit redrawChart();
}

} // namespace orvex

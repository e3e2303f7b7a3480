// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveFollow.h"

#include <QAction>
#include <QToolButton>

#include <utility>

#include "Guarded.h"
#include "UserSettings.h"

namespace orvex {

namespace {

// Under this key the entry's state is kept between runs; it reads as on when the key is absent.
constexpr const char* kFollowKey = "view/followLiveData";
// The shortest time between two redraws of the followed chart.
constexpr std::chrono::milliseconds kRedrawInterval{250};

} // namespace

// Each paced call counts one redraw before redrawChart is emitted, so chartRedraws() tracks
// emissions.
LiveFollow::LiveFollow(QAction& entry, QToolButton& pausedButton, QObject* parent)
    : QObject(parent), m_entry(entry), m_pausedButton(pausedButton), m_redraw(kRedrawInterval, [this] {
          ++m_redraws;
          emit redrawChart();
      })
{
    // The entry is set before toggled is connected, so loading the setting neither writes it back
    // nor resumes.
    Guarded([&] { m_entry.setChecked(OpenUserSettings()->value(QLatin1String(kFollowKey), true).toBool()); });
    connect(&m_entry, &QAction::toggled, this, [this](bool on) {
        Guarded([&] { OpenUserSettings()->setValue(QLatin1String(kFollowKey), on); });
        // Turning the entry off only hides the button and leaves m_paused as it is; turning it on
        // ends any pause.
        if (on)
            resume();
        else
            m_pausedButton.hide();
    });
    connect(&m_pausedButton, &QToolButton::clicked, this, [this] { resume(); });
}

bool LiveFollow::following() const
{
    return m_entry.isChecked() && !m_paused;
}

void LiveFollow::pause(bool receiving)
{
    // A pause is taken only while following is possible, and a second pause changes nothing.
    if (!m_entry.isChecked() || !receiving || m_paused)
        return;
    m_paused = true;
    m_pausedButton.show();
}

void LiveFollow::resume()
{
    // The button hides in every case, but resumed() is emitted only when a pause actually ended.
    const bool was = std::exchange(m_paused, false);
    m_pausedButton.hide();
    if (was && m_entry.isChecked())
        emit resumed();
}

void LiveFollow::chartChanged()
{
    m_redraw.request();
}

} // namespace orvex

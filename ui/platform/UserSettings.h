// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers between runs, in the user's settings file (not
// conf.ini, which the user writes): the one place that file is opened, and
// the settings that more than one room reads.
#pragma once

#include <QSettings>

#include <memory>

namespace orvex {

// The user's settings file, opened for reading and writing.
std::unique_ptr<QSettings> OpenUserSettings();

// View > Show Limits: whether charts (the main window's, the History
// window's) draw limit lines; on by default.
bool ShowLimitsSetting();
void SetShowLimitsSetting(bool on);

} // namespace orvex

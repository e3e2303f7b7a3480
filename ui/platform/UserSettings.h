// SPDX-License-Identifier: GPL-3.0-or-later
// The user's settings that more than one room reads, kept between runs in
// the user's settings file.
#pragma once

namespace orvex {

// View > Show Limits: whether charts (the main window's, the History
// window's) draw limit lines; on by default.
bool ShowLimitsSetting();
void SetShowLimitsSetting(bool on);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Display.h"

#include <QtGlobal>

namespace orvex {

// Only Unix systems other than macOS are checked; everywhere else the result is empty.
std::string NoDisplayReason(const std::string& tool)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Any one of the three being non-empty is enough; a variable that is set but empty counts as
    // unset.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); try: xvfb-run "
               "-a " +
               tool;
#endif
    (void)tool;
    return {};
}

} // namespace orvex

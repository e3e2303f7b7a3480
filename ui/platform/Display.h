// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a window system can be reached before any window is built: without
// one, Qt ends the program with a hint about reinstalling it, where a plain
// sentence serves better.
#pragma once

#include <string>

namespace orvex {

// Why no window can be opened, as a sentence for "TOOL: ..."; empty when a
// display is there (or a Qt platform is chosen with QT_QPA_PLATFORM).
std::string NoDisplayReason(const std::string& tool);

} // namespace orvex

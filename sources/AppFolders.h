// SPDX-License-Identifier: GPL-3.0-or-later
// The program's folders: the user's configuration and data folders, both
// named after the application, and the folder the running program lives in.
// On Linux they are the folders Qt's QStandardPaths gives the window
// (GenericConfigLocation and AppLocalDataLocation with the application's
// name), so the tools and the window find the same files.
#pragma once

#include <string>

namespace orvex {

// The folder name under the user's configuration and data folders.
inline constexpr const char* kApplicationFolderName = "ORVEX Telemetry Decoder";

// $XDG_CONFIG_HOME (when absolute) or ~/.config, followed by the folder
// name; %APPDATA% on Windows. Empty when neither is known.
std::string UserConfigurationDirectory();

// $XDG_DATA_HOME (when absolute) or ~/.local/share, followed by the folder
// name; %APPDATA% on Windows. Empty when neither is known.
std::string UserDataDirectory();

// The folder of the running program; empty when it cannot be told.
std::string RunningProgramDirectory();

// The folder part of a path: everything before its last separator (trailing
// separators dropped first); "." for a bare name, the separator for a path
// right under the root.
std::string ParentDirectory(const std::string& path);

} // namespace orvex

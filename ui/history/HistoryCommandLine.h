// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of orvex-telemetry:
//   orvex-telemetry [--config CONF] [FILE]...
//   orvex-telemetry [--config CONF] --history [PARAMETER] [--archive LOCATION]
// the options in any order. --history opens the History window on its own,
// over the archive the main window's View > History… reads.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "HistoryWindow.h"

namespace orvex {

struct TelemetryArguments {
    // --config: read before the user's and the program's conf.ini.
    std::string configFile;
    // --history: the History window instead of the main window.
    bool history = false;
    // The caption after --history, as a parameter index.
    std::optional<int> parameter;
    // --archive: the History window's archive as given.
    std::string archive;
    // The files the main window opens, in order.
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
};

// The arguments after the program's name, each kept byte for byte. Throws
// ArgumentError for a command line that cannot be understood. With --help or
// --version the rest is not checked.
TelemetryArguments ParseTelemetryArguments(const std::vector<std::string>& arguments);

// The History window's options: the archive chosen by ChosenArchiveLocation
// (--archive, else ARCHIVE of the configuration files, else ORVEX_ARCHIVE,
// else the default file); the limits looked up as the main window looks
// them up.
HistoryWindowOptions HistoryOptionsFromArguments(const TelemetryArguments& arguments,
                                                 const QString& programDirectory);

} // namespace orvex

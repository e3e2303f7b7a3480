// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-telemetry [--config CONF] --history [PARAMETER] [--archive LOCATION]:
// the History window on its own, over the archive the main window's
// View > History… reads.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "HistoryWindow.h"

namespace orvex {

struct HistoryArguments {
    // Whether the arguments ask for the History window at all.
    bool history = false;
    std::optional<int> parameter;
    QString configFile;  // --config: read before the user's and the program's conf.ini
    std::string archive; // --archive: the location itself
    QString error;       // why the arguments cannot be used; empty when they can
};

// The arguments after the program's name.
HistoryArguments ParseHistoryArguments(const QStringList& arguments);

// The window's options: the archive given with --archive, else the one the
// configuration files name (ARCHIVE), else ORVEX_ARCHIVE, else the default
// file; the limits looked up as the main window looks them up.
HistoryWindowOptions HistoryOptionsFromArguments(const HistoryArguments& arguments,
                                                 const QString& programDirectory);

} // namespace orvex

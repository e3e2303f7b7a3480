// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of conf.ini: what needs Qt. The files and their rules are
// in sources/Configuration.h, read the same way by every program.
#pragma once

#include <QString>

#include "Configuration.h"

namespace orvex {

// Whether a file can be made in directory now: tried, not judged from the
// permission bits, so a read-only mount or a missing folder count as unwritable.
bool DirectoryWritable(const QString& directory);

// The window's configuration: ReadConfigurationFiles over ConfigurationFiles
// (explicitFile first, when given). Without IMAGE_PATH, a program directory
// that cannot be written sends screenshots to the user's pictures folder
// (QStandardPaths), made if missing.
Configuration ReadWindowConfiguration(const QString& programDirectory,
                                      const QString& explicitFile = QString());

} // namespace orvex

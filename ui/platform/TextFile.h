// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole text file at once, replacing the file only when every byte
// was written.
#pragma once

#include <QString>

namespace orvex {

// Writes text to path (UTF-8). False, with the reason, when it cannot be written.
bool WriteTextFile(const QString& path, const QString& text, QString* error);

// A file name for a message of the window, by the rule of every message that
// names a file (PrintableName): control bytes escaped, on one line.
QString PrintableName(const QString& name);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// A file that could not be read, as the readers report it.
#pragma once

#include <string>

#include "SafeFiles.h"

namespace orvex {

// The file, and why it could not be read whole: in the system's words ("No
// such file or directory", "Is a directory"), "not a regular file (a FIFO)"
// and the like, or "changed while it was read".
struct ReadError {
    std::string file;
    std::string reason;

    // The line that names it: "<file>: <reason>", with the name's control
    // bytes escaped (PrintableName) so that it stays one line.
    std::string text() const { return PrintableName(file) + ": " + reason; }
    bool operator==(const ReadError&) const = default;
};

} // namespace orvex

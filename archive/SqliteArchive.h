// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite back end: one file in WAL mode, so that readers (the window, an
// export) go on while an import or a live reception writes.
#pragma once

#include <memory>
#include <string>

#include "Archive.h"

namespace orvex::archive {

// Opens the archive file at path, creating it (and its folder) when there is
// no file there. Throws ArchiveError, leaving a file that is not an archive
// of a known version as it is.
std::unique_ptr<Archive> OpenSqliteArchive(const std::string& path);

} // namespace orvex::archive

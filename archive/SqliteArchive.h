// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite back end: one file in WAL mode, so that readers (the window, an
// export) go on while an import or a live reception writes.
#pragma once

#include <memory>
#include <string>

#include "Archive.h"

namespace orvex::archive {

// Opens the archive file at path. For writing, a missing file is made (and
// its folder): under a temporary name beside it, linked to the name once
// whole. For reading, a missing file is an error, and nothing is written:
// a WAL archive in a folder that may not be written is read as it stands.
// Throws ArchiveError, leaving a file that is not an archive of a known
// version as it is.
std::unique_ptr<Archive> OpenSqliteArchive(const std::string& path, const OpenOptions& options);

} // namespace orvex::archive

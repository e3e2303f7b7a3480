// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL back end: one server that the stations of a network write to
// at the same time.
#pragma once

#include <memory>
#include <string>

#include "Archive.h"

namespace orvex::archive {

// Connects to the server of a postgresql:// URI (within the connect time-out,
// with keep-alives on the connection, unless the URI sets its own). For
// writing, makes the archive's tables when the database has none; for
// reading, the tables must be there. Throws ArchiveError.
std::unique_ptr<Archive> OpenPostgresArchive(const std::string& uri, const OpenOptions& options);

} // namespace orvex::archive

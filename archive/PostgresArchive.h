// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL back end: one server that the stations of a network write to
// at the same time.
#pragma once

#include <memory>
#include <string>

#include "Archive.h"

namespace orvex::archive {

// Connects to the server of a postgresql:// URI and makes the archive's
// tables when the database has none. Throws ArchiveError.
std::unique_ptr<Archive> OpenPostgresArchive(const std::string& uri);

// The URI without its password, for messages.
std::string LocationWithoutPassword(const std::string& uri);

} // namespace orvex::archive

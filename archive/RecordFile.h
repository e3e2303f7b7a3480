// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting records of the archive to a file: written to a temporary file
// beside the name and renamed over it once complete, never over the archive.
#pragma once

#include <string>

#include "ArchiveRecords.h"

namespace orvex::archive {

// Why nothing may be written to path beside the archive at location: empty,
// or "<path>: the archive itself".
std::string ArchiveAsOutput(const std::string& location, const std::string& path);

// Returns an empty text, or why nothing was written ("<path>: <reason>").
// location is the archive's, so that the archive itself is never the output.
std::string ExportRecordsToFile(Archive& archive, const std::string& location, const ExportOptions& options,
                                const std::string& path);

} // namespace orvex::archive

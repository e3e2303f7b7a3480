// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-archive import: the files named, each read and added to the archive.
#pragma once

#include "Archive.h"
#include "Arguments.h"

namespace orvex::archivetool {

// Imports each file in turn, saying for each the frames read and the frames
// that were new; a file that could not be read is named on standard error
// and gives 1, the others still go in. An archive that fails throws.
int Import(archive::Archive& archive, const Options& options);

} // namespace orvex::archivetool

// The steps the KISS and the text dump reader share: taking the file dialog's
// answer, and reading one file and handing the result to the window.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "DecoderState.h"
#include "FileSelection.h"
#include "ReaderHost.h"

namespace orvex {

// Reads one file (in blocks) and decodes it into the state; false when the
// file cannot be read.
using FileDecoder = bool (*)(DecoderState& state, const std::string& path);

// The statistics lists a reader rebuilds after each file.
enum class StatsLists { Types, TypesAndSources };

// Whether a menu action goes on with the dialog's answer. A cancel changes
// nothing; a selection too long is reported through showMessage and reads
// nothing.
bool AcceptSelection(ReaderHost& host, DialogOutcome outcome, const std::string& selection);

// Shows the wait window, reads the file and decodes it (the frame counter
// hears only the last count, once), rebuilds the type statistics and, when
// asked, the source statistics, closes the wait window, then selects and charts
// parameter 17. Returns false when the file could not be read; the hand-over
// to the host happens all the same.
bool ReadAndHandOver(DecoderState& state, ReaderHost& host, const std::string& path, FileDecoder decode,
                     StatsLists lists);

} // namespace orvex

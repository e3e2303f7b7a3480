// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the KISS and the text dump reader share: taking the file dialog's
// answer, and reading one file and handing the result to the window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "FileSelection.h"
#include "ReadError.h"
#include "ReaderHost.h"

namespace orvex {

// Reads one file (in blocks) and decodes it into the state, calling
// afterBlock after each block; false when the file cannot be read. reason:
// why it could not be read, or that it changed while it was read.
using FileDecoder = bool (*)(DecoderState& state, const std::string& path,
                             const std::function<void()>& afterBlock, std::string* reason);

// The statistics lists a reader rebuilds after each file.
enum class StatsLists { Types, TypesAndSources };

// Whether a menu action goes on with the dialog's answer. A cancel changes
// nothing; a selection too long is reported through showMessage and reads
// nothing.
bool AcceptSelection(ReaderHost& host, DialogOutcome outcome, const std::string& selection);

// Shows the wait window, reads the file and decodes it (the frame counter
// hears only the last count, once; the host keeps responding between
// blocks), rebuilds the type statistics and, when asked, the source
// statistics, closes the wait window, then selects and charts parameter 17.
// Returns false when the file could not be read; the hand-over to the host
// happens all the same. A file that could not be read, or that changed while
// it was read, is named with the reason in the status line and in *problem
// ("<path>: <reason>"; empty when all went well).
bool ReadAndHandOver(DecoderState& state, ReaderHost& host, const std::string& path, FileDecoder decode,
                     StatsLists lists, std::optional<ReadError>* problem = nullptr);

// After a menu action read its files (one entry per file, empty when it was
// read well): the status line names every file that could not be read or
// changed while it was read, so that the last file's name does not hide them.
void ReportInputProblems(ReaderHost& host, const std::vector<std::optional<ReadError>>& problems);

} // namespace orvex

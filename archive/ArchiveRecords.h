// SPDX-License-Identifier: GPL-3.0-or-later
// Records from the archive: each kept frame decoded on its own through the
// same DecodeFrame and catalogue as a file, and written through the output
// table (eps, adcs, log, hex, stats, tlm).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "Archive.h"
#include "DecoderState.h"
#include "Limits.h"
#include "OutputWriters.h"

namespace orvex::archive {

// Decodes one kept frame (command byte first) on its own: the frame buffer is
// cleared, so bytes past the frame's end read as 0 and nothing is left over
// from an earlier frame; then the frame is placed from index 1 as a KISS
// frame is, and DecodeFrame runs. Returns the frame's id in state.frames.
FrameId DecodeStoredFrame(DecoderState& state, std::span<const std::uint8_t> kissFrame);

struct ExportOptions {
    FrameQuery query;
    const OutputWriter* output = nullptr; // eps by default
    CsvOptions csv;
    // alarms: the limits every record is judged by; none gives no episodes.
    const LimitsTable* limits = nullptr;
};

// Every matching frame, decoded on its own in archive order, written through
// the output: no cap on the number of records. Returns the worst level of the
// alarm episodes written (alarms output). Throws ArchiveError.
std::optional<LimitLevel> ExportRecords(Archive& archive, const ExportOptions& options, OutputSink& out);

} // namespace orvex::archive

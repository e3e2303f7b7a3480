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

// Decodes kept frames (command byte first) one after another, each on its
// own: placed in the state's frame buffer as PlaceKeptFrame places it (bytes
// past the frame's end read as 0, nothing left over from the frame before),
// then DecodeFrame runs.
class StoredFrameDecoder {
public:
    explicit StoredFrameDecoder(DecoderState& state);
    // Returns the frame's id in state.frames.
    FrameId decode(std::span<const std::uint8_t> kissFrame);

private:
    DecoderState& m_state;
    std::size_t m_placed = 0;
};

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

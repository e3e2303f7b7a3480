// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveRecords.h"

#include <memory>

#include "FrameDecoder.h"
#include "KissReader.h"
#include "StreamingListing.h"

namespace orvex::archive {

FrameId DecodeStoredFrame(DecoderState& state, std::span<const std::uint8_t> kissFrame)
{
    state.FrameBuffer.fill(0);
    PlaceKissFrame(state, kissFrame);
    return DecodeFrame(state);
}

std::optional<LimitLevel> ExportRecords(Archive& archive, const ExportOptions& options, OutputSink& out)
{
    const OutputWriter* output = options.output ? options.output : FindOutputWriter("eps");
    // Two stores of 1000 records: too big for the stack.
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    state->SourceFilter = kFilterAllSats;
    StreamingListing listing(*output, options.csv, true, *state, out, options.limits);
    FrameQuery query = options.query;
    query.withBytes = true;
    query.withReceived = options.csv.received;
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        const FrameId id = DecodeStoredFrame(*state, frame.bytes);
        listing.frameDecoded(id, frame.received);
    });
    listing.finish();
    return listing.worstAlarm();
}

} // namespace orvex::archive

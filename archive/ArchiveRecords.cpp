// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveRecords.h"

#include <memory>

#include "FrameDecoder.h"
#include "KeptFrame.h"
#include "StreamingListing.h"

namespace orvex::archive {

StoredFrameDecoder::StoredFrameDecoder(DecoderState& state) : m_state(state)
{
    // The buffer is zeroed once here, before the first frame. Later frames are only ever placed
    // through PlaceKeptFrame, which is passed m_placed, a count that carries over from one decode
    // call to the next.
    m_state.FrameBuffer.fill(0);
}

FrameId StoredFrameDecoder::decode(std::span<const std::uint8_t> kissFrame)
{
    PlaceKeptFrame(m_state.FrameBuffer, m_placed, kissFrame);
    m_state.frameLength = FrameLengthOf(kissFrame.size());
    return DecodeFrame(m_state);
}

std::optional<LimitLevel> ExportRecords(Archive& archive, const ExportOptions& options, OutputSink& out)
{
    // When the options name no writer, the eps writer is used.
    const OutputWriter* output = options.output ? options.output : FindOutputWriter("eps");
    // Two stores of 1000 records: too big for the stack.
    auto state = std::make_unique<DecoderState>();
    InitialiseDecoder(*state);
    state->SourceFilter = kFilterAllSats;
    StreamingListing listing(*output, options.csv, true, *state, out, options.limits);
    FrameQuery query = options.query;
    // The bytes are always fetched because every frame is decoded. Reception times are fetched
    // only when the CSV asks for a received column.
    query.withBytes = true;
    query.withReceived = options.csv.received;
    StoredFrameDecoder decoder(*state);
    // Frames arrive in archive order, and each is decoded before the next is fetched. The listing
    // sees one decoded id per frame, together with its reception time.
    archive.forEachFrame(query, [&](const StoredFrame& frame) {
        const FrameId id = decoder.decode(frame.bytes);
        listing.frameDecoded(id, frame.received);
    });
    // The listing is finished after the last frame, and only then is its worst alarm level read.
    listing.finish();
    return listing.worstAlarm();
}

} // namespace orvex::archive

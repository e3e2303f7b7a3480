// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameDecoder.h"

#include <algorithm>

namespace orvex {

FrameId DecodeFrame(DecoderState& state, HexListing hexListing)
{
    ++state.revision;

    // Count the frame and show the count.
    ++state.frameCount;
    if (state.observer)
        state.observer->frameCountChanged(state.frameCount);

    // The header is read before the bytes are kept: the archive keeps it with them.
    const FrameHeader header = *ReadFrameHeader(state.FrameBuffer);

    // Keep the bytes: indices 0 to frameLength - 1 that exist.
    const auto dumped = static_cast<std::size_t>(std::clamp(state.frameLength, 0, kFrameBufferSize));
    const FrameId id = state.frames.add(std::span(state.FrameBuffer.data(), dumped), header);
    if (hexListing == HexListing::Add)
        state.HexFrameList.push_back(id);

    // Count the source; only 0 to 7 are counted.
    state.frameSource = static_cast<std::int16_t>(state.FrameBuffer[kSourceIndex]);
    if (state.frameSource >= 0 && state.frameSource < kSourceCount)
        ++state.SourceCounts[static_cast<std::size_t>(state.frameSource)];
    state.frameTime = header.time;

    // Count the type and log the frame.
    ++state.TypeHistogram[static_cast<std::size_t>(header.pduType)];
    state.FrameLog.push_back(id);

    // Decode telemetry; the filter only decides which frames become records.
    if (PassesSourceFilter(state, state.frameSource)) {
        if (header.pduType == kAdcsPduType)
            DecodeAdcs(state);
        else if (header.pduType == kEpsPduType)
            DecodeEps(state);
    }
    return id;
}

namespace {

// Appends one record of kind from the FrameBuffer: the frame's source and
// time, and the value of every parameter of that kind at its index. A full
// store that rolls lets its oldest record go: the new one takes the slot
// before record 1 (RecordAt), which the ring always keeps free; one that does
// not roll takes no record and says so once.
void StoreRecord(DecoderState& state, TelemetryKind kind, std::int16_t& count, std::uint64_t& left,
                 bool& fullReported)
{
    if (count < kStoreCapacity) {
        ++count;
    } else if (state.storesRoll) {
        ++left;
    } else {
        if (!fullReported) {
            fullReported = true;
            if (state.observer)
                state.observer->storeFull(kind);
        }
        return;
    }
    ++state.recordsStored;
    DecodeRecord(state, kind, RecordAt(state, kind, count));
}

} // namespace

std::optional<TelemetryKind> TelemetryKindOf(int pduType)
{
    if (pduType == kEpsPduType)
        return TelemetryKind::Eps;
    if (pduType == kAdcsPduType)
        return TelemetryKind::Adcs;
    return std::nullopt;
}

void DecodeRecord(const DecoderState& state, TelemetryKind kind, TelemetryRecord& record)
{
    record.time = state.frameTime;
    record.source = state.frameSource;
    for (const ParameterRow& param : ParameterCatalogue)
        if (param.kind == kind)
            record.values[static_cast<std::size_t>(param.index)] = DecodeValue(param, state.FrameBuffer);
}

void DecodeEps(DecoderState& state)
{
    StoreRecord(state, TelemetryKind::Eps, state.epsCount, state.epsLeft, state.epsFullReported);
}

void DecodeAdcs(DecoderState& state)
{
    StoreRecord(state, TelemetryKind::Adcs, state.adcsCount, state.adcsLeft, state.adcsFullReported);
}

} // namespace orvex

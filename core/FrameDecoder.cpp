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

bool StoreHasRoom(DecoderState& state, std::int16_t count, bool& reported, TelemetryKind kind)
{
    if (count < kStoreCapacity)
        return true;
    if (!reported) {
        reported = true;
        if (state.observer)
            state.observer->storeFull(kind);
    }
    return false;
}

// Appends one record of kind from the FrameBuffer: the frame's source and
// time, and the value of every parameter of that kind at its index.
void StoreRecord(DecoderState& state, TelemetryKind kind, std::int16_t& count, bool& fullReported)
{
    if (!StoreHasRoom(state, count, fullReported, kind))
        return;
    ++count;
    TelemetryRecord& slot = StoreOf(state, kind)[static_cast<std::size_t>(count)];
    slot.time = state.frameTime;
    slot.source = state.frameSource;
    for (const ParameterRow& param : ParameterCatalogue)
        if (param.kind == kind)
            slot.values[static_cast<std::size_t>(param.index)] = DecodeValue(param, state.FrameBuffer);
}

} // namespace

void DecodeEps(DecoderState& state)
{
    StoreRecord(state, TelemetryKind::Eps, state.epsCount, state.epsFullReported);
}

void DecodeAdcs(DecoderState& state)
{
    StoreRecord(state, TelemetryKind::Adcs, state.adcsCount, state.adcsFullReported);
}

} // namespace orvex

#include "FrameDecoder.h"

#include <algorithm>

namespace orvex {

int PduTypeOf(const FrameBuffer& buffer)
{
    return (buffer[20] & 0xFC) / 4;
}

int HeaderWordAOf(const FrameBuffer& buffer)
{
    return ((buffer[20] * 256) + buffer[21]) & 0x3FF;
}

int HeaderWordBOf(const FrameBuffer& buffer)
{
    return ((buffer[22] * 256) + buffer[23]) & 0x3FF;
}

MissionTime FrameTimeOf(const FrameBuffer& buffer)
{
    // ReadU32(buffer, 24), written out: this runs for every frame.
    const std::uint32_t raw =
        static_cast<std::uint32_t>(buffer[24]) | static_cast<std::uint32_t>(buffer[25]) << 8 |
        static_cast<std::uint32_t>(buffer[26]) << 16 | static_cast<std::uint32_t>(buffer[27]) << 24;
    return MissionTimeFromRaw(raw);
}

FrameId DecodeFrame(DecoderState& state, HexListing hexListing)
{
    ++state.revision;

    // 1. Count and show the count.
    ++state.frameCount;
    if (state.observer)
        state.observer->frameCountChanged(state.frameCount);

    // 4. The header fields (read first: the archive keeps them with the bytes).
    const FrameHeader header{FrameTimeOf(state.FrameBuffer), PduTypeOf(state.FrameBuffer),
                             HeaderWordAOf(state.FrameBuffer), HeaderWordBOf(state.FrameBuffer)};

    // 2. The hex dump covers indices 0 to frameLength - 1 that exist.
    const auto dumped = static_cast<std::size_t>(std::clamp(state.frameLength, 0, kFrameBufferSize));
    const FrameId id = state.frames.add(std::span(state.FrameBuffer.data(), dumped), header);
    if (hexListing == HexListing::Add)
        state.HexFrameList.push_back(id);

    // 3. Source; only 0 to 7 are counted.
    state.frameSource = static_cast<std::int16_t>(state.FrameBuffer[2]);
    if (state.frameSource >= 0 && state.frameSource < kSourceCount)
        ++state.SourceCounts[static_cast<std::size_t>(state.frameSource)];
    state.frameTime = header.time;

    // 5. Type histogram, 6. log line.
    ++state.TypeHistogram[static_cast<std::size_t>(header.pduType)];
    state.FrameLog.push_back(id);

    // 7. Dispatch; the filter only decides which frames become records.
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
    for (const ParameterSpec& param : ParameterCatalogue)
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

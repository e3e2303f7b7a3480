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
    return MissionTimeFromRaw(ReadU32(buffer, 24));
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

// The values of every parameter of kind, each at its parameter index.
template <std::size_t N>
void DecodeValues(const DecoderState& state, TelemetryKind kind, std::array<double, N>& values)
{
    for (const ParameterSpec& param : ParameterCatalogue)
        if (param.kind == kind)
            values.at(static_cast<std::size_t>(param.index)) = DecodeValue(param, state.FrameBuffer);
}

} // namespace

void DecodeEps(DecoderState& state)
{
    if (!StoreHasRoom(state, state.epsCount, state.epsFullReported, TelemetryKind::Eps))
        return;
    ++state.epsCount;
    EpsRecord& slot = state.EpsStore[static_cast<std::size_t>(state.epsCount)];
    slot.time = state.frameTime;
    slot.source = std::to_string(state.frameSource);
    DecodeValues(state, TelemetryKind::Eps, slot.values);
}

void DecodeAdcs(DecoderState& state)
{
    if (!StoreHasRoom(state, state.adcsCount, state.adcsFullReported, TelemetryKind::Adcs))
        return;
    ++state.adcsCount;
    AdcsRecord& slot = state.AdcsStore[static_cast<std::size_t>(state.adcsCount)];
    slot.time = state.frameTime;
    slot.source = state.frameSource;
    DecodeValues(state, TelemetryKind::Adcs, slot.values);
}

} // namespace orvex

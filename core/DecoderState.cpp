// SPDX-License-Identifier: GPL-3.0-or-later
#include "DecoderState.h"

namespace orvex {

void ResetDecoder(DecoderState& state)
{
    state.frameCount = 0;
    state.adcsCount = 0;
    state.epsCount = 0;
    state.SourceCounts.fill(0);
    state.TypeHistogram.fill(0);
    state.epsFullReported = false;
    state.adcsFullReported = false;
    ++state.revision;
}

void DecoderState::clear()
{
    ReceiveBuffer.clear();
    FrameLog.clear();
    HexFrameList.clear();
    frames.clear();
    EpsStore = {};
    AdcsStore = {};
    SourceFilter = kFilterNone;
    currentParameter = 0;
    currentInputPath.clear();
    currentInputIsTextDump = false;
    InitialiseDecoder(*this);
}

void InitialiseDecoder(DecoderState& state)
{
    for (int i = 0; i < kSourceCount; ++i)
        state.SourceNameTable[static_cast<std::size_t>(i)] =
            std::string(kSourceNames[static_cast<std::size_t>(i)]);
    ResetDecoder(state);
}

std::vector<std::string> TypeStatsList(const DecoderState& state)
{
    std::vector<std::string> rows;
    for (int t = 0; t < kPduTypeCount; ++t) {
        const auto count = state.TypeHistogram[static_cast<std::size_t>(t)];
        if (count >= 1)
            rows.push_back(std::to_string(t) + ": " + std::to_string(count));
    }
    return rows;
}

std::vector<std::string> SourceStatsList(const DecoderState& state)
{
    std::vector<std::string> rows;
    for (int s = 0; s < kSourceCount; ++s)
        rows.push_back(std::to_string(s) + ": " +
                       std::to_string(state.SourceCounts[static_cast<std::size_t>(s)]));
    return rows;
}

std::string FrameLogLine(const DecoderState& state, std::size_t row)
{
    return state.frames.logLine(state.FrameLog.at(row));
}

std::string HexFrameListRow(const DecoderState& state, std::size_t row)
{
    return state.frames.hexDump(state.HexFrameList.at(row));
}

std::string FrameLogText(const DecoderState& state)
{
    std::string text;
    for (const FrameId id : state.FrameLog) {
        text += state.frames.logLine(id);
        text += "\r\n";
    }
    return text;
}

bool PassesSourceFilter(const DecoderState& state, int source)
{
    if (state.SourceFilter >= 0 && state.SourceFilter <= 7)
        return source == state.SourceFilter;
    return true;
}

int RecordCount(const DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.epsCount : state.adcsCount;
}

const RecordStore& StoreOf(const DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.EpsStore : state.AdcsStore;
}

RecordStore& StoreOf(DecoderState& state, TelemetryKind kind)
{
    return kind == TelemetryKind::Eps ? state.EpsStore : state.AdcsStore;
}

} // namespace orvex

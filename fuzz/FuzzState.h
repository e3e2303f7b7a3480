// SPDX-License-Identifier: GPL-3.0-or-later
// One decoder state per fuzz process, put back to its start-up contents
// before each input at little cost: the counters, the frame buffer and the
// frame lists are reset; the record stores keep old slots, which no input
// reads beyond the counts it sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DecoderState.h"

namespace orvex::fuzz {

inline void ResetForInput(DecoderState& state)
{
    InitialiseDecoder(state);
    state.FrameBuffer.fill(0);
    state.frameLength = 0;
    state.frameSource = 0;
    state.frameTime = 0;
    state.frames.clear();
    state.FrameLog.clear();
    state.HexFrameList.clear();
    state.SourceFilter = kFilterNone;
    state.ReceiveBuffer.clear();
    state.receivedTotal = 0;
}

inline DecoderState& SharedState()
{
    // Two stores of 1000 records: too big for the stack, made once.
    static DecoderState* state = new DecoderState();
    ResetForInput(*state);
    return *state;
}

// A fuzz input read as a byte stream cut into receive events: its first byte
// says how many of the next bytes (0 to 15) are event sizes; the rest is the
// stream. At most kMaxEvents events: the last one takes the rest, so that an
// input costs little however it is cut. False for an input too short to hold
// its sizes; otherwise onEvent gets each event's bytes in order.
inline constexpr std::size_t kMaxEvents = 64;

template <typename OnEvent>
bool ForEachReceiveEvent(const std::uint8_t* data, std::size_t size, std::span<const std::uint8_t>& stream,
                         OnEvent onEvent)
{
    if (size == 0)
        return false;
    const std::size_t cuts = data[0] % 16;
    if (size < 1 + cuts)
        return false;
    const std::span<const std::uint8_t> sizes(data + 1, cuts);
    stream = std::span<const std::uint8_t>(data + 1 + cuts, size - 1 - cuts);
    std::size_t at = 0;
    for (std::size_t event = 0; at < stream.size(); ++event) {
        const std::size_t want =
            cuts == 0 || event + 1 == kMaxEvents ? stream.size() : 1 + sizes[event % cuts];
        const std::size_t n = std::min(want, stream.size() - at);
        onEvent(stream.subspan(at, n));
        at += n;
    }
    return true;
}

} // namespace orvex::fuzz

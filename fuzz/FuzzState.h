// One decoder state per fuzz process, put back to its start-up contents
// before each input at little cost: the counters, the frame buffer and the
// frame lists are reset; the record stores keep old slots, which no input
// reads beyond the counts it sets.
#pragma once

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

} // namespace orvex::fuzz

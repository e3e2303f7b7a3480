// Frames as the network sends them, for the benchmarks' inputs.
#pragma once

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "ParameterCatalogue.h"
#include "Sequence.h"

namespace orvex::bench {

// Frame i of a pass: the eight transceivers in turn, EPS and ADCS frames
// alternating every eight frames, each parameter of the frame's kind set to a
// raw value from sequence, on-board time t.
inline FrameSpec NetworkFrame(int i, Sequence& sequence, MissionTime t)
{
    FrameSpec desc;
    desc.source = i % kSourceCount;
    const bool eps = (i / kSourceCount) % 2 == 0;
    desc.pduType = eps ? kEpsPduType : kAdcsPduType;
    desc.rawTime = RawTimeOf(t);
    for (const ParameterSpec& p : ParameterCatalogue)
        if ((p.kind == TelemetryKind::Eps) == eps)
            desc.values[p.index] = ValueOfRaw(p, sequence.between(RawMinimum(p), RawMaximum(p)));
    return desc;
}

} // namespace orvex::bench

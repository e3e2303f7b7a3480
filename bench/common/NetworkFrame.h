// SPDX-License-Identifier: GPL-3.0-or-later
// Frames as the network sends them, for the benchmarks' inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "DecoderState.h"
#include "FrameBuilder.h"
#include "ParameterCatalogue.h"
#include "Sequence.h"

namespace orvex::bench {

// Where every benchmark pass starts: 13.12.2026 10:00:00.
inline constexpr MissionTime kPassStart = 850471200;

// Frame i of a pass: the eight transceivers in turn, EPS and ADCS frames
// alternating every eight frames, each parameter of the frame's kind set to a
// raw value from sequence, on-board time t.
inline FrameContents NetworkFrame(int i, Sequence& sequence, MissionTime t)
{
    FrameContents desc;
    desc.source = i % kSourceCount;
    const bool eps = (i / kSourceCount) % 2 == 0;
    desc.pduType = eps ? kEpsPduType : kAdcsPduType;
    desc.rawTime = RawTimeOf(t);
    for (const ParameterRow& p : ParameterCatalogue)
        if ((p.kind == TelemetryKind::Eps) == eps)
            desc.values[p.index] = ValueOfRaw(p, sequence.between(RawMinimum(p), RawMaximum(p)));
    return desc;
}

// The image of frame i of a pass at four frames a second from kPassStart.
inline std::vector<std::uint8_t> NetworkImage(int i, Sequence& sequence)
{
    return BuildFrameImage(NetworkFrame(i, sequence, kPassStart + i / 4));
}

} // namespace orvex::bench

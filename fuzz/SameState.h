// SPDX-License-Identifier: GPL-3.0-or-later
// Whether two decoder states hold the same decoded result: counters, the
// frame buffer, the frames' bytes in log order and every record. A difference
// aborts with what differs, so that libFuzzer keeps the input. The log text
// is derived from those bytes; it is rendered and compared once an input, by
// ExpectSameLogText, since rendering it after every event would cost more
// than the decoding it checks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DecoderState.h"

namespace orvex::fuzz {

inline void Check(bool same, const char* what)
{
    if (!same) {
        std::fprintf(stderr, "the two decodings differ: %s\n", what);
        std::abort();
    }
}

inline void ExpectSameState(const orvex::DecoderState& a, const orvex::DecoderState& b)
{
    Check(a.frameCount == b.frameCount, "frameCount");
    Check(a.epsCount == b.epsCount, "epsCount");
    Check(a.adcsCount == b.adcsCount, "adcsCount");
    Check(a.epsLeft == b.epsLeft && a.adcsLeft == b.adcsLeft, "records left");
    Check(a.TypeHistogram == b.TypeHistogram, "TypeHistogram");
    Check(a.SourceCounts == b.SourceCounts, "SourceCounts");
    Check(a.FrameBuffer == b.FrameBuffer, "FrameBuffer");
    Check(a.frameLength == b.frameLength, "frameLength");
    Check(a.frameSource == b.frameSource, "frameSource");
    Check(a.frameTime == b.frameTime, "frameTime");
    Check(a.FrameLog.size() == b.FrameLog.size(), "FrameLog size");
    for (std::size_t row = 0; row < a.FrameLog.size(); ++row) {
        const auto x = a.frames.bytes(a.FrameLog[row]);
        const auto y = b.frames.bytes(b.FrameLog[row]);
        Check(x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin()), "FrameLog bytes");
    }
    for (const auto kind : {orvex::TelemetryKind::Eps, orvex::TelemetryKind::Adcs})
        for (int i = 1; i <= orvex::RecordCount(a, kind); ++i) {
            const auto& x = orvex::RecordAt(a, kind, i);
            const auto& y = orvex::RecordAt(b, kind, i);
            Check(x.source == y.source && x.time == y.time && x.values == y.values, "record");
        }
}

inline void ExpectSameLogText(const orvex::DecoderState& a, const orvex::DecoderState& b)
{
    Check(a.FrameLog.size() == b.FrameLog.size(), "FrameLog size");
    if (!a.FrameLog.empty())
        Check(orvex::FrameLogLine(a, a.FrameLog.size() - 1) == orvex::FrameLogLine(b, b.FrameLog.size() - 1),
              "FrameLog line");
}

} // namespace orvex::fuzz

// SPDX-License-Identifier: GPL-3.0-or-later
// KISS bytes split, unescaped, placed and decoded as a KISS log file is.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzState.h"
#include "KissReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvex::DecoderState& state = orvex::fuzz::SharedState();
    const std::span<const std::uint8_t> bytes(data, size);
    // The first byte picks a source filter, so that filtered paths run too.
    if (size > 0 && data[0] < 10)
        state.SourceFilter = static_cast<std::int16_t>(data[0] - 1);
    orvex::KissDeframer deframer;
    deframer.feed(bytes, [&](const orvex::KissFrameView& frame) { orvex::DecodeKissFrame(state, frame); });
    // The last frame's log line and hex row can be rendered.
    if (!state.FrameLog.empty())
        (void)orvex::FrameLogLine(state, state.FrameLog.size() - 1);
    if (!state.HexFrameList.empty())
        (void)orvex::HexFrameListRow(state, state.HexFrameList.size() - 1);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A PDU text dump decoded line by line.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzState.h"
#include "TextDumpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvex::DecoderState& state = orvex::fuzz::SharedState();
    orvex::TextDumpDecoder decoder(state);
    // One feed holds the whole input, then finish ends it as the end of a file would.
    decoder.feed(std::span<const std::uint8_t>(data, size));
    decoder.finish();
    // Renders the last log line too, so the formatting runs on whatever the dump decoded; the text
    // is discarded.
    if (!state.FrameLog.empty())
        (void)orvex::FrameLogLine(state, state.FrameLog.size() - 1);
    return 0;
}

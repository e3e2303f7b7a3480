// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes held in memory decoded through the readers' own pieces, as a file or
// a live source feeds them: KISS frames from the deframer into
// DecodeKissFrame, text dump lines into the TextDumpDecoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DecoderState.h"
#include "KissDeframer.h"
#include "KissReader.h"
#include "OutputWriters.h"
#include "TextDumpReader.h"

namespace orvex::test {

// Decodes every frame of a KISS byte stream (frames with command byte 9 are
// passed over); returns the frames decoded.
inline int DecodeKissStream(DecoderState& state, std::span<const std::uint8_t> bytes)
{
    int decoded = 0;
    KissDeframer deframer;
    deframer.feed(bytes,
                  [&](const KissFrameView& frame) { decoded += DecodeKissFrame(state, frame) ? 1 : 0; });
    return decoded;
}

// The frames of a KISS byte stream as the deframer hands them out, each cut to
// the bytes a frame can use.
inline std::vector<std::vector<std::uint8_t>> KissFramesOf(std::span<const std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> frames;
    KissDeframer deframer;
    deframer.feed(bytes, [&](const KissFrameView& frame) {
        frames.emplace_back(frame.kept.begin(), frame.kept.end());
    });
    return frames;
}

// Decodes the lines of a text dump held in memory.
inline void DecodeTextDump(DecoderState& state, std::span<const std::uint8_t> bytes)
{
    TextDumpDecoder decoder(state);
    decoder.feed(bytes);
    decoder.finish();
}

inline void DecodeTextDump(DecoderState& state, std::string_view text)
{
    DecodeTextDump(state, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The frame log as the log listing writes it.
inline std::string FrameLogListing(const DecoderState& state)
{
    std::string text;
    {
        OutputSink out(text);
        WriteFrameLog(state, out);
    }
    return text;
}

} // namespace orvex::test

// SPDX-License-Identifier: GPL-3.0-or-later
// When each byte of a simulated stream may go out: at the line rate (each
// byte no earlier than the TNC line could carry the bytes before it), or in
// real time (each frame also no earlier than its on-board time after the
// first frame's). The stream is paced frame by frame as it is made, so the
// pacer keeps nothing per frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "SeparatorPdu.h"
#include "TelemetryWriters.h"

namespace orvex::sim {

enum class Pace { Line, Real };

std::optional<Pace> PaceOfName(std::string_view name);

// Appends one frame image to a stream in format, as WriteTelemetry writes it
// among the others: first tells whether it is the stream's first frame (a
// TNC stream joins its pieces with the separator).
void AppendStreamFrame(std::vector<std::uint8_t>& stream, TelemetryFormat format,
                       std::span<const std::uint8_t> image, bool first,
                       std::size_t tncPieceLength = kTncDefaultPiece);

class Pacer {
public:
    explicit Pacer(Pace pace) : m_pace(pace) {}

    // The next frame of the stream starts here and ends at offset end; rawTime
    // is its on-board time in half seconds. Frames come in stream order.
    void frameStarts(std::size_t end, std::uint32_t rawTime);
    // The time after the start of the stream when the byte at offset, in
    // the current frame, may go.
    std::chrono::microseconds dueOf(std::size_t offset) const;
    // The end of the slice that starts at offset in the current frame: at
    // most slice bytes, never past the frame's end.
    std::size_t sliceEnd(std::size_t offset, std::size_t slice) const;
    // The time one pass of the frames so far, of size bytes, takes from its
    // first byte to where a repeat of it starts: at the line rate its line
    // time; in real time its frames' span and one average step between two
    // frames more.
    std::chrono::microseconds period(std::size_t size) const;

private:
    Pace m_pace;
    std::size_t m_end = 0;
    std::uint32_t m_first = 0;
    std::uint32_t m_time = 0;
    std::int64_t m_frames = 0;
};

} // namespace orvex::sim

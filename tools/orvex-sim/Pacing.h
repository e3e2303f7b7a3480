// SPDX-License-Identifier: GPL-3.0-or-later
// When each byte of a simulated stream may go out: at the line rate (each
// byte no earlier than the TNC line could carry the bytes before it), or in
// real time (each frame also no earlier than its on-board time after the
// first frame's).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "SeparatorPdu.h"
#include "TelemetryWriters.h"

namespace orvex::sim {

enum class Pace { Line, Real };

std::optional<Pace> PaceOfName(std::string_view name);

// The offset just past each frame in the stream WriteTelemetry makes of these
// images, in order.
std::vector<std::size_t> FrameEnds(TelemetryFormat format,
                                   const std::vector<std::vector<std::uint8_t>>& images,
                                   std::size_t tncPieceLength = kTncDefaultPiece);

class Pacer {
public:
    // frameEnds from FrameEnds; rawTimes: each frame's on-board time in half
    // seconds (only read for Pace::Real).
    Pacer(Pace pace, std::vector<std::size_t> frameEnds, std::vector<std::uint32_t> rawTimes);

    // The time after the start of the stream when the byte at offset may go.
    std::chrono::microseconds dueOf(std::size_t offset) const;
    // The time one pass of a stream of size bytes takes, from its first byte
    // to where a repeat of it starts: at the line rate its line time; in real
    // time its frames' span and one average step between two frames more.
    std::chrono::microseconds period(std::size_t size) const;
    // The end of the slice that starts at offset: at most slice bytes, and
    // never past the end of the frame (in real time) that offset lies in.
    std::size_t sliceEnd(std::size_t offset, std::size_t slice, std::size_t size) const;

private:
    std::size_t frameAt(std::size_t offset) const;

    Pace m_pace;
    std::vector<std::size_t> m_ends;
    std::vector<std::uint32_t> m_times;
};

} // namespace orvex::sim

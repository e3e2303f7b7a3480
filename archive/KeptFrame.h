// SPDX-License-Identifier: GPL-3.0-or-later
// A kept frame (its bytes as a KISS data frame carries them, the command byte
// first) as the archive decodes it: placed from index 1 of a frame buffer,
// every byte past its end read as 0, nothing left over from a frame before.
// Every reader of kept frames (the keys of a new frame, the reduced levels,
// the history, the export) places them through this one routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "FrameBuffer.h"

namespace orvex::archive {

// Places kissFrame in buffer from index 1 (the bytes that fit). placed is
// how many bytes from index 1 the frame before left there (0 for a cleared
// buffer); only those past the new frame's end are cleared, and placed
// becomes the new frame's count.
void PlaceKeptFrame(std::span<std::uint8_t> buffer, std::size_t& placed,
                    std::span<const std::uint8_t> kissFrame);

// A frame buffer that kept frames are placed in one after another.
class KeptFrameBuffer {
public:
    const FrameBufferBytes& place(std::span<const std::uint8_t> kissFrame)
    {
        PlaceKeptFrame(m_buffer, m_placed, kissFrame);
        return m_buffer;
    }
    const FrameBufferBytes& bytes() const { return m_buffer; }

private:
    FrameBufferBytes m_buffer{};
    std::size_t m_placed = 0;
};

} // namespace orvex::archive

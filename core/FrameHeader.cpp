// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameHeader.h"

#include <stdexcept>

namespace orvex {

void WriteFrameHeader(std::span<std::uint8_t> image, int pduType, int headerWordA, int headerWordB,
                      std::uint32_t rawTime)
{
    if (image.size() < kFrameHeaderEnd)
        throw std::length_error("a frame image holds a header of 28 bytes");
    // Example: pduType 9 with header word A 0x2C5 gives (9 << 2) | 2 = 0x26 here and 0xC5 at index
    // 21.
    image[kPduTypeIndex] = static_cast<std::uint8_t>(((pduType & 0x3F) << 2) | ((headerWordA >> 8) & 0x03));
    image[kHeaderWordALowIndex] = static_cast<std::uint8_t>(headerWordA & 0xFF);
    image[kHeaderWordBHighIndex] = static_cast<std::uint8_t>((headerWordB >> 8) & 0x03);
    image[kHeaderWordBLowIndex] = static_cast<std::uint8_t>(headerWordB & 0xFF);
    // The raw time is written little-endian, with its low byte at index 24, the order
    // ReadFrameHeader reassembles.
    for (std::size_t k = 0; k < 4; ++k)
        image[kRawTimeIndex + k] = static_cast<std::uint8_t>((rawTime >> (8 * k)) & 0xFF);
}

} // namespace orvex

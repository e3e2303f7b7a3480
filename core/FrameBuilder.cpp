// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameBuilder.h"

#include <algorithm>

#include "FrameBuffer.h"
#include "FrameHeader.h"

namespace orvex {

std::vector<std::uint8_t> BuildFrameImage(const FrameContents& desc)
{
    // The image starts zeroed, so each byte not written below, such as the KISS command byte at
    // index 1, stays 0.
    FrameBufferBytes image{};
    image[kSourceIndex] = static_cast<std::uint8_t>(desc.source);
    WriteFrameHeader(image, desc.pduType, desc.headerWordA, desc.headerWordB, desc.rawTime);
    for (const auto& [index, value] : desc.values)
        EncodeValue(Parameter(index), value, image);
    // A negative length gives an empty image, and one over 611 gives the whole buffer.
    const auto length = static_cast<std::size_t>(std::clamp(desc.length, 0, kFrameBufferSize));
    return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)};
}

} // namespace orvex

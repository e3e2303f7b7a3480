#include "FrameBuilder.h"

#include <algorithm>

#include "FrameBuffer.h"

namespace orvex {

std::vector<std::uint8_t> BuildFrameImage(const FrameSpec& desc)
{
    FrameBuffer image{};
    image[2] = static_cast<std::uint8_t>(desc.source);
    image[20] = static_cast<std::uint8_t>(((desc.pduType & 0x3F) << 2) | ((desc.headerWordA >> 8) & 0x03));
    image[21] = static_cast<std::uint8_t>(desc.headerWordA & 0xFF);
    image[22] = static_cast<std::uint8_t>((desc.headerWordB >> 8) & 0x03);
    image[23] = static_cast<std::uint8_t>(desc.headerWordB & 0xFF);
    for (int k = 0; k < 4; ++k)
        image[static_cast<std::size_t>(24 + k)] = static_cast<std::uint8_t>((desc.rawTime >> (8 * k)) & 0xFF);
    for (const auto& [index, value] : desc.values)
        EncodeValue(Parameter(index), value, image);
    const auto length = static_cast<std::size_t>(std::clamp(desc.length, 0, kFrameBufferSize));
    return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)};
}

} // namespace orvex

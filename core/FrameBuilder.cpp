#include "FrameBuilder.h"

#include <algorithm>

#include "FrameBuffer.h"

namespace orvex {

std::vector<std::uint8_t> BuildFrameImage(const FrameSpec& spec)
{
    FrameBuffer image{};
    image[2] = static_cast<std::uint8_t>(spec.source);
    image[20] = static_cast<std::uint8_t>(((spec.pduType & 0x3F) << 2) | ((spec.headerWordA >> 8) & 0x03));
    image[21] = static_cast<std::uint8_t>(spec.headerWordA & 0xFF);
    image[22] = static_cast<std::uint8_t>((spec.headerWordB >> 8) & 0x03);
    image[23] = static_cast<std::uint8_t>(spec.headerWordB & 0xFF);
    for (int k = 0; k < 4; ++k)
        image[static_cast<std::size_t>(24 + k)] = static_cast<std::uint8_t>((spec.rawTime >> (8 * k)) & 0xFF);
    for (const auto& [index, value] : spec.values)
        EncodeValue(Parameter(index), value, image);
    const auto length = static_cast<std::size_t>(std::clamp(spec.length, 0, kFrameBufferSize));
    return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)};
}

} // namespace orvex

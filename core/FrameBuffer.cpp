// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameBuffer.h"

#include <stdexcept>

namespace orvex {

std::int64_t ReadFieldLE(std::span<const std::uint8_t> bytes, std::int64_t first, std::int64_t last,
                         bool isUnsigned)
{
    if (last <= 0)
        last = static_cast<std::int64_t>(bytes.size()) - 1;
    if (last < first || first < 0)
        return -1;
    if (last >= static_cast<std::int64_t>(bytes.size()))
        throw std::out_of_range("ReadFieldLE: index outside the array");
    // More than eight bytes cannot be held; such a read overflows like any
    // other result that does not fit.
    if (last - first >= 8)
        return 0;

    std::uint64_t magnitude = 0;
    for (std::int64_t i = last; i >= first; --i)
        magnitude = (magnitude << 8) | bytes[static_cast<std::size_t>(i)];
    const int bits = static_cast<int>(last - first + 1) * 8;
    const bool topBitSet = bits < 64 ? (magnitude >> (bits - 1)) & 1u : (magnitude >> 63) & 1u;
    if (!isUnsigned && last > first && topBitSet) {
        if (bits == 64)
            return static_cast<std::int64_t>(magnitude);
        return static_cast<std::int64_t>(magnitude) - (std::int64_t{1} << bits);
    }
    if (bits == 64 && topBitSet)
        return 0; // does not fit a signed 64-bit result
    return static_cast<std::int64_t>(magnitude);
}

namespace {

void RequireIndex(int i, int width)
{
    if (i < 0 || i + width > kFrameBufferSize)
        throw std::out_of_range("frame buffer index outside 0..610");
}

} // namespace

int ReadU8(const FrameBuffer& buffer, int i)
{
    RequireIndex(i, 1);
    return buffer[static_cast<std::size_t>(i)];
}

int ReadS8(const FrameBuffer& buffer, int i)
{
    const int b = ReadU8(buffer, i);
    return b > 127 ? b - 256 : b;
}

int ReadS16(const FrameBuffer& buffer, int i)
{
    RequireIndex(i, 2);
    const std::array<std::uint8_t, 3> field{0, buffer[i], buffer[i + 1]};
    return static_cast<int>(ReadFieldLE(field, 1, 2, false));
}

int ReadU16(const FrameBuffer& buffer, int i)
{
    RequireIndex(i, 2);
    const std::array<std::uint8_t, 3> field{0, buffer[i], buffer[i + 1]};
    return static_cast<int>(ReadFieldLE(field, 1, 2, true));
}

std::uint32_t ReadU32(const FrameBuffer& buffer, int i)
{
    RequireIndex(i, 4);
    const std::array<std::uint8_t, 5> field{0, buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]};
    return static_cast<std::uint32_t>(ReadFieldLE(field, 1, 4, true));
}

std::string HexByte(std::uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

} // namespace orvex

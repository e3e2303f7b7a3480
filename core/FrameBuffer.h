// SPDX-License-Identifier: GPL-3.0-or-later
// The working buffer of the current frame and the little-endian field readers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace orvex {

// Indices 0 to 610 inclusive. Never cleared: a frame overwrites only the
// indices it occupies.
inline constexpr int kFrameBufferSize = 611;
using FrameBufferBytes = std::array<std::uint8_t, kFrameBufferSize>;

// frameLength of a frame of size bytes: every byte counts, and a frame that
// does not fit 32 bits is held at the largest count, which still dumps all
// the bytes the buffer holds.
constexpr std::int32_t FrameLengthOf(std::size_t size)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// The field bytes[first..last] as one little-endian integer (bytes[first]
// least significant). The top byte is signed unless isUnsigned; a single byte
// is always unsigned. Nothing when the range holds no field (last < first or
// first < 0) or the value does not fit 64 bits, so that no value is never
// mistaken for one. A last index outside the array throws IndexError.
std::optional<std::int64_t> ReadField(std::span<const std::uint8_t> bytes, std::int64_t first,
                                      std::int64_t last, bool isUnsigned);

// ReadField as the field tables use it: a last of 0 or less stands for the
// array's upper bound; a range that holds no field gives -1 and a value that
// does not fit 64 bits gives 0. An index outside the array throws IndexError.
std::int64_t ReadFieldLE(std::span<const std::uint8_t> bytes, std::int64_t first, std::int64_t last,
                         bool isUnsigned);

// Throws IndexError for a read of width bytes at i that leaves the buffer:
// a negative index is told as it is, another as the last byte the read needs.
[[noreturn]] void ThrowFrameBufferIndex(int i, int width);

// Readers at a buffer index. An index (or the index of a following byte)
// outside 0..610 throws IndexError; callers skip the failing step. Inline:
// every parameter of every frame is read through them.
inline int ReadU8(const FrameBufferBytes& buffer, int i)
{
    if (i < 0 || i >= kFrameBufferSize)
        ThrowFrameBufferIndex(i, 1);
    return buffer[static_cast<std::size_t>(i)];
}
inline int ReadS8(const FrameBufferBytes& buffer, int i)
{
    const int b = ReadU8(buffer, i);
    return b > 127 ? b - 256 : b;
}
// The two bytes at i, low first, as ReadFieldLE reads a 16-bit field.
inline int ReadU16(const FrameBufferBytes& buffer, int i)
{
    if (i < 0 || i + 1 >= kFrameBufferSize)
        ThrowFrameBufferIndex(i, 2);
    const auto at = static_cast<std::size_t>(i);
    return buffer[at] | buffer[at + 1] << 8;
}
inline int ReadS16(const FrameBufferBytes& buffer, int i)
{
    return static_cast<std::int16_t>(ReadU16(buffer, i));
}

// Two upper-case hexadecimal digits: "05", "AB".
std::string HexByte(std::uint8_t b);

} // namespace orvex

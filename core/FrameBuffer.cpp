// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameBuffer.h"

#include "IndexError.h"

namespace orvex {

// Builds the value from bytes[last] down to bytes[first], shifting left eight bits each step, so
// bytes[first] ends least significant.
std::optional<std::int64_t> ReadField(std::span<const std::uint8_t> bytes, std::int64_t first,
                                      std::int64_t last, bool isUnsigned)
{
    if (last < first || first < 0)
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (last >= size)
        throw IndexError("field index", last, 0, size - 1);
    // More than eight bytes cannot be held.
    if (last - first >= 8)
        return std::nullopt;

    std::uint64_t magnitude = 0;
    for (std::int64_t i = last; i >= first; --i)
        magnitude = (magnitude << 8) | bytes[static_cast<std::size_t>(i)];
    const int bits = static_cast<int>(last - first + 1) * 8;
    const bool topBitSet = bits < 64 ? (magnitude >> (bits - 1)) & 1u : (magnitude >> 63) & 1u;
    // The last > first test keeps a one-byte field unsigned even when isUnsigned is false.
    if (!isUnsigned && last > first && topBitSet) {
        if (bits == 64)
            return static_cast<std::int64_t>(magnitude);
        // Example: bytes {0x34, 0xFF}, first 0, last 1, signed gives magnitude 0xFF34 and bits 16,
        // so 65332 - 65536 = -204.
        return static_cast<std::int64_t>(magnitude) - (std::int64_t{1} << bits);
    }
    // An unsigned eight-byte field with its top bit set exceeds the signed result, and ReadFieldLE
    // turns this into 0.
    if (bits == 64 && topBitSet)
        return std::nullopt; // does not fit a signed 64-bit result
    return static_cast<std::int64_t>(magnitude);
}

std::int64_t ReadFieldLE(std::span<const std::uint8_t> bytes, std::int64_t first, std::int64_t last,
                         bool isUnsigned)
{
    // Example: first 2, last 0 over the 611-byte buffer reads 2..610, which spans more than eight
    // bytes and so gives 0.
    if (last <= 0)
        last = static_cast<std::int64_t>(bytes.size()) - 1;
    if (last < first || first < 0)
        return -1;
    return ReadField(bytes, first, last, isUnsigned).value_or(0);
}

namespace {

// Example: i 610, width 2 needs byte 611, which is past 610, so 611 is the index reported.
void RequireIndex(int i, int width)
{
    // Reported: a negative index as it is, or the last byte the read needs.
    const std::int64_t last = std::int64_t{i} + width - 1;
    if (i < 0 || last >= kFrameBufferSize)
        throw IndexError("frame buffer index", i < 0 ? i : last, 0, kFrameBufferSize - 1);
}

} // namespace

void ThrowFrameBufferIndex(int i, int width)
{
    RequireIndex(i, width);
    // Reached only when RequireIndex finds the read inside the buffer; the function still throws,
    // reporting i itself, and never returns.
    throw IndexError("frame buffer index", i, 0, kFrameBufferSize - 1);
}

std::string HexByte(std::uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High nibble first: 0x5C gives "5C".
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

} // namespace orvex

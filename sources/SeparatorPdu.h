// SPDX-License-Identifier: GPL-3.0-or-later
// The separator PDU that cuts a TNC byte stream into pieces, and the piece
// lengths the receiver acts on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "FrameBuffer.h"

namespace orvex {

// 00 00 0C 00 00 00: not decoded in text dumps; cuts the TNC byte stream.
inline constexpr std::array<std::uint8_t, 6> kSeparatorPdu{0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};

// A piece of the TNC stream (the bytes between two separators) reaches the
// FrameBuffer from kTncCopiedPiece bytes on and is decoded from
// kTncMinimumPiece bytes on. A writer's pieces hold at most what the buffer
// holds; the receiver decodes longer ones too, with their full length.
inline constexpr std::size_t kTncCopiedPiece = 31;
inline constexpr std::size_t kTncMinimumPiece = 501;
inline constexpr std::size_t kTncMaximumPiece = static_cast<std::size_t>(kFrameBufferSize);

// What FindSeparatorPdu returns when there is no separator.
inline constexpr std::size_t kSeparatorNotFound = static_cast<std::size_t>(-1);

namespace separator_detail {
// The separator's first byte that is not 00: frames hold many zeros, so the
// search looks for this byte and checks the others around it.
constexpr std::size_t KeyIndex()
{
    std::size_t i = 0;
    while (kSeparatorPdu[i] == 0x00)
        ++i;
    return i;
}
inline constexpr std::size_t kKeyIndex = KeyIndex();
inline constexpr std::size_t kAfterKey = kSeparatorPdu.size() - kKeyIndex - 1;
} // namespace separator_detail

// The index of the first separator that starts at or after from, or
// kSeparatorNotFound. A caller that resumes after each match never sees two
// matches overlap.
inline std::size_t FindSeparatorPdu(std::span<const std::uint8_t> bytes, std::size_t from)
{
    using separator_detail::kAfterKey;
    using separator_detail::kKeyIndex;
    if (from >= bytes.size())
        return kSeparatorNotFound;
    std::size_t key = from + kKeyIndex;
    while (key + kAfterKey < bytes.size()) {
        const void* hit =
            std::memchr(bytes.data() + key, kSeparatorPdu[kKeyIndex], bytes.size() - kAfterKey - key);
        if (!hit)
            return kSeparatorNotFound;
        key = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
        const std::size_t start = key - kKeyIndex;
        if (std::memcmp(bytes.data() + start, kSeparatorPdu.data(), kSeparatorPdu.size()) == 0)
            return start;
        ++key;
    }
    return kSeparatorNotFound;
}

} // namespace orvex

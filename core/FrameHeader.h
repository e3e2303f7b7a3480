// SPDX-License-Identifier: GPL-3.0-or-later
// The frame header: the fields every frame carries at fixed indices of its
// image. A frame image is laid out like the FrameBuffer (index 0 up); a KISS
// frame is the image from index 1, its command byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "MissionTime.h"

namespace orvex {

// Where the fields lie in a frame image.
inline constexpr std::size_t kKissCommandIndex = 1;
inline constexpr std::size_t kSourceIndex = 2;
// The PDU type in the upper six bits, then the top two bits of header word A.
inline constexpr std::size_t kPduTypeIndex = 20;
inline constexpr std::size_t kHeaderWordALowIndex = 21;
// The top two bits of header word B in the low two bits.
inline constexpr std::size_t kHeaderWordBHighIndex = 22;
inline constexpr std::size_t kHeaderWordBLowIndex = 23;
// The on-board time: half seconds since the mission epoch, 4 bytes,
// little-endian.
inline constexpr std::size_t kRawTimeIndex = 24;
// The first index after the header.
inline constexpr std::size_t kFrameHeaderEnd = 28;

// The KISS command byte of a reception-time frame, which the capture writes
// before each frame it receives and the KISS reader passes over.
inline constexpr std::uint8_t kReceptionTimeCommand = 0x09;

// The PDU types that carry telemetry.
inline constexpr int kEpsPduType = 9;
inline constexpr int kAdcsPduType = 0;

struct FrameHeader {
    MissionTime time = 0; // 0 to 2^32 - 1 are kept; others read back as 0
    int pduType = 0;      // 0 to 63
    int headerWordA = 0;  // 0 to 1023
    int headerWordB = 0;  // 0 to 1023
    bool operator==(const FrameHeader&) const = default;
};

// The header of a frame image; nothing when the image ends before
// kFrameHeaderEnd. Inline: the decoder reads it for every frame.
inline std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> image)
{
    if (image.size() < kFrameHeaderEnd)
        return std::nullopt;
    const std::uint32_t raw = static_cast<std::uint32_t>(image[kRawTimeIndex]) |
                              static_cast<std::uint32_t>(image[kRawTimeIndex + 1]) << 8 |
                              static_cast<std::uint32_t>(image[kRawTimeIndex + 2]) << 16 |
                              static_cast<std::uint32_t>(image[kRawTimeIndex + 3]) << 24;
    return FrameHeader{MissionTimeFromRaw(raw), (image[kPduTypeIndex] & 0xFC) / 4,
                       ((image[kPduTypeIndex] * 256) + image[kHeaderWordALowIndex]) & 0x3FF,
                       ((image[kHeaderWordBHighIndex] * 256) + image[kHeaderWordBLowIndex]) & 0x3FF};
}

// Writes the header fields into an image of at least kFrameHeaderEnd bytes:
// the PDU type's low six bits, the header words' low ten bits and the raw
// on-board time (half seconds, see RawTimeOf).
void WriteFrameHeader(std::span<std::uint8_t> image, int pduType, int headerWordA, int headerWordB,
                      std::uint32_t rawTime);

} // namespace orvex

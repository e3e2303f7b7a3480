// SPDX-License-Identifier: GPL-3.0-or-later
// Builds frames from engineering values: the reverse of the decoders, for the
// simulator and for tests. A frame image is laid out like the FrameBuffer
// (index 0 up); a KISS frame is the image from index 1 (index 1 being the
// KISS command byte), a text dump PDU or a TNC piece the image from index 0.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "FrameHeader.h"
#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex {

struct FrameContents {
    // The header (FrameHeader.h gives where each field lies).
    int source = 0;
    int pduType = kEpsPduType;
    int headerWordA = 0;            // 10 bits
    int headerWordB = 0;            // 10 bits
    std::uint32_t rawTime = 0;      // half seconds since the epoch
    std::map<int, double> values{}; // parameter index -> engineering value
    int length = 84;                // image length; at least 28 + the payload written
};

// The frame image; index 1 (the KISS command byte) is 0.
std::vector<std::uint8_t> BuildFrameImage(const FrameContents& desc);

// Raw on-board time for a mission time (whole seconds).
inline std::uint32_t RawTimeOf(MissionTime t)
{
    return static_cast<std::uint32_t>(t * 2);
}

} // namespace orvex

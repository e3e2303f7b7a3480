// Builds frames from engineering values: the reverse of the decoders, for the
// simulator and for tests. A frame image is laid out like the FrameBuffer
// (index 0 up); a KISS frame is the image from index 1 (index 1 being the
// KISS command byte), a text dump PDU or a TNC piece the image from index 0.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "MissionTime.h"
#include "ParameterCatalogue.h"

namespace orvex {

struct FrameSpec {
    int source = 0;                 // buffer index 2
    int pduType = 9;                // upper six bits of index 20
    int headerWordA = 0;            // 10 bits, indices 20 (low 2 bits) and 21
    int headerWordB = 0;            // 10 bits, indices 22 (low 2 bits) and 23
    std::uint32_t rawTime = 0;      // half seconds since the epoch, indices 24..27
    std::map<int, double> values{}; // parameter index -> engineering value
    int length = 84;                // image length; at least 28 + the payload written
};

// The frame image; index 1 (the KISS command byte) is 0.
std::vector<std::uint8_t> BuildFrameImage(const FrameSpec& desc);

// Raw on-board time for a mission time (whole seconds).
inline std::uint32_t RawTimeOf(MissionTime t)
{
    return static_cast<std::uint32_t>(t * 2);
}

} // namespace orvex

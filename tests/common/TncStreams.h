// SPDX-License-Identifier: GPL-3.0-or-later
// Byte streams as a TNC sends them, for the tests of the receivers, the live
// layer and the window: PDU pieces cut by the separator, built from real
// frames or from counted bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FrameBuilder.h"
#include "SeparatorPdu.h"

namespace orvex::test {

inline const std::vector<std::uint8_t> kSep(kSeparatorPdu.begin(), kSeparatorPdu.end());

inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline void AppendSeparator(std::vector<std::uint8_t>& to)
{
    Append(to, kSep);
}

// A piece of n bytes that holds no separator: a decodable EPS frame from
// source 1 when long enough, its bytes otherwise counting up from seed.
inline std::vector<std::uint8_t> Piece(std::size_t n, std::uint8_t seed = 1)
{
    std::vector<std::uint8_t> p(n);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(seed + i % 200 + 1);
    if (n > 20) {
        p[2] = 1;
        p[20] = 0x24; // type 9
    }
    return p;
}

// A TNC piece: a frame image of the given length, checked to hold no
// separator of its own.
inline std::vector<std::uint8_t> TncFrame(int pduType, int length, std::uint32_t rawTime, int source = 0)
{
    FrameContents desc;
    desc.pduType = pduType;
    desc.length = length;
    desc.rawTime = rawTime;
    desc.source = source;
    auto image = BuildFrameImage(desc);
    EXPECT_EQ(std::search(image.begin(), image.end(), kSeparatorPdu.begin(), kSeparatorPdu.end()),
              image.end());
    return image;
}

// 600 bytes (an EPS frame), the separator, 520 bytes (an ADCS frame), the
// separator, 40 bytes of an unfinished piece: 1172 bytes in all.
inline std::vector<std::uint8_t> StandardStream()
{
    std::vector<std::uint8_t> stream;
    Append(stream, TncFrame(kEpsPduType, 600, 1000));
    AppendSeparator(stream);
    Append(stream, TncFrame(kAdcsPduType, 520, 1002));
    AppendSeparator(stream);
    Append(stream, std::vector<std::uint8_t>(40, 0x55));
    return stream;
}

} // namespace orvex::test

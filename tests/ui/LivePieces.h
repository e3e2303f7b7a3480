// SPDX-License-Identifier: GPL-3.0-or-later
// Live bytes for the window tests: one PDU piece per frame, each followed by
// the separator, as a transceiver sends them.
#pragma once

#include <algorithm>
#include <vector>

#include "../tnc/TncTestSupport.h"
#include "FrameBuilder.h"

namespace orvex::test {

inline std::vector<std::uint8_t> Pieces(const std::vector<FrameContents>& frames)
{
    std::vector<std::uint8_t> stream;
    for (FrameContents desc : frames) {
        desc.length = 600;
        const auto image = BuildFrameImage(desc);
        EXPECT_EQ(std::search(image.begin(), image.end(), kSeparatorPdu.begin(), kSeparatorPdu.end()),
                  image.end());
        Append(stream, image);
        AppendSeparator(stream);
    }
    return stream;
}

} // namespace orvex::test

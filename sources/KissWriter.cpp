// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissWriter.h"

namespace orvex {

void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame)
{
    out.push_back(kKissFend);
    for (const std::uint8_t b : frame) {
        // Escaping keeps FEND only at the two frame edges, so a reader can cut frames at it: a
        // frame 00 C0 is written C0 00 DB DC C0.
        if (b == kKissFend) {
            out.push_back(kKissFesc);
            out.push_back(kKissTfend);
        } else if (b == kKissFesc) {
            out.push_back(kKissFesc);
            out.push_back(kKissTfesc);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kKissFend);
}

} // namespace orvex

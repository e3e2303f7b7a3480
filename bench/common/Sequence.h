// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed pseudo-random sequence (SplitMix64), so that every run of a
// benchmark works on the same bytes.
#pragma once

#include <cstdint>

#include "SplitMix64.h"

namespace orvex::bench {

class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : m_numbers(seed) {}

    std::uint64_t next() { return m_numbers.next(); }
    // A whole number from lo to hi, both included.
    int between(int lo, int hi)
    {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    SplitMix64 m_numbers;
};

} // namespace orvex::bench

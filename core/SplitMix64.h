// SPDX-License-Identifier: GPL-3.0-or-later
// A small, fully specified pseudo-random generator (splitmix64): the same
// numbers for a seed with every compiler and library, for the simulator's
// frames and the benchmarks' inputs.
#pragma once

#include <cstdint>

namespace orvex {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Passes over the next n numbers at once: each step adds the same constant.
    void discard(std::uint64_t n) { m_state += n * 0x9E3779B97F4A7C15ull; }

private:
    std::uint64_t m_state;
};

} // namespace orvex

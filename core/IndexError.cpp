// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexError.h"

namespace orvex {

// The message reads, for example, "frame buffer index 611 outside 0..610", while the three numbers
// stay readable on their own.
IndexError::IndexError(const std::string& what, std::int64_t index, std::int64_t low, std::int64_t high)
    : std::out_of_range(what + " " + std::to_string(index) + " outside " + std::to_string(low) + ".." +
                        std::to_string(high)),
      m_index(index), m_low(low), m_high(high)
{
}

} // namespace orvex

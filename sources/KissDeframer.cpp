// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissDeframer.h"

namespace orvex {

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count)
{
    // Callers clip count to the room left in the kept bytes.
    std::memcpy(to, from, count);
}

} // namespace orvex

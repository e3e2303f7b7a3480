// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptFrame.h"

#include <algorithm>

#include "FrameHeader.h"

namespace orvex::archive {

void PlaceKeptFrame(std::span<std::uint8_t> buffer, std::size_t& placed,
                    std::span<const std::uint8_t> kissFrame)
{
    // The room after the command index; a buffer no longer than that index takes no bytes at all.
    const std::size_t room = buffer.size() > kKissCommandIndex ? buffer.size() - kKissCommandIndex : 0;
    const std::size_t kept = std::min(kissFrame.size(), room);
    std::copy_n(kissFrame.begin(), kept, buffer.begin() + kKissCommandIndex);
    const std::size_t before = std::min(placed, room);
    // Clears only the tail the previous frame wrote. With the command index at 1, placed 40 and a
    // 25-byte frame, indices 26 to 40 are zeroed.
    if (before > kept)
        std::fill(buffer.begin() + kKissCommandIndex + kept, buffer.begin() + kKissCommandIndex + before,
                  std::uint8_t{0});
    placed = kept;
}

} // namespace orvex::archive

#pragma once

#include <array>
#include <cstdint>

namespace orvex {

// 00 00 0C 00 00 00: not decoded in text dumps; cuts the TNC byte stream.
inline constexpr std::array<std::uint8_t, 6> kSeparatorPdu{0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};

}  // namespace orvex

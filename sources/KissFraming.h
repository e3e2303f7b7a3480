// SPDX-License-Identifier: GPL-3.0-or-later
// The KISS framing bytes, shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace orvex {

inline constexpr std::uint8_t kKissFend = 0xC0;  // ends (and begins) a frame
inline constexpr std::uint8_t kKissFesc = 0xDB;  // escapes the next byte
inline constexpr std::uint8_t kKissTfend = 0xDC; // FESC TFEND stands for FEND
inline constexpr std::uint8_t kKissTfesc = 0xDD; // FESC TFESC stands for FESC

} // namespace orvex

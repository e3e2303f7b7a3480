// Writing KISS logs: every frame between two FEND bytes, FEND and FESC in the
// frame's bytes escaped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

inline constexpr std::uint8_t kKissFend = 0xC0;
inline constexpr std::uint8_t kKissFesc = 0xDB;
inline constexpr std::uint8_t kKissTfend = 0xDC;
inline constexpr std::uint8_t kKissTfesc = 0xDD;

// C0 -> DB DC, DB -> DB DD; every other byte as it is.
std::vector<std::uint8_t> KissEscape(std::span<const std::uint8_t> frame);

// Appends FEND, the escaped frame, FEND. The frame's first byte is the KISS
// command byte.
void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);

}  // namespace orvex

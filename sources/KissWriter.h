// SPDX-License-Identifier: GPL-3.0-or-later
// Writing KISS logs: every frame between two FEND bytes, FEND and FESC in the
// frame's bytes escaped.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "KissFraming.h"

namespace orvex {

// Appends FEND, the escaped frame (C0 -> DB DC, DB -> DB DD, every other byte
// as it is), FEND. The frame's first byte is the KISS command byte.
void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);

} // namespace orvex

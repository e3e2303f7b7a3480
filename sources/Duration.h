// SPDX-License-Identifier: GPL-3.0-or-later
// A span of time as a user writes it on a command line, read by one rule in
// every tool (orvex-sim's --duration and --anomaly, orvex-archive's --gap).
#pragma once

#include <cstdint>
#include <string_view>

namespace orvex {

// The longest span a tool takes: on-board times are unsigned 32-bit counts of
// half seconds, so no span between two of them is longer.
inline constexpr std::int64_t kLongestDurationSeconds = 0xFFFFFFFFll / 2;

// The seconds of a span:
// - whole seconds: "90";
// - or terms of a number and its unit, h, m or s, each unit at most once and
//   in that order: "15m", "1h30m", "2h5s", "1h0m30s".
// A number without its unit after a term ("1h30") is refused: it could mean
// minutes or seconds. So are signs, blanks, fractions and other letters.
// Zero is a span ("0", "0m"); whether it will do is the caller's to say.
// Throws ArgumentError about option: "bad OPTION: TEXT" for anything else,
// "OPTION too long: TEXT" beyond kLongestDurationSeconds.
std::int64_t ParseDuration(std::string_view text, std::string_view option);

} // namespace orvex

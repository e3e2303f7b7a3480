// SPDX-License-Identifier: GPL-3.0-or-later
// The short names of a source index (0 to 7): its satellite, A to D, and its
// transceiver, COM0 or COM1, formed and read in one place for the command
// lines, the History window's series, the simulator and the line protocol.
// (The names the window shows are kSourceNames in DecoderState.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "DecoderState.h"

namespace orvex {

// Each satellite has two transceivers, sources 2k and 2k + 1.
inline constexpr int kSatelliteCount = kSourceCount / 2;

// 'A' to 'D' for sources 0 to 7 (A for 0 and 1, ..., D for 6 and 7);
// satellite 0 to 3 likewise.
char SatelliteLetter(int source);
char SatelliteLetterOfSatellite(int satellite);

// "COM0" or "COM1".
std::string_view TransceiverName(int source);

// "A0" ... "D1": the satellite's letter and the transceiver's number.
std::string SourceShortName(int source);

// A transceiver named on a command line: its source index 0 to 7, or
// SourceShortName's form, the letter in either case: A0 = 0 ... D1 = 7.
// Nothing for any other name.
std::optional<int> SourceIndexOfName(std::string_view name);

// The satellite of a letter A to D, in either case: 0 to 3; nothing for any
// other character.
std::optional<int> SatelliteOfLetter(char letter);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceNames.h"

namespace orvex {

char SatelliteLetter(int source)
{
    // Sources 2k and 2k + 1 share satellite k, so source 5 gives satellite 2, 'C'.
    return SatelliteLetterOfSatellite(source / 2);
}

char SatelliteLetterOfSatellite(int satellite)
{
    return static_cast<char>('A' + satellite);
}

std::string_view TransceiverName(int source)
{
    return source % 2 == 0 ? "COM0" : "COM1";
}

std::string SourceShortName(int source)
{
    // Source 5 gives "C1": the letter of satellite 2 followed by the digit of 5 % 2.
    return std::string(1, SatelliteLetter(source)) + static_cast<char>('0' + source % 2);
}

std::optional<int> SatelliteOfLetter(char letter)
{
    // Only ASCII lower-case letters are folded; any other character passes unchanged and is kept
    // only if it already lies in 'A' to 'D'.
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper >= 'A' + kSatelliteCount)
        return std::nullopt;
    return upper - 'A';
}

std::optional<int> SourceIndexOfName(std::string_view name)
{
    // A single digit below kSourceCount is the index itself, so "7" gives 7.
    if (name.size() == 1 && name[0] >= '0' && name[0] < '0' + kSourceCount)
        return name[0] - '0';
    if (name.size() == 2 && (name[1] == '0' || name[1] == '1')) {
        // "d1" gives satellite 3, so 2 * 3 + 1 = 7.
        if (const std::optional<int> satellite = SatelliteOfLetter(name[0]))
            return 2 * *satellite + (name[1] - '0');
    }
    return std::nullopt;
}

} // namespace orvex

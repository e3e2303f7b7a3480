// SPDX-License-Identifier: GPL-3.0-or-later
// The short names of the eight sources, formed and read back in one place.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SourceNames.h"

namespace orvex {
namespace {

// For each source index the test requires the short name to be the satellite letter followed by
// the transceiver digit. For example, source 5 gives "C1": letter C, and COM1 because 5 is odd.
// The name must also read back to the same index.
TEST(SourceNames, EverySourceFormsItsNamesAndReadsBack)
{
    const char* const kShort[] = {"A0", "A1", "B0", "B1", "C0", "C1", "D0", "D1"};
    for (int source = 0; source < kSourceCount; ++source) {
        SCOPED_TRACE(source);
        EXPECT_EQ(SourceShortName(source), kShort[source]);
        EXPECT_EQ(SatelliteLetter(source), kShort[source][0]);
        EXPECT_EQ(TransceiverName(source), source % 2 == 0 ? "COM0" : "COM1");
        EXPECT_EQ(SourceIndexOfName(SourceShortName(source)), source);
        // SourceIndexOfName accepts the plain decimal index as well as the short name, so "5" and
        // "C1" both give 5.
        EXPECT_EQ(SourceIndexOfName(std::to_string(source)), source);
        // The names the window shows hold the same letter and transceiver.
        const std::string shown(kSourceNames[static_cast<std::size_t>(source)]);
        // rfind with start 0 can only match at position 0, so this checks that the shown name
        // begins with the prefix, e.g. "ORVEX C COM1" for source 5.
        EXPECT_EQ(shown.rfind(std::string("ORVEX ") + SatelliteLetter(source) + " " +
                                  std::string(TransceiverName(source)),
                              0),
                  0u)
            << shown;
    }
}

// Lowercase letters are read, but other inputs are rejected: indices out of range, a leading zero,
// a letter beyond D, a digit beyond 1, a lone letter, a trailing space and the empty string.
TEST(SourceNames, OnlyTheseNamesAreRead)
{
    for (const auto& [name, source] :
         std::vector<std::pair<std::string, std::optional<int>>>{{"d1", 7},
                                                                 {"c0", 4},
                                                                 {"8", std::nullopt},
                                                                 {"-1", std::nullopt},
                                                                 {"07", std::nullopt},
                                                                 {"E0", std::nullopt},
                                                                 {"A2", std::nullopt},
                                                                 {"A", std::nullopt},
                                                                 {"A0 ", std::nullopt},
                                                                 {"", std::nullopt}})
        EXPECT_EQ(SourceIndexOfName(name), source) << '"' << name << '"';
    // Letters A to D map to satellites 0 to 3 in either case, and any other character gives no
    // satellite.
    for (const auto& [letter, satellite] : std::vector<std::pair<char, std::optional<int>>>{
             {'A', 0}, {'d', 3}, {'E', std::nullopt}, {'@', std::nullopt}, {'0', std::nullopt}})
        EXPECT_EQ(SatelliteOfLetter(letter), satellite) << letter;
}

} // namespace
} // namespace orvex

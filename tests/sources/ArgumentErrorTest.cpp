// SPDX-License-Identifier: GPL-3.0-or-later
// Whole numbers of the tools' options, read as a user writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "ArgumentError.h"

namespace orvex {
namespace {

TEST(ReadWholeNumber, TakesWhatAUserWritesAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> expected; // from -5 to 300
    } cases[] = {
        {"16", 16},
        {"+16", 16},
        {"16.", 16},
        {"16.000", 16},
        {"-5", -5},
        {"-0", 0},
        {"300", 300},
        {"0016", 16},
        {"301", std::nullopt},
        {"-6", std::nullopt},
        {"16.5", std::nullopt},
        {"16.05", std::nullopt},
        {".5", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 16", std::nullopt},
        {"16 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1e2", std::nullopt},
        {"16..", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadWholeNumber(c.text, -5, 300), c.expected);
    }
}

} // namespace
} // namespace orvex

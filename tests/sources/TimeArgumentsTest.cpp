// SPDX-License-Identifier: GPL-3.0-or-later
// Times and spans as a user writes them: ISO 8601 UTC times (--from, --to,
// --start, the History window's range) and spans (--duration, --gap), each
// read by one rule in every tool.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ArgumentError.h"
#include "Duration.h"
#include "IsoTime.h"

namespace orvex {
namespace {

struct IsoCase {
    const char* text;
    std::optional<std::string> reads; // as IsoTimeText writes it back; nothing: refused
};

class IsoTimeTest : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoTimeTest, ReadsBackAsWritten)
{
    const std::optional<MissionTime> time = ParseIsoTime(GetParam().text);
    ASSERT_EQ(time.has_value(), GetParam().reads.has_value());
    if (time) {
        EXPECT_EQ(IsoTimeText(*time), *GetParam().reads);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTimeTest,
    ::testing::Values(
        IsoCase{"2026-12-13T10:00:00Z", "2026-12-13T10:00:00Z"},
        IsoCase{"2026-12-13T10:00:00", "2026-12-13T10:00:00Z"},
        IsoCase{"2026-12-13 10:00:00", "2026-12-13T10:00:00Z"}, IsoCase{"2026-12-13", "2026-12-13T00:00:00Z"},
        IsoCase{"2000-01-01T00:00:00Z", "2000-01-01T00:00:00Z"},
        IsoCase{"1999-12-31T23:59:59Z", "1999-12-31T23:59:59Z"},
        IsoCase{"2028-02-29T23:59:59Z", "2028-02-29T23:59:59Z"}, IsoCase{"2026-02-29", std::nullopt},
        IsoCase{"2026-12-13T24:00:00", std::nullopt}, IsoCase{"2026-12-13T10:00", std::nullopt},
        IsoCase{"2026-12-13T10:00:00+01:00", std::nullopt}, IsoCase{"2026-12-13T10:00:00.5Z", std::nullopt},
        IsoCase{"2026-12-13Z", std::nullopt}, IsoCase{"2026-12-13t10:00:00", std::nullopt},
        IsoCase{"2026-1-13", std::nullopt}, IsoCase{"26-12-13", std::nullopt},
        IsoCase{" 2026-12-13", std::nullopt}, IsoCase{"", std::nullopt}));

TEST(IsoTime, MillisecondsSince1970)
{
    EXPECT_EQ(IsoMillisecondsText(1683099536077), "2023-05-03T07:38:56.077Z");
    EXPECT_EQ(IsoMillisecondsText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoMillisecondsText(~std::uint64_t{0}), "");
}

struct DurationCase {
    const char* text;
    std::int64_t seconds; // when there is no error
    const char* error;    // the message; empty when the span is read
};

class DurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTest, OneRuleForEveryTool)
{
    const DurationCase& c = GetParam();
    try {
        EXPECT_EQ(ParseDuration(c.text, "--gap"), c.seconds);
        EXPECT_STREQ(c.error, "");
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.what(), std::string(c.error));
        EXPECT_EQ(e.option(), "--gap");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, DurationTest,
    ::testing::Values(DurationCase{"90", 90, ""}, DurationCase{"0", 0, ""}, DurationCase{"15m", 900, ""},
                      DurationCase{"90s", 90, ""}, DurationCase{"1h30m", 5400, ""},
                      DurationCase{"2h5s", 7205, ""}, DurationCase{"1h0m30s", 3630, ""},
                      DurationCase{"007m", 420, ""}, DurationCase{"596523h14m7s", 2147483647, ""},
                      // A number without its unit after a term: minutes or seconds?
                      DurationCase{"1h30", 0, "bad --gap: 1h30"},
                      DurationCase{"30m1h", 0, "bad --gap: 30m1h"},
                      DurationCase{"1m1m", 0, "bad --gap: 1m1m"}, DurationCase{"", 0, "bad --gap: "},
                      DurationCase{"m", 0, "bad --gap: m"}, DurationCase{"1.5h", 0, "bad --gap: 1.5h"},
                      DurationCase{"-5", 0, "bad --gap: -5"}, DurationCase{"5 m", 0, "bad --gap: 5 m"},
                      DurationCase{"1d", 0, "bad --gap: 1d"}, DurationCase{"5M", 0, "bad --gap: 5M"},
                      DurationCase{"2147483648", 0, "--gap too long: 2147483648"},
                      DurationCase{"596524h", 0, "--gap too long: 596524h"},
                      DurationCase{"99999999999999999999999s", 0,
                                   "--gap too long: 99999999999999999999999s"}));

} // namespace
} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts: the general form of the chart's table, reading numbers back,
// the "0.00" pattern and whole numbers, whatever the desktop's settings.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "NumberText.h"

using namespace orvex;

namespace {

// Fixed form holds from 0.0001 up to just below 1e15; outside that range the text is a mantissa,
// an E and a signed exponent of at least two digits, as 1E-05 and 1E+15 show, and both zeros give
// "0".
TEST(GeneralNumberText, FifteenDigitsAndExponentOutsideTheFixedRange)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {25.0, "25"},
        {-1.0, "-1"},
        {65535.0, "65535"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1234567.125, "1234567.125"},
        {0.0001, "0.0001"},
        {0.000123456789, "0.000123456789"},
        {0.00001, "1E-05"},
        {-0.00001, "-1E-05"},
        {1 / 38484.0, "2.59848248622804E-05"},
        {1e-100, "1E-100"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E+15"},
        {-1e15, "-1E+15"},
        {1.5e16, "1.5E+16"},
        {1.25e300, "1.25E+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeneralNumberText(c.value), c.text);
    }
}

// The general form is printf's %.15G: checked on values as the decoders make
// them (raw integers over divisors), on random bit patterns and on values
// near the switch between fixed and exponent form.
TEST(GeneralNumberText, SameAsFifteenSignificantDigitsOfPrintf)
{
    // The reference text; 64 bytes are more than the longest %.15G result, such as a negative
    // value with a three-digit exponent.
    const auto printfText = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15G", v);
        return std::string(text);
    };
    // A fixed seed gives the same random values on every run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    // Values beside the switch points, where rounding to 15 digits can carry them over 1e15 or
    // 1e-4, plus the smallest subnormal and the largest double.
    std::vector<double> values{9.99999999999999e14,
                               9.999999999999995e14,
                               0.000099999999999999,
                               0.0000999999999999995,
                               1e-5,
                               123.456,
                               5e-324,
                               1.7976931348623157e308};
    // Every seventh integer from -40000 to 40000, 11429 of them, divided by each of the 12
    // divisors.
    for (int raw = -40000; raw <= 40000; raw += 7)
        for (const double divisor :
             {1.0, 3.0, 6.0, 10.0, 50.0, 100.0, 256.0, 260.0, 2000.0, 8000.0, 38484.0, 1000.0 / 7})
            values.push_back(raw / divisor);
    // Random 64-bit patterns read as doubles reach every exponent; patterns that are infinity or
    // NaN are skipped, since GeneralNumberText gives "0" for them.
    for (int i = 0; i < 20000; ++i) {
        double v;
        const std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
    }
    for (const double v : values) {
        // Zeros are skipped because printf writes "-0" for negative zero, while GeneralNumberText
        // gives "0" for either sign.
        if (v == 0)
            continue;
        // The hexfloat print shows the exact bits of a failing value, which a decimal print could
        // round away.
        ASSERT_EQ(GeneralNumberText(v), printfText(v)) << std::hexfloat << v;
    }
}

// The buffer form writes what the text form gives, within
// kGeneralNumberMaxSize, and is printf's %.15G too: on the values where its
// quick decimal path and the scientific path meet (rounding at the 15th
// digit, the ends of the quick range, eight places, exponents).
TEST(GeneralNumberText, BufferFormSameAsTextAndPrintf)
{
    // Each value sits on one side of a rounding or range edge and is tried with both signs below.
    const double values[] = {
        0.1234567890123455,
        0.12345678901234549,
        1.000000000000005,
        9.999999999999995,
        9999999.99999999,
        9999999.999999995,
        1e7,
        1e7 - 0.5,
        9999999.5,
        0.00010000000000000001,
        0.0001,
        0.00009999999999999999,
        0.00012345678,
        0.000123456785,
        0.12345678,
        0.123456785,
        1234567.12345678,
        1234567.123456785,
        99999999999999.95,
        999999999999999.4,
        999999999999999.5,
        1e14,
        1e15,
        1e16,
        1e21,
        1e100,
        1e-5,
        9.99999999999999e-5,
        1e-99,
        1e-100,
        1e-300,
        4.9406564584124654e-324,
        2.2250738585072014e-308,
        -2.2250738585072014e-308,
        1.7976931348623157e308,
        -1.7976931348623157e308,
        -1.2345678901234567e-300,
        0.5,
        -0.5,
        1.0 / 7,
        -1.0 / 7,
        100.0 / 3,
        2.675,
        1.005,
        0.015,
        -0.015,
        123.456e10,
    };
    for (const double v : values) {
        for (const double signed_ : {v, -v}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.15G", signed_);
            // Eight spare bytes filled with '#' show whether the writer stops at the end it
            // returns.
            char buffer[kGeneralNumberMaxSize + 8];
            std::memset(buffer, '#', sizeof buffer);
            // The returned pointer is one past the last character and no terminator follows, so
            // the text is the range from buffer to end.
            const char* end = WriteGeneralNumber(buffer, signed_);
            const std::string written(buffer, static_cast<std::size_t>(end - buffer));
            SCOPED_TRACE(expected);
            EXPECT_LE(written.size(), kGeneralNumberMaxSize);
            EXPECT_EQ(buffer[written.size()], '#');
            EXPECT_EQ(written, expected);
            EXPECT_EQ(GeneralNumberText(signed_), written);
        }
    }
    // Zero of either sign and values that are no number are "0".
    for (const double v :
         {0.0, -0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // A buffer of exactly kGeneralNumberMaxSize bytes is enough here, since each of these
        // values gives the one character "0".
        char buffer[kGeneralNumberMaxSize];
        EXPECT_EQ(std::string(buffer, WriteGeneralNumber(buffer, v)), "0");
    }
}

// Only plain decimal text is read: a leading plus, spaces on either side, a comma, trailing
// letters, words for infinity or NaN, hex and a value that overflows a double, such as 1e400, all
// give no value.
TEST(ReadNumber, AcceptsDecimalNumbersOnly)
{
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"25", 25.0},
        {"-3.5", -3.5},
        {"0.3", 0.3},
        {"1E-05", 1e-5},
        {"1.5E+16", 1.5e16},
        {"2.59848248622804E-05", 2.59848248622804e-05},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12x", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadNumber(c.text), c.value);
    }
}

TEST(TwoDecimalsText, RoundsFifteenDigitValuesHalfAwayFromZero)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.00"},
        {25.0, "25.00"},
        {-2.0, "-2.00"},
        {0.5, "0.50"},
        {1.0 / 3, "0.33"},
        {2.0 / 3, "0.67"},
        // Halves at the second decimal, as the 15 significant digits show them.
        {1.005, "1.01"},
        {2.675, "2.68"},
        {-1.005, "-1.01"},
        {0.005, "0.01"},
        {-0.005, "-0.01"},
        {9.995, "10.00"},
        {99.995, "100.00"},
        // Values that round to zero lose their sign.
        {0.004, "0.00"},
        {-0.004, "0.00"},
        {-0.0, "0.00"},
        {1e-300, "0.00"},
        // Large values keep all their whole digits.
        {65535.0, "65535.00"},
        {123456789012.345, "123456789012.35"},
        {1.23456789012345e17, "123456789012345000.00"},
        {1e20, "100000000000000000000.00"},
        {-1e20, "-100000000000000000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TwoDecimalsText(c.value), c.text);
    }
}

// The second argument replaces only the decimal point and adds no grouping of thousands, as
// "-1234,50" shows.
TEST(TwoDecimalsText, UsesTheGivenSeparator)
{
    EXPECT_EQ(TwoDecimalsText(1.005, ','), "1,01");
    EXPECT_EQ(TwoDecimalsText(-1234.5, ','), "-1234,50");
    EXPECT_EQ(TwoDecimalsText(-0.004, ','), "0,00");
}

TEST(WholeNumberText, HalvesGoToTheEvenNeighbour)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2"},
        {3.5, "4"},
        {-2.5, "-2"},
        {-3.5, "-4"},
        {0.5, "0"},
        {-0.5, "0"},
        {1.5, "2"},
        {2.4999, "2"},
        {2.5001, "3"},
        {-7.0, "-7"},
        {272.0, "272"},
        {65535.0, "65535"},
        {1e20, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WholeNumberText(c.value), c.text);
    }
}

// DisplayRule picks the formatter; TrueFalse gives True for any nonzero value, 0.5 included, and
// False for zero of either sign.
TEST(DisplayText, FollowsTheRule)
{
    EXPECT_EQ(DisplayText(DisplayRule::TwoDecimals, 2.675), "2.68");
    EXPECT_EQ(DisplayText(DisplayRule::TwoDecimals, 2.675, ','), "2,68");
    EXPECT_EQ(DisplayText(DisplayRule::WholeNumber, 2.5), "2");
    EXPECT_EQ(DisplayText(DisplayRule::TrueFalse, 1.0), "True");
    EXPECT_EQ(DisplayText(DisplayRule::TrueFalse, 0.5), "True");
    EXPECT_EQ(DisplayText(DisplayRule::TrueFalse, 0.0), "False");
    EXPECT_EQ(DisplayText(DisplayRule::TrueFalse, -0.0), "False");
}

} // namespace

// The widest texts a parameter can produce: its reader's extremes after the
// divisors, as the panel shows them.
TEST(ExtremeValueTexts, TheReadersExtremesAfterScaleAndFormat)
{
    // Each case lists a parameter index and the texts of its reader's lowest and highest raw
    // values: for index 1 the S16 range gives -32768 / 50 = -655.36 and 32767 / 50 = 655.34.
    const struct {
        int index;
        std::array<const char*, 2> texts;
    } cases[] = {
        {8, {"-16.38", "16.38"}},   // S16 / 2 / 1000
        {20, {"0.00", "65535.00"}}, // U16
        {26, {"-128", "127"}},      // S8, whole
        {1, {"-655.36", "655.34"}}, // S16 / 50
        {35, {"False", "True"}},    // a bit
    };
    for (const auto& c : cases) {
        const auto texts = ExtremeValueTexts(Parameter(c.index));
        EXPECT_EQ(texts[0], c.texts[0]) << c.index;
        EXPECT_EQ(texts[1], c.texts[1]) << c.index;
    }
    // The separator goes through to the formatter, so -655.36 becomes "-655,36".
    EXPECT_EQ(ExtremeValueTexts(Parameter(1), ',')[0], "-655,36");
}

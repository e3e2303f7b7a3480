// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace orvex {

namespace {

// Significant digits and the exponent of a scientific text
// ("-d.dddde+XX", as std::to_chars writes it), at most 20 digits.
struct Scientific {
    bool negative = false;
    char digits[24];
    std::size_t count = 0;
    int exponent = 0;
};

Scientific ParseScientific(std::string_view sci)
{
    Scientific s;
    s.negative = !sci.empty() && sci.front() == '-';
    if (s.negative)
        sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    for (const char c : sci.substr(0, e))
        if (c != '.' && s.count < 20)
            s.digits[s.count++] = c;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), s.exponent);
    return s;
}

// The general form of %.15G from at most 15 significant digits and the
// exponent: trailing zeros dropped, fixed notation for exponents -4 to 14,
// otherwise d.dddE+XX.
char* GeneralFromDigits(char* out, const Scientific& s)
{
    const char* digits = s.digits;
    std::size_t count = s.count;
    const int exponent = s.exponent;
    const bool negative = s.negative;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const auto put = [&out](const char* from, std::size_t n) {
        std::memcpy(out, from, n);
        out += n;
    };
    const auto zeros = [&out](std::size_t n) {
        std::memset(out, '0', n);
        out += n;
    };
    if (negative)
        *out++ = '-';
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            put(digits + 1, count - 1);
        }
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        const int power = std::abs(exponent);
        if (power < 10)
            *out++ = '0';
        out = std::to_chars(out, out + 4, power).ptr;
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (count <= whole) {
            put(digits, count);
            zeros(whole - count);
        } else {
            put(digits, whole);
            *out++ = '.';
            put(digits + whole, count - whole);
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        zeros(static_cast<std::size_t>(-exponent - 1));
        put(digits, count);
    }
    return out;
}

// The value's shortest text that reads back as value, taken to 15
// significant digits: the same digits as rounding value itself, unless the
// digits after the 15th are exactly one half (then the short text may lie on
// the other side of the half than value does). Null (nothing written) then.
// When the shortest text has at most 15 digits it is value's 15-digit
// rounding: 15-digit decimals lie further apart than a double's step.
// (Not so for subnormal values, whose step is larger: they are left out.)
// With more, no 16-digit half point lies between value and the text, as the
// text would then not be the shortest nearest one.
char* RoundedShortestText(char* out, double value)
{
    if (std::fabs(value) < std::numeric_limits<double>::min())
        return nullptr;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    Scientific s = ParseScientific(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
    if (s.count > 15) {
        const char first = s.digits[15];
        bool restZero = true;
        for (std::size_t i = 16; i < s.count; ++i)
            restZero = restZero && s.digits[i] == '0';
        if (first == '5' && restZero)
            return nullptr;
        s.count = 15;
        if (first >= '5') {
            std::size_t i = 15;
            while (i > 0 && s.digits[i - 1] == '9')
                s.digits[--i] = '0';
            if (i == 0) {
                s.digits[0] = '1';
                ++s.exponent;
            } else {
                ++s.digits[i - 1];
            }
        }
    }
    return GeneralFromDigits(out, s);
}

// The commonest case, quickly: value is the double nearest a decimal of at
// most 8 places, from 0.0001 to below 1E+7.
// Decoded values are mostly such (raw counts over 50, 1000, 256 and the
// like); then that decimal is the shortest text that reads back as value,
// and so the value rounded to 15 digits. Null (nothing written) otherwise.
char* ShortDecimalText(char* out, double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e7))
        return nullptr;
    // In units of 1E-8 the value lies within rounding of a whole number.
    // One division then proves it: the quotient is correctly rounded, so it
    // is value exactly when value is the double nearest that decimal.
    const double units = magnitude * 1e8;
    const auto scaled = static_cast<std::uint64_t>(units + 0.5);
    if (std::fabs(units - static_cast<double>(scaled)) > units * 4e-16 ||
        static_cast<double>(scaled) / 1e8 != magnitude)
        return nullptr;
    // The digits of scaled, the last eight after the point, trailing zeros
    // of those dropped (with the point when all are zeros).
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, scaled).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    if (value < 0)
        *out++ = '-';
    const char* fraction = end - std::min<std::size_t>(count, 8);
    if (count <= 8) {
        *out++ = '0';
    } else {
        std::memcpy(out, digits, count - 8);
        out += count - 8;
    }
    while (end > fraction && end[-1] == '0')
        --end;
    if (end == fraction)
        return out;
    *out++ = '.';
    if (count < 8) {
        std::memset(out, '0', 8 - count);
        out += 8 - count;
    }
    std::memcpy(out, fraction, static_cast<std::size_t>(end - fraction));
    return out + (end - fraction);
}

} // namespace

char* WriteGeneralNumber(char* out, double value)
{
    if (value == 0 || !std::isfinite(value)) {
        *out++ = '0';
        return out;
    }
    if (char* end = ShortDecimalText(out, value))
        return end;
    if (char* end = RoundedShortestText(out, value))
        return end;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    return GeneralFromDigits(
        out, ParseScientific(std::string_view(text, static_cast<std::size_t>(result.ptr - text))));
}

std::string GeneralNumberText(double value)
{
    char text[kGeneralNumberMaxSize];
    return std::string(text, WriteGeneralNumber(text, value));
}

std::optional<double> ReadNumber(std::string_view text)
{
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    // Only the characters of a decimal number: this keeps out "inf", "nan"
    // and the like, which the conversion below would otherwise accept.
    if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string TwoDecimalsText(double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        value = 0;
    // Fifteen significant digits first: d.dddddddddddddde±x
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view sci(text, static_cast<std::size_t>(result.ptr - text));
    const auto ePos = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, ePos))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    // Keep the digits down to the hundredths, halves away from zero.
    const int keep = exponent + 3;
    std::string kept;
    if (keep >= 0) {
        kept =
            digits.substr(0, static_cast<std::size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
        while (static_cast<int>(kept.size()) < keep)
            kept += '0';
        const bool roundUp =
            keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
        if (roundUp) {
            int i = static_cast<int>(kept.size()) - 1;
            while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
                kept[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0)
                ++kept[static_cast<std::size_t>(i)];
            else
                kept.insert(kept.begin(), '1');
        }
    }
    while (kept.size() < 3)
        kept.insert(kept.begin(), '0');
    const bool isZero = kept.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !isZero) ? "-" : "";
    out += kept.substr(0, kept.size() - 2);
    out += decimalSeparator;
    out += kept.substr(kept.size() - 2);
    return out;
}

std::string WholeNumberText(double value)
{
    if (!std::isfinite(value))
        return "0";
    const double rounded = std::nearbyint(value); // the default mode: halves to even
    if (rounded == 0)
        return "0";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 0);
    return std::string(text, result.ptr);
}

std::string DisplayText(DisplayRule rule, double value, char decimalSeparator)
{
    switch (rule) {
    case DisplayRule::TwoDecimals: return TwoDecimalsText(value, decimalSeparator);
    case DisplayRule::WholeNumber: return WholeNumberText(value);
    case DisplayRule::TrueFalse: return value != 0 ? "True" : "False";
    }
    return {};
}

std::array<std::string, 2> ExtremeValueTexts(const ParameterRow& param, char decimalSeparator)
{
    return {DisplayText(param.display, ValueOfRaw(param, RawMinimum(param)), decimalSeparator),
            DisplayText(param.display, ValueOfRaw(param, RawMaximum(param)), decimalSeparator)};
}

} // namespace orvex

#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace orvex {

namespace {

// The general form of %.15G from the value's scientific text with 15
// significant digits ("-d.dddddddddddddde+XX"): trailing zeros dropped,
// fixed notation for exponents -4 to 14, otherwise d.dddE+XX.
std::string GeneralFromScientific(std::string_view sci)
{
    const bool negative = !sci.empty() && sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    char digits[24];
    std::size_t count = 0;
    for (const char c : sci.substr(0, e))
        if (c != '.' && count < sizeof digits)
            digits[count++] = c;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        out += 'E';
        out += exponent < 0 ? '-' : '+';
        const int power = std::abs(exponent);
        if (power < 10)
            out += '0';
        out += std::to_string(power);
    } else if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (count <= whole) {
            out.append(digits, count);
            out.append(whole - count, '0');
        } else {
            out.append(digits, whole);
            out += '.';
            out.append(digits + whole, count - whole);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
    }
    return out;
}

// The commonest case, quickly: value is the double nearest a decimal of at
// most 8 places, from 0.0001 to below 1E+7.
// Decoded values are mostly such (raw counts over 50, 1000, 256 and the
// like); then that decimal is the shortest text that reads back as value,
// and so the value rounded to 15 digits. Empty otherwise.
std::string ShortDecimalText(double value)
{
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e7))
        return {};
    // In units of 1E-8 the value lies within rounding of a whole number;
    // its trailing zeros give the places. One division then proves it.
    const double units = magnitude * 1e8;
    auto scaled = static_cast<std::uint64_t>(units + 0.5);
    if (std::fabs(units - static_cast<double>(scaled)) > units * 4e-16)
        return {};
    int places = 8;
    while (places > 0 && scaled % 10 == 0) {
        scaled /= 10;
        --places;
    }
    if (static_cast<double>(scaled) / kPowers[places] != magnitude)
        return {};
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, scaled).ptr;
    const auto count = static_cast<int>(end - digits);
    std::string out = value < 0 ? "-" : "";
    if (count <= places) {
        out += "0.";
        out.append(static_cast<std::size_t>(places - count), '0');
        out.append(digits, end);
    } else {
        out.append(digits, end - places);
        if (places > 0) {
            out += '.';
            out.append(end - places, end);
        }
    }
    return out;
}

} // namespace

std::string GeneralNumberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return "0";
    if (std::string decimal = ShortDecimalText(value); !decimal.empty())
        return decimal;
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    return GeneralFromScientific(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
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

} // namespace orvex

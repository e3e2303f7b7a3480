#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orvex {

std::string GeneralNumberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return "0";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    std::string out(text, result.ptr);
    for (char& c : out)
        if (c == 'e')
            c = 'E';
    return out;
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

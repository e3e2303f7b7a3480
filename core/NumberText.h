// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts that do not depend on the desktop's regional settings.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ParameterCatalogue.h"

namespace orvex {

// General number form: at most 15 significant digits, "." as separator, no
// trailing zeros, no point for whole numbers, exponent form (1E-05, 1.5E+16)
// below 0.0001 and from 1E+15.
std::string GeneralNumberText(double value);

// The longest text GeneralNumberText gives ("-1.23456789012346E-308" is 22).
inline constexpr std::size_t kGeneralNumberMaxSize = 24;

// The same text written to out, which has room for kGeneralNumberMaxSize
// characters; returns the end of what was written. Nothing is allocated.
char* WriteGeneralNumber(char* out, double value);

// The double a field spells: optional minus, digits, optional point and
// digits, optional exponent. Empty when the text is not such a number.
std::optional<double> ReadNumber(std::string_view text);

// "0.00": the value taken to 15 significant digits, then rounded to two
// decimals, halves away from zero; decimalSeparator between the parts.
std::string TwoDecimalsText(double value, char decimalSeparator = '.');

// A whole number, halves to the even neighbour: "-2", "272".
std::string WholeNumberText(double value);

// How the parameter panel shows a value of a parameter with this rule.
std::string DisplayText(DisplayRule rule, double value, char decimalSeparator = '.');

// What the panel shows for the values of the parameter's smallest and
// largest raw integers (RawMinimum, RawMaximum): between them lie the
// widest texts the parameter can produce, its sign included.
std::array<std::string, 2> ExtremeValueTexts(const ParameterRow& param, char decimalSeparator = '.');

} // namespace orvex

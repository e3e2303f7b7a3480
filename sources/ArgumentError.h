// SPDX-License-Identifier: GPL-3.0-or-later
// A command line that cannot be understood, told the same way by every tool:
//
//   <tool>: <what is wrong>
//   Try '<tool> --help'.
//
// on standard error, and the exit status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvex {

// The exit status of a run whose command line cannot be understood.
inline constexpr int kExitBadArguments = 2;

// What is wrong with a command line: the one line that says so, and the
// option it is about (empty when it is about the line as a whole, as "no
// input files" is).
class ArgumentError : public std::runtime_error {
public:
    explicit ArgumentError(const std::string& message, std::string option = {});

    const std::string& option() const noexcept { return m_option; }

private:
    std::string m_option;
};

// The two lines above for message.
std::string ArgumentErrorText(std::string_view tool, std::string_view message);

// Writes the two lines to standard error; returns kExitBadArguments.
int ReportArgumentError(std::string_view tool, std::string_view message);

// A whole number from low to high, as a user writes it: "16", "+16", "16."
// or "16.0"; nothing for anything else ("16.5", "0x10", " 16", "").
std::optional<std::int64_t> ReadWholeNumber(std::string_view text, std::int64_t low, std::int64_t high);

} // namespace orvex

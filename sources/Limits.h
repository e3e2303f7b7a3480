// SPDX-License-Identifier: GPL-3.0-or-later
// Limits: per parameter a warning range and a critical range in engineering
// units (after the catalogue's divisors), read from limits.ini, and the rule
// that judges a value against them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ParameterCatalogue.h"

namespace orvex {

inline constexpr const char* kLimitsFileName = "limits.ini";
// A limits file is a few kilobytes; a larger one is refused unread.
inline constexpr std::size_t kLimitsFileMaxBytes = std::size_t{1} << 20;

// One line of limits.ini: CAPTION = CRITICAL_LOW, WARNING_LOW, WARNING_HIGH,
// CRITICAL_HIGH. An empty field is no limit on that side.
struct ParameterLimits {
    std::optional<double> criticalLow;
    std::optional<double> warningLow;
    std::optional<double> warningHigh;
    std::optional<double> criticalHigh;
    friend bool operator==(const ParameterLimits&, const ParameterLimits&) = default;
};

// Ordered: a worse level compares greater.
enum class LimitLevel : std::uint8_t { Nominal, Warning, Critical };
enum class LimitSide : std::uint8_t { None, Low, High };

struct LimitJudgement {
    LimitLevel level = LimitLevel::Nominal;
    LimitSide side = LimitSide::None;
    // How far the value lies outside the warning range; 0 when nominal.
    double excess = 0;
};

// The level of value:
// - critical when value < criticalLow or value > criticalHigh;
// - nominal when warningLow <= value <= warningHigh;
// - a warning otherwise.
// A warning side left open while its critical side is set has its warning
// limit at the critical one, so that a critical value is never inside the
// warning range. A value that is not a number is nominal.
LimitJudgement JudgeValue(const ParameterLimits& limits, double value);

// "warning" or "critical" ("nominal" for Nominal).
std::string_view LevelName(LimitLevel level);
// "warning high", "critical low"...; empty when nominal.
std::string JudgementText(const LimitJudgement& judgement);

// The limits of every parameter that has a line.
class LimitsTable {
public:
    // nullptr when the parameter has no limits (or index is outside 1 to 73).
    const ParameterLimits* of(int index) const;
    void set(int index, const ParameterLimits& limits);
    bool empty() const;
    // Gives every parameter that has no limits here those of other.
    void fillFrom(const LimitsTable& other);
    LimitJudgement judge(int index, double value) const;

private:
    std::array<std::optional<ParameterLimits>, kParameterCount + 1> m_rows{};
};

// A line of a limits file that was skipped, and why.
struct LimitsProblem {
    int line = 0;
    std::string reason;
};

// The limits of a limits.ini text. A bad line is named in problems, with its
// line number, and skipped; the other lines still hold:
// - '#' starts a comment; blank lines are skipped;
// - the caption, before the first '=', is looked up by ParameterByCaption
//   (letters in either case);
// - four fields, each empty or a number (optional sign, digits, point,
//   exponent), in the order critical low <= warning low <= warning high <=
//   critical high among those given;
// - a caption given twice: the first line holds, the later one is a problem.
// Lines end in LF, CR LF or CR; a leading UTF-8 byte order mark is ignored.
LimitsTable ParseLimitsText(std::string_view text, std::vector<LimitsProblem>* problems = nullptr);

// The line for a parameter's limits, as ParseLimitsText reads it back:
// "Bat0 Volt = 7.2, 7.5, 8.4, 8.6".
std::string LimitsLine(const ParameterRow& param, const ParameterLimits& limits);

// Where limits are looked up, in order; the first file that has a line for a
// parameter gives its limits (later files fill in what earlier ones leave out).
struct LimitsLookup {
    // --limits FILE or LIMITS_PATH: must be readable when given.
    std::string chosenFile;
    // The user's configuration folder (see UserConfigurationDirectory in
    // AppFolders.h).
    std::string userDirectory;
    // The program's folder: limits.ini there, else the installed copy in
    // ../share/orvex/ beside it.
    std::string programDirectory;
};

struct LoadedLimits {
    LimitsTable table;
    // The files read, in lookup order.
    std::vector<std::string> files;
    // "FILE:LINE: reason" for each bad line, "FILE: reason" for a chosen file
    // that cannot be read.
    std::vector<std::string> problems;
    // The chosen file could not be read.
    bool chosenFileMissing = false;
};

LoadedLimits LoadLimits(const LimitsLookup& lookup);

// The limits a command-line tool judges by: chosenFile (its --limits FILE),
// then the user's configuration folder, then the limits installed with the
// program. Its problems, and that no file was found, are for the tool to say;
// chosenFileMissing set: the run must stop.
LoadedLimits LoadToolLimits(const std::string& chosenFile);

// Reads a limits file of at most kLimitsFileMaxBytes (a regular file only).
// Empty with reason set when it cannot be read.
std::optional<std::string> ReadLimitsFile(const std::string& path, std::string* reason);

} // namespace orvex

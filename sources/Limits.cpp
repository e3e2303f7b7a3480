// SPDX-License-Identifier: GPL-3.0-or-later
#include "Limits.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

#include "AppFolders.h"
#include "FileSelection.h"
#include "NumberText.h"
#include "SafeFiles.h"
#include "SettingsText.h"

namespace orvex {

namespace {

// The limits of one line's fields; a reason when they are not.
std::optional<ParameterLimits> ParseFields(std::string_view text, std::string& reason)
{
    // Each field stays empty (no limit) unless it holds text; count goes on past the fourth field,
    // which is only counted, so "1,2,3,4,5" is refused as having 5 fields rather than parsed up to
    // its fourth.
    std::array<std::optional<double>, 4> fields;
    std::size_t count = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view field = TrimmedBlanks(text.substr(0, comma));
        if (count < fields.size() && !field.empty()) {
            const auto number = ReadNumber(field);
            // A number that reads as infinite or not-a-number is refused like text that is no
            // number at all.
            if (!number || !std::isfinite(*number)) {
                reason = "not a number: \"" + std::string(field) + "\"";
                return std::nullopt;
            }
            fields[count] = *number;
        }
        ++count;
        // A text with no comma still makes one field, so an empty right-hand side counts 1 field
        // and is refused.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (count != fields.size()) {
        reason = "needs four fields (critical low, warning low, warning high, critical high), not " +
                 std::to_string(count);
        return std::nullopt;
    }
    // Only given fields are compared, each with the last given one before it, and equal limits
    // pass: ", 7.5, , 7.2" fails since 7.2 < 7.5, while "7, 7, , " holds.
    std::optional<double> previous;
    for (const auto& field : fields) {
        if (!field)
            continue;
        if (previous && *field < *previous) {
            reason = "limits out of order: critical low <= warning low <= warning high <= critical high";
            return std::nullopt;
        }
        previous = field;
    }
    return ParameterLimits{fields[0], fields[1], fields[2], fields[3]};
}

// The shortest text that reads back as the same double.
std::string FieldText(const std::optional<double>& value)
{
    if (!value)
        return {};
    char text[32];
    // to_chars without a precision writes the shortest digits that read back as the same double;
    // 32 chars hold any such text.
    const auto result = std::to_chars(text, text + sizeof text, *value);
    return std::string(text, result.ptr);
}

} // namespace

LimitJudgement JudgeValue(const ParameterLimits& limits, double value)
{
    // An open warning side takes its critical limit, so with criticalLow 7.2 and no warningLow a
    // value of 7.0 is critical low with excess 0.2. A NaN fails every comparison and stays
    // nominal.
    const std::optional<double> low = limits.warningLow ? limits.warningLow : limits.criticalLow;
    const std::optional<double> high = limits.warningHigh ? limits.warningHigh : limits.criticalHigh;
    LimitJudgement judgement;
    if (low && value < *low) {
        judgement.side = LimitSide::Low;
        judgement.excess = *low - value;
        // Below the warning limit but not below the critical one is a warning: with limits 7.2,
        // 7.5 a value of 7.3 is warning low, excess 0.2.
        judgement.level =
            limits.criticalLow && value < *limits.criticalLow ? LimitLevel::Critical : LimitLevel::Warning;
    } else if (high && value > *high) {
        judgement.side = LimitSide::High;
        judgement.excess = value - *high;
        judgement.level =
            limits.criticalHigh && value > *limits.criticalHigh ? LimitLevel::Critical : LimitLevel::Warning;
    }
    return judgement;
}

std::string_view LevelName(LimitLevel level)
{
    switch (level) {
    case LimitLevel::Nominal: return "nominal";
    case LimitLevel::Warning: return "warning";
    case LimitLevel::Critical: return "critical";
    }
    return {};
}

std::string JudgementText(const LimitJudgement& judgement)
{
    if (judgement.level == LimitLevel::Nominal)
        return {};
    return std::string(LevelName(judgement.level)) + (judgement.side == LimitSide::Low ? " low" : " high");
}

const ParameterLimits* LimitsTable::of(int index) const
{
    // The parameter index is the row itself; m_rows has kParameterCount + 1 rows so every valid
    // index has one.
    if (!IsParameterIndex(index))
        return nullptr;
    const auto& row = m_rows[static_cast<std::size_t>(index)];
    return row ? &*row : nullptr;
}

void LimitsTable::set(int index, const ParameterLimits& limits)
{
    if (IsParameterIndex(index))
        m_rows[static_cast<std::size_t>(index)] = limits;
}

bool LimitsTable::empty() const
{
    for (const auto& row : m_rows)
        if (row)
            return false;
    return true;
}

void LimitsTable::fillFrom(const LimitsTable& other)
{
    // Rows already set are kept, so the table filled first wins; LoadLimits reads files in lookup
    // order for this reason.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i])
            m_rows[i] = other.m_rows[i];
}

LimitJudgement LimitsTable::judge(int index, double value) const
{
    const ParameterLimits* limits = of(index);
    return limits ? JudgeValue(*limits, value) : LimitJudgement{};
}

LimitsTable ParseLimitsText(std::string_view text, std::vector<LimitsProblem>* problems)
{
    LimitsTable table;
    // lineOf holds, per parameter index, the number of the first line that gave its limits; 0
    // means none yet.
    std::array<int, kParameterCount + 1> lineOf{};
    const auto problem = [&](int line, std::string reason) {
        if (problems)
            problems->push_back({line, std::move(reason)});
    };
    ForEachSettingsLine(text, [&](std::string_view line, int number) {
        // Everything from the first '#' on is dropped, so neither a caption nor a number can hold
        // '#'.
        line = TrimmedBlanks(line.substr(0, line.find('#')));
        if (line.empty())
            return;
        // The caption ends at the first '=', so a caption cannot contain one.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(number, "not CAPTION = CRITICAL_LOW, WARNING_LOW, WARNING_HIGH, CRITICAL_HIGH");
            return;
        }
        const std::string_view caption = TrimmedBlanks(line.substr(0, equals));
        const ParameterRow* param = ParameterByCaption(caption);
        if (!param) {
            problem(number, "no parameter is called \"" + std::string(caption) + "\"");
            return;
        }
        std::string reason;
        const auto limits = ParseFields(line.substr(equals + 1), reason);
        if (!limits) {
            problem(number, std::string(caption) + ": " + reason);
            return;
        }
        int& first = lineOf[static_cast<std::size_t>(param->index)];
        if (first != 0) {
            problem(number, std::string(caption) + ": given again; line " + std::to_string(first) + " holds");
            return;
        }
        first = number;
        table.set(param->index, *limits);
    });
    return table;
}

std::string LimitsLine(const ParameterRow& param, const ParameterLimits& limits)
{
    // An empty limit gives an empty field, as in "X = , 7.5, 8.4, ", which ParseFields reads back
    // as no limit on that side.
    return std::string(param.caption) + " = " + FieldText(limits.criticalLow) + ", " +
           FieldText(limits.warningLow) + ", " + FieldText(limits.warningHigh) + ", " +
           FieldText(limits.criticalHigh);
}

std::optional<std::string> ReadLimitsFile(const std::string& path, std::string* reason)
{
    InputFile file(path);
    if (!file.isOpen()) {
        if (reason)
            *reason = file.error();
        return std::nullopt;
    }
    // The size is checked before reading and again after, since the buffer is one byte larger than
    // the limit: a file that grew past it since this check fills that extra byte and is refused
    // too.
    if (file.size() > kLimitsFileMaxBytes) {
        if (reason)
            *reason = "larger than " + std::to_string(kLimitsFileMaxBytes / 1024) + " KiB; not read";
        return std::nullopt;
    }
    std::string text(kLimitsFileMaxBytes + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const std::size_t got = file.read(
            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()) + size, text.size() - size));
        // Reading stops at the first read that returns nothing; a read error behind that is caught
        // by the error() check below.
        if (got == 0)
            break;
        size += got;
    }
    if (size > kLimitsFileMaxBytes) {
        if (reason)
            *reason = "larger than " + std::to_string(kLimitsFileMaxBytes / 1024) + " KiB; not read";
        return std::nullopt;
    }
    if (!file.error().empty()) {
        if (reason)
            *reason = file.error();
        return std::nullopt;
    }
    text.resize(size);
    return text;
}

LoadedLimits LoadLimits(const LimitsLookup& lookup)
{
    LoadedLimits loaded;
    // readOne returns whether the file was read; an unreadable file is a problem only when it is
    // the chosen one, since the other places are optional.
    const auto readOne = [&](const std::string& path, bool chosen) {
        std::string reason;
        const auto text = ReadLimitsFile(path, &reason);
        if (!text) {
            if (chosen) {
                loaded.problems.push_back(path + ": " + reason);
                loaded.chosenFileMissing = true;
            }
            return false;
        }
        std::vector<LimitsProblem> problems;
        loaded.table.fillFrom(ParseLimitsText(*text, &problems));
        for (const LimitsProblem& p : problems)
            loaded.problems.push_back(path + ":" + std::to_string(p.line) + ": " + p.reason);
        loaded.files.push_back(path);
        return true;
    };
    if (!lookup.chosenFile.empty())
        readOne(lookup.chosenFile, true);
    if (!lookup.userDirectory.empty())
        readOne(JoinPath(lookup.userDirectory, kLimitsFileName), false);
    // The installed copy is tried only when the program folder has no readable limits.ini; a
    // program folder /opt/x/bin gives /opt/x/share/orvex/limits.ini.
    if (!lookup.programDirectory.empty() &&
        !readOne(JoinPath(lookup.programDirectory, kLimitsFileName), false)) {
        const std::string share = JoinPath(
            JoinPath(JoinPath(ParentDirectory(lookup.programDirectory), "share"), "orvex"), kLimitsFileName);
        readOne(share, false);
    }
    return loaded;
}

LoadedLimits LoadToolLimits(const std::string& chosenFile)
{
    LoadedLimits limits = LoadLimits({chosenFile, UserConfigurationDirectory(), RunningProgramDirectory()});
    // A missing chosen file already has its own problem listed, so the no-file note is added only
    // when that did not happen and nothing was read.
    if (!limits.chosenFileMissing && limits.files.empty())
        limits.problems.push_back("no limits file found; no value is judged");
    return limits;
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterCatalogue.h"

#include "IndexError.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// Every group has one member in each colour slot, all of one kind.
constexpr bool GroupsAreWhole()
{
    // Each grouped row scans the whole table for rows of its group. The group must have exactly
    // three members, all of the row's kind, and their colour slots must set bits 0, 1 and 2. For
    // example, slots 0, 1 and 2 give 1|2|4 = 7, while slots 0, 0 and 1 give 3 and fail.
    for (const ParameterRow& param : ParameterCatalogue) {
        if (param.group == ParameterGroup::None)
            continue;
        if (param.colourSlot < 0 || param.colourSlot > 2)
            return false;
        int members = 0;
        int slots = 0;
        for (const ParameterRow& other : ParameterCatalogue) {
            if (other.group != param.group)
                continue;
            if (other.kind != param.kind)
                return false;
            ++members;
            slots |= 1 << other.colourSlot;
        }
        if (members != 3 || slots != 7)
            return false;
    }
    return true;
}
// A table error then stops the build. GroupOf relies on this to fill all three of its entries.
static_assert(GroupsAreWhole(), "a group of three needs one member per colour slot, all of one kind");

// Row k holds parameter k + 1.
constexpr bool IndicesFollowRows()
{
    for (std::size_t k = 0; k < ParameterCatalogue.size(); ++k)
        if (ParameterCatalogue[k].index != static_cast<int>(k) + 1)
            return false;
    return true;
}
static_assert(IndicesFollowRows(), "row k must hold parameter k + 1");

} // namespace

const ParameterRow& Parameter(int index)
{
    // KindOf and GroupOf check IsParameterIndex before calling this, so they never reach the
    // throw.
    if (!IsParameterIndex(index))
        throw IndexError("parameter index", index, 1, kParameterCount);
    // The index is safe only because IndicesFollowRows holds: parameter index sits in row index -
    // 1.
    return ParameterCatalogue[static_cast<std::size_t>(index - 1)];
}

const ParameterRow* ParameterByCaption(std::string_view caption)
{
    // Only ASCII A to Z are folded, so other bytes such as those of "°" must match exactly. The
    // four-iterator std::equal also needs equal lengths, so a prefix of a caption finds nothing.
    // The first match in table order is returned.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const ParameterRow& param : ParameterCatalogue)
        if (std::equal(param.caption.begin(), param.caption.end(), caption.begin(), caption.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return &param;
    return nullptr;
}

std::optional<TelemetryKind> KindOf(int index)
{
    if (!IsParameterIndex(index))
        return std::nullopt;
    return Parameter(index).kind;
}

std::optional<std::array<int, 3>> GroupOf(int index)
{
    if (!IsParameterIndex(index) || Parameter(index).group == ParameterGroup::None)
        return std::nullopt;
    const ParameterGroup group = Parameter(index).group;
    std::array<int, 3> members{};
    for (const ParameterRow& param : ParameterCatalogue)
        if (param.group == group)
            members[static_cast<std::size_t>(param.colourSlot)] = param.index;
    return members;
}

std::string CaptionWithUnit(const ParameterRow& param)
{
    std::string text(param.caption);
    if (!param.unit.empty()) {
        text += " (";
        text += param.unit;
        text += ')';
    }
    return text;
}

double ValueOfRaw(const ParameterRow& param, int raw)
{
    double value = static_cast<double>(raw);
    // The raw value is divided by each divisor in turn. For Bat0 Volt, raw 7400 becomes 3700 and
    // then 3.7.
    if (param.divisor1 != 1)
        value /= param.divisor1;
    if (param.divisor2 != 1)
        value /= param.divisor2;
    return value;
}

double DecodeValue(const ParameterRow& param, const FrameBufferBytes& buffer)
{
    return ValueOfRaw(param, ReadRaw(param, buffer));
}

int RawMinimum(const ParameterRow& param)
{
    switch (param.reader) {
    case FieldReader::S8: return -128;
    case FieldReader::S16: return -32768;
    // Unsigned readers and the bit reader start at 0.
    default: return 0;
    }
}

int RawMaximum(const ParameterRow& param)
{
    switch (param.reader) {
    case FieldReader::S8: return 127;
    case FieldReader::U8: return 255;
    case FieldReader::S16: return 32767;
    case FieldReader::U16: return 65535;
    case FieldReader::Bit: return 1;
    }
    // Reached only for a reader value outside the enum.
    return 0;
}

int EncodeValue(const ParameterRow& param, double value, FrameBufferBytes& buffer)
{
    // The value is multiplied by both divisors. For Solar X+ Curr, 12.34 mA gives 617.
    double scaled = value * param.divisor1 * param.divisor2;
    if (!std::isfinite(scaled))
        scaled = 0;
    // std::round sends halves away from zero, and the clamp keeps the cast in int range. For Solar
    // X+ Curr, 1000 mA scales to 50000 and is clamped to 32767.
    const int raw = static_cast<int>(
        std::clamp(std::round(scaled), double(RawMinimum(param)), double(RawMaximum(param))));
    auto& first = buffer.at(static_cast<std::size_t>(param.firstByte));
    switch (param.reader) {
    case FieldReader::S8:
    // A negative S8 raw keeps its two's-complement byte, so -1 is written as 0xFF.
    case FieldReader::U8: first = static_cast<std::uint8_t>(raw & 0xFF); break;
    case FieldReader::S16:
    case FieldReader::U16:
        // The low byte goes first. For example, 617 (0x269) is written as 0x69 and then 0x02.
        first = static_cast<std::uint8_t>(raw & 0xFF);
        buffer.at(static_cast<std::size_t>(param.firstByte) + 1) =
            static_cast<std::uint8_t>((raw >> 8) & 0xFF);
        break;
    case FieldReader::Bit: {
        // Only the mask's bit changes, so the other flags sharing the byte, such as byte 37, are
        // kept.
        const auto mask = static_cast<std::uint8_t>(1u << param.bit);
        first = raw ? static_cast<std::uint8_t>(first | mask) : static_cast<std::uint8_t>(first & ~mask);
        break;
    }
    }
    return raw;
}

} // namespace orvex

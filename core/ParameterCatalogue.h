// SPDX-License-Identifier: GPL-3.0-or-later
// The 73 telemetry parameters as one declarative table. Decoding, captions,
// units, the display rule, export headers and the simulator's encoder all read
// this table; no parameter has code of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FrameBuffer.h"

namespace orvex {

enum class TelemetryKind : std::uint8_t { Eps, Adcs };

enum class FieldReader : std::uint8_t { S8, U8, S16, U16, Bit };

enum class DisplayRule : std::uint8_t {
    TwoDecimals, // "0.00"
    WholeNumber, // rounded, halves to even
    TrueFalse,   // "True" when not 0
};

// The groups of three that the chart draws together (Shift or the right
// mouse button while selecting one of them).
enum class ParameterGroup : std::uint8_t {
    None,
    SolarPlusCurr,  // Solar X+, Y+, Z+ Curr
    SolarMinusCurr, // Solar X-, Y-, Z- Curr
    Spinrate,
    MagField,
    SunDir,
    TorqueRw,
    MagMoment,
    TorqueRwMfr,
    RotationRwMfr,
};

// Where the parameter's cell is on the panel; Hidden cells are filled like
// the others but never shown.
enum class PanelPage : std::uint8_t { Eps, Adcs, Hidden };

struct ParameterRow {
    int index;
    std::string_view caption;
    std::string_view unit; // empty: no unit label
    TelemetryKind kind;
    int firstByte;
    FieldReader reader;
    int bit;         // FieldReader::Bit only
    double divisor1; // 1 = none; applied first
    double divisor2; // 1 = none; applied second
    DisplayRule display;
    ParameterGroup group; // None: charted on its own only
    int colourSlot;       // 0 to 2: the member's series and colour within its group
    PanelPage page;
};

inline constexpr int kParameterCount = 73;

namespace catalogue_detail {
using K = TelemetryKind;
using R = FieldReader;
using D = DisplayRule;
using G = ParameterGroup;
using P = PanelPage;
// clang-format off
inline constexpr std::array<ParameterRow, kParameterCount> kRows{{
    // idx caption              unit    kind    byte reader bit div1       div2   display          group             slot page
    { 1, "Solar X+ Curr",      "mA",    K::Eps,  28, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarPlusCurr,  0, P::Eps},
    { 2, "Solar X- Curr",      "mA",    K::Eps,  30, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarMinusCurr, 0, P::Eps},
    { 3, "Solar Y+ Curr",      "mA",    K::Eps,  32, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarPlusCurr,  1, P::Eps},
    { 4, "Solar Y- Curr",      "mA",    K::Eps,  34, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarMinusCurr, 1, P::Eps},
    { 5, "Solar Z+ Curr",      "mA",    K::Eps,  36, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarPlusCurr,  2, P::Eps},
    { 6, "Solar Z- Curr",      "mA",    K::Eps,  38, R::S16, 0, 50,        1,     D::TwoDecimals,  G::SolarMinusCurr, 2, P::Eps},
    { 7, "Main Solar Volt",    "V",     K::Eps,  40, R::S16, 0, 1000,      1,     D::TwoDecimals,  G::None,           0, P::Eps},
    { 8, "Bat0 Volt",          "V",     K::Eps,  42, R::S16, 0, 2,         1000,  D::TwoDecimals,  G::None,           0, P::Eps},
    { 9, "Chrg 0 In Curr",     "mA",    K::Eps,  44, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {10, "Chrg 0 Out Curr",    "mA",    K::Eps,  46, R::S16, 0, 6,         1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {11, "Bat1 Volt",          "V",     K::Eps,  48, R::S16, 0, 2,         1000,  D::TwoDecimals,  G::None,           0, P::Eps},
    {12, "Chrg 1 In Curr",     "mA",    K::Eps,  50, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {13, "Chrg 1 Out Curr",    "mA",    K::Eps,  52, R::S16, 0, 6,         1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {14, "Unreg Bus Volt",     "V",     K::Eps,  54, R::S16, 0, 2,         1000,  D::TwoDecimals,  G::None,           0, P::Eps},
    {15, "3V3 Bus Volt",       "V",     K::Eps,  56, R::S16, 0, 8,         1000,  D::TwoDecimals,  G::None,           0, P::Eps},
    {16, "5V Bus Volt",        "V",     K::Eps,  58, R::S16, 0, 5,         1000,  D::TwoDecimals,  G::None,           0, P::Eps},
    {17, "Bat0 Temp",          "C",     K::Eps,  60, R::S16, 0, 256,       1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {18, "Bat1 Temp",          "C",     K::Eps,  62, R::S16, 0, 256,       1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {19, "OBC Sens Temp",      "C",     K::Eps,  64, R::S16, 0, 1,         1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {20, "OBC Curr",           "mA",    K::Eps,  66, R::U16, 0, 1,         1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {21, "OBC Volt",           "V",     K::Eps,  68, R::U16, 0, 1000,      1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {22, "Bat0 Chrg Curr",     "mA",    K::Eps,  70, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {23, "Bat0 Dischr Curr",   "mA",    K::Eps,  72, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {24, "Bat1 Chrg Curr",     "mA",    K::Eps,  74, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {25, "Bat1 Dischc Curr",   "mA",    K::Eps,  76, R::S16, 0, 12,        1,     D::TwoDecimals,  G::None,           0, P::Eps},
    {26, "Act ADCS Mode",      "",      K::Adcs, 28, R::S8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {27, "Att Determ State",   "",      K::Adcs, 29, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {28, "Sensor GA",          "",      K::Adcs, 30, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {29, "Sensor MFSA",        "",      K::Adcs, 31, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {30, "Sensor SUSEA",       "",      K::Adcs, 32, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {31, "Sensor RWA",         "",      K::Adcs, 33, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {32, "Sensor MATA",        "",      K::Adcs, 34, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {33, "Auto Corr MFS",      "",      K::Adcs, 35, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {34, "Auto Corr SUSE",     "",      K::Adcs, 36, R::U8,  0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {35, "Track IGRF MFS",     "",      K::Adcs, 37, R::Bit, 0, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {36, "Track Alb SUSE",     "",      K::Adcs, 37, R::Bit, 1, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {37, "Albedo SUSE1",       "",      K::Adcs, 37, R::Bit, 2, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {38, "Albedo SUSE2",       "",      K::Adcs, 37, R::Bit, 3, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {39, "Albedo SUSE3",       "",      K::Adcs, 37, R::Bit, 4, 1,         1,     D::TrueFalse,    G::None,           0, P::Hidden},
    {40, "Albedo SUSE4",       "",      K::Adcs, 37, R::Bit, 5, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {41, "Albedo SUSE5",       "",      K::Adcs, 37, R::Bit, 6, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {42, "Albedo SUSE6",       "",      K::Adcs, 37, R::Bit, 7, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {43, "Auto Virt MFSA",     "",      K::Adcs, 38, R::Bit, 0, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {44, "Auto Virt SUSEA",    "",      K::Adcs, 38, R::Bit, 1, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {45, "Narrow Vect",        "",      K::Adcs, 38, R::Bit, 2, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {46, "Mismatch Vect",      "",      K::Adcs, 38, R::Bit, 3, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
    {47, "Spinrate X",         "°/s",   K::Adcs, 39, R::S16, 0, 260,       1,     D::TwoDecimals,  G::Spinrate,       0, P::Adcs},
    {48, "Spinrate Y",         "°/s",   K::Adcs, 41, R::S16, 0, 260,       1,     D::TwoDecimals,  G::Spinrate,       1, P::Adcs},
    {49, "Spinrate Z",         "°/s",   K::Adcs, 43, R::S16, 0, 260,       1,     D::TwoDecimals,  G::Spinrate,       2, P::Adcs},
    {50, "MagField X",         "nT",    K::Adcs, 45, R::S16, 0, 0.1,       1,     D::TwoDecimals,  G::MagField,       0, P::Hidden},
    {51, "MagField Y",         "nT",    K::Adcs, 47, R::S16, 0, 0.1,       1,     D::TwoDecimals,  G::MagField,       1, P::Hidden},
    {52, "MagFiled Z",         "nT",    K::Adcs, 49, R::S16, 0, 0.1,       1,     D::TwoDecimals,  G::MagField,       2, P::Hidden},
    {53, "Sun Dir X",          "mm",    K::Adcs, 51, R::S16, 0, 32000,     1,     D::TwoDecimals,  G::SunDir,         0, P::Hidden},
    {54, "Sun Dir Y",          "mm",    K::Adcs, 53, R::S16, 0, 32000,     1,     D::TwoDecimals,  G::SunDir,         1, P::Hidden},
    {55, "Sun Dir Z",          "mm",    K::Adcs, 55, R::S16, 0, 32000,     1,     D::TwoDecimals,  G::SunDir,         2, P::Hidden},
    {56, "Torg RW X",          "µNm",   K::Adcs, 57, R::U8,  0, 38484,     1,     D::TwoDecimals,  G::TorqueRw,       0, P::Hidden},
    {57, "Torq RW Y",          "µNm",   K::Adcs, 58, R::U8,  0, 38484,     1,     D::TwoDecimals,  G::TorqueRw,       1, P::Hidden},
    {58, "Torq RW Z",          "µNm",   K::Adcs, 59, R::U8,  0, 38484,     1,     D::TwoDecimals,  G::TorqueRw,       2, P::Hidden},
    {59, "Mag Moment X",       "Am²",   K::Adcs, 60, R::U8,  0, 127,       1,     D::TwoDecimals,  G::MagMoment,      0, P::Hidden},
    {60, "Mag Moment Y",       "Am²",   K::Adcs, 61, R::U8,  0, 127,       1,     D::TwoDecimals,  G::MagMoment,      1, P::Adcs},
    {61, "Mag Moment Z",       "Am²",   K::Adcs, 62, R::U8,  0, 127,       1,     D::TwoDecimals,  G::MagMoment,      2, P::Adcs},
    {62, "Torq RW X MFR",      "µNm",   K::Adcs, 63, R::S16, 0, 9696969,   1,     D::TwoDecimals,  G::TorqueRwMfr,    0, P::Adcs},
    {63, "Torq RW Y MFR",      "µNm",   K::Adcs, 65, R::S16, 0, 9696969,   1,     D::TwoDecimals,  G::TorqueRwMfr,    1, P::Adcs},
    {64, "Torq RW Z MFR",      "µNm",   K::Adcs, 67, R::S16, 0, 9696969,   1,     D::TwoDecimals,  G::TorqueRwMfr,    2, P::Adcs},
    {65, "Rot RW X MFR",       "rpm",   K::Adcs, 69, R::U16, 0, 1,         1,     D::TwoDecimals,  G::RotationRwMfr,  0, P::Adcs},
    {66, "Rot RW Y MFR",       "rpm",   K::Adcs, 71, R::U16, 0, 1,         1,     D::TwoDecimals,  G::RotationRwMfr,  1, P::Adcs},
    {67, "Rot RW Z MFR",       "rpm",   K::Adcs, 73, R::S16, 0, 1,         1,     D::TwoDecimals,  G::RotationRwMfr,  2, P::Adcs},
    {68, "SGP4 Lat",           "°",     K::Adcs, 75, R::S16, 0, 355,       1,     D::TwoDecimals,  G::None,           0, P::Adcs},
    {69, "SGP4 Long",          "°",     K::Adcs, 77, R::S16, 0, 177,       1,     D::TwoDecimals,  G::None,           0, P::Adcs},
    {70, "SGP4 Alt",           "km",    K::Adcs, 79, R::U8,  0, 0.25,      1,     D::TwoDecimals,  G::None,           0, P::Adcs},
    {71, "Att Err Angle",      "°",     K::Adcs, 80, R::U16, 0, 177,       1,     D::TwoDecimals,  G::None,           0, P::Adcs},
    {72, "Targ Distance",      "km",    K::Adcs, 82, R::U16, 0, 1,         1,     D::WholeNumber,  G::None,           0, P::Adcs},
    {73, "Controls Act",       "",      K::Adcs, 83, R::Bit, 0, 1,         1,     D::TrueFalse,    G::None,           0, P::Adcs},
}};
// clang-format on
} // namespace catalogue_detail

// The whole table, row k holding parameter k + 1.
inline constexpr const std::array<ParameterRow, kParameterCount>& ParameterCatalogue =
    catalogue_detail::kRows;

// The parameter selected and charted after every file read, and followed
// by live data while none is selected, and charted first by the History
// window: 17, Bat0 Temp.
inline constexpr int kDefaultParameter = 17;

inline constexpr bool IsParameterIndex(int index)
{
    return index >= 1 && index <= kParameterCount;
}

// The row of parameter index (1 to 73); throws IndexError otherwise.
const ParameterRow& Parameter(int index);

// The row whose caption is caption, letters A to Z in either case ("bat0
// temp" names Bat0 Temp); nullptr when there is none. Every place that takes
// a caption from a user (limits.ini, --history, --anomaly) looks it up here;
// blanks around it are the caller's to trim.
const ParameterRow* ParameterByCaption(std::string_view caption);

// The kind of parameter index; nothing for an index outside 1 to 73.
std::optional<TelemetryKind> KindOf(int index);

// The parameters of a group in colour-slot order; nothing for an index
// outside 1 to 73 or a parameter of no group.
std::optional<std::array<int, 3>> GroupOf(int index);

// The caption, then " (unit)" when the parameter has a unit: "Bat0 Volt (V)".
std::string CaptionWithUnit(const ParameterRow& param);

// The reader's integer for this parameter (a bit gives 0 or 1). Inline: the
// decoder and the archive's levels read every parameter of every frame.
inline int ReadRaw(const ParameterRow& param, const FrameBufferBytes& buffer)
{
    switch (param.reader) {
    case FieldReader::S8: return ReadS8(buffer, param.firstByte);
    case FieldReader::U8: return ReadU8(buffer, param.firstByte);
    case FieldReader::S16: return ReadS16(buffer, param.firstByte);
    case FieldReader::U16: return ReadU16(buffer, param.firstByte);
    case FieldReader::Bit: return (ReadU8(buffer, param.firstByte) >> param.bit) & 1;
    }
    return 0;
}

// The engineering value: the reader's integer as double, divided step by step.
double DecodeValue(const ParameterRow& param, const FrameBufferBytes& buffer);

// The reverse of DecodeValue for the simulator and tests: the nearest raw
// integer for value, clamped to the reader's range, written into the buffer
// (other bits of a shared byte are kept). Returns the raw integer written.
int EncodeValue(const ParameterRow& param, double value, FrameBufferBytes& buffer);

// The range of raw integers the parameter's reader can give.
int RawMinimum(const ParameterRow& param);
int RawMaximum(const ParameterRow& param);

// The value of a raw integer, as DecodeValue computes it.
double ValueOfRaw(const ParameterRow& param, int raw);

} // namespace orvex

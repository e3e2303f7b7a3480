// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeEps and DecodeAdcs: single fields from hand-set bytes, and whole
// frames built from engineering values.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FrameBuilder.h"
#include "FrameDecoder.h"

using namespace orvex;

namespace {

// Bytes copied into the frame buffer from the given index; two-byte fields are low byte first, so
// {0x64, 0x00} is 100.
struct FieldBytes {
    int index;
    std::vector<std::uint8_t> bytes;
};

// One example: field bytes for a frame of the given kind, and the parameter values expected once
// it is decoded.
struct ExampleCase {
    const char* name;
    TelemetryKind kind;
    std::vector<FieldBytes> fields;
    std::map<int, double> expected; // parameter index -> value
};

// Worked examples: solar current raw 100 / 50 gives 2.0; battery voltage 0x2710 = 10000, halved
// then divided by 1000, gives 5.0; spin rate 0x0104 = 260 / 260 gives 1.0. A neighbouring
// parameter listed at 0 shows that it is left untouched.
const ExampleCase kExamples[] = {
    // EPS
    {"solar current 100", TelemetryKind::Eps, {{28, {0x64, 0x00}}}, {{1, 2.0}}},
    {"solar current -100", TelemetryKind::Eps, {{28, {0x9C, 0xFF}}}, {{1, -2.0}}},
    {"battery voltage halves then thousandths", TelemetryKind::Eps, {{42, {0x10, 0x27}}}, {{8, 5.0}}},
    {"OBC current unsigned", TelemetryKind::Eps, {{66, {0xFF, 0xFF}}}, {{20, 65535.0}}},
    {"OBC temperature signed", TelemetryKind::Eps, {{64, {0xFF, 0xFF}}}, {{19, -1.0}}},
    {"battery temperature", TelemetryKind::Eps, {{60, {0x00, 0x19}}}, {{17, 25.0}}},
    {"OBC voltage unsigned", TelemetryKind::Eps, {{68, {0xFF, 0xFF}}}, {{21, 65.535}}},
    {"last EPS field", TelemetryKind::Eps, {{76, {0xF4, 0xFF}}}, {{25, -1.0}, {24, 0.0}}},
    // ADCS
    {"bit field 0xA5",
     TelemetryKind::Adcs,
     {{37, {0xA5}}},
     {{35, 1}, {36, 0}, {37, 1}, {38, 0}, {39, 0}, {40, 1}, {41, 0}, {42, 1}}},
    {"four flags of byte 38", TelemetryKind::Adcs, {{38, {0xFA}}}, {{43, 0}, {44, 1}, {45, 0}, {46, 1}}},
    {"signed mode byte", TelemetryKind::Adcs, {{28, {0xFE}}}, {{26, -2.0}, {27, 0.0}}},
    {"unsigned state byte", TelemetryKind::Adcs, {{29, {0xFE}}}, {{27, 254.0}}},
    {"spin rate 260", TelemetryKind::Adcs, {{39, {0x04, 0x01}}}, {{47, 1.0}}},
    {"magnetic field divided by 0.1", TelemetryKind::Adcs, {{49, {0xFF, 0xFF}}}, {{52, -1 / 0.1}}},
    {"wheel torque single byte", TelemetryKind::Adcs, {{57, {0xFF}}}, {{56, 255 / 38484.0}}},
    {"magnetic moment single byte", TelemetryKind::Adcs, {{62, {0xFE}}}, {{61, 2.0}}},
    {"wheel speeds X and Y unsigned, Z signed",
     TelemetryKind::Adcs,
     {{69, {0xFF, 0xFF}}, {71, {0xFF, 0xFF}}, {73, {0xFF, 0xFF}}},
     {{65, 65535.0}, {66, 65535.0}, {67, -1.0}}},
    {"altitude divided by 0.25", TelemetryKind::Adcs, {{79, {100}}}, {{70, 400.0}}},
    {"byte 83 serves distance and controls",
     TelemetryKind::Adcs,
     {{82, {0x10, 0x01}}},
     {{72, 272.0}, {73, 1.0}}},
    {"distance with even high byte", TelemetryKind::Adcs, {{82, {0x10, 0x02}}}, {{72, 528.0}, {73, 0.0}}},
};

// Each example gets a fresh state, so bytes and counts from one example cannot leak into the next.
TEST(TelemetryDecoders, ExampleFieldValues)
{
    for (const ExampleCase& c : kExamples) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<DecoderState>();
        InitialiseDecoder(*state);
        // Byte 20 picks the frame kind: 0x24 gives an EPS frame and 0x00 an ADCS one.
        state->FrameBuffer[20] = c.kind == TelemetryKind::Eps ? 0x24 : 0x00;
        for (const FieldBytes& f : c.fields)
            std::copy(f.bytes.begin(), f.bytes.end(), state->FrameBuffer.begin() + f.index);
        // 84 bytes reach byte 83, the last byte any example sets, such as the high byte of the
        // field at 82.
        state->frameLength = 84;
        DecodeFrame(*state);
        for (const auto& [index, value] : c.expected) {
            SCOPED_TRACE(index);
            if (c.kind == TelemetryKind::Eps) {
                ASSERT_EQ(state->epsCount, 1);
                // Equality is exact, so each expected value is written as the same arithmetic the
                // decoder does, such as 255 / 38484.0.
                EXPECT_EQ(state->EpsStore[1].values[static_cast<std::size_t>(index)], value);
            } else {
                ASSERT_EQ(state->adcsCount, 1);
                EXPECT_EQ(state->AdcsStore[1].values[static_cast<std::size_t>(index)], value);
            }
        }
    }
}

// Every value is a whole multiple of its quantum, so it survives encoding
// exactly and must come back equal.
const std::map<int, double> kEpsValues = {
    {1, 12.5},   {2, -3.02},   {3, 0.0},     {4, 655.34}, {5, -655.36}, {6, 0.02},     {7, 7.125},
    {8, 4.1005}, {9, -0.25},   {10, 0.5},    {11, 3.6},   {12, 100.0},  {13, -5461.0}, {14, -0.0005},
    {15, 3.3},   {16, 5.005},  {17, -12.75}, {18, 127.5}, {19, -40.0},  {20, 40000.0}, {21, 3.301},
    {22, 0.75},  {23, 2730.5}, {24, -0.5},   {25, 1.25},
};

// Parameters 26 to 73; like the EPS values, each is a whole multiple of its quantum, so it
// survives encoding exactly.
const std::map<int, double> kAdcsValues = {
    {26, -128.0},
    {27, 3.0},
    {28, 1.0},
    {29, 0.0},
    {30, 255.0},
    {31, 17.0},
    {32, 128.0},
    {33, 2.0},
    {34, 9.0},
    {35, 1.0},
    {36, 1.0},
    {37, 0.0},
    {38, 1.0},
    {39, 0.0},
    {40, 0.0},
    {41, 1.0},
    {42, 1.0},
    {43, 0.0},
    {44, 1.0},
    {45, 1.0},
    {46, 0.0},
    {47, -0.05},
    {48, 2.0},
    {49, 126.0},
    {50, -327680.0},
    {51, 0.0},
    {52, 12340.0},
    {53, -0.00025},
    {54, 0.5},
    {55, -1.0},
    {56, 200 / 38484.0},
    {57, 1 / 38484.0},
    {58, 0.0},
    {59, 1.0},
    {60, 254 / 127.0},
    {61, 5 / 127.0},
    {62, -1000 / 9696969.0},
    {63, 32767 / 9696969.0},
    {64, 0.0},
    {65, 65535.0},
    {66, 1500.0},
    {67, -1500.0},
    {68, 0.2},
    {69, -20.0},
    {70, 1020.0},
    {71, 2.0},
    {72, 272.0},
    {73, 1.0},
};

// Fixture that builds frame bytes from a FrameContents description with BuildFrameImage and
// decodes them into a single state.
class WholeFrameTest : public ::testing::Test {
protected:
    // The frame length is set to the image size, so the decoder sees exactly the built frame and
    // nothing after it.
    void decode(const FrameContents& desc)
    {
        const auto image = BuildFrameImage(desc);
        std::copy(image.begin(), image.end(), state->FrameBuffer.begin());
        state->frameLength = static_cast<std::int32_t>(image.size());
        DecodeFrame(*state);
    }

    // The state member is created at construction, before SetUp runs, so InitialiseDecoder always
    // has a state to work on.
    void SetUp() override { InitialiseDecoder(*state); }

    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
};

// A frame built from all 25 EPS values must decode with its source, time and every value
// unchanged, and must add no ADCS record.
TEST_F(WholeFrameTest, EpsFrameGivesEveryValue)
{
    // The map must hold every EPS parameter, 1 to 25, or one would go unchecked.
    ASSERT_EQ(kEpsValues.size(), 25u);
    // RawTimeOf gives the raw count for a mission time; 575150635 s after the epoch is 23.03.2018
    // 20:03:55, as the log line below confirms.
    decode({.source = 5,
            .pduType = 9,
            .headerWordA = 201,
            .headerWordB = 7,
            .rawTime = RawTimeOf(575150635),
            .values = kEpsValues});

    ASSERT_EQ(state->epsCount, 1);
    EXPECT_EQ(state->adcsCount, 0);
    const EpsRecord& r = state->EpsStore[1];
    EXPECT_EQ(r.source, 5);
    EXPECT_EQ(r.time, 575150635);
    for (const auto& [index, value] : kEpsValues) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.values[static_cast<std::size_t>(index)], value);
    }
    // The log line begins with the timestamp, then the PDU type and the two header words,
    // separated by " | ".
    EXPECT_EQ(FrameLogLine(*state, 0).substr(0, 41), "23.03.2018 20:03:55 | 9 | 201 | 7 | 00 00");
}

TEST_F(WholeFrameTest, AdcsFrameGivesEveryValue)
{
    // Parameters 26 to 73 make 48 values.
    ASSERT_EQ(kAdcsValues.size(), 48u);
    decode({.source = 6,
            .pduType = 0,
            .headerWordA = 1023,
            .headerWordB = 512,
            .rawTime = RawTimeOf(59),
            .values = kAdcsValues});

    ASSERT_EQ(state->adcsCount, 1);
    EXPECT_EQ(state->epsCount, 0);
    const AdcsRecord& r = state->AdcsStore[1];
    EXPECT_EQ(r.source, 6);
    EXPECT_EQ(r.time, 59);
    for (const auto& [index, value] : kAdcsValues) {
        SCOPED_TRACE(index);
        EXPECT_EQ(r.values[static_cast<std::size_t>(index)], value);
    }
    // 59 s after the epoch is 00:00:59 on the epoch day.
    EXPECT_EQ(FrameLogLine(*state, 0).substr(0, 36), "01.01.2000 00:00:59 | 0 | 1023 | 512");
}

// Rows are in index order, EPS for 1 to 25 and ADCS after; each field starts at byte 28 or later
// and ends by byte 83, where a 16-bit reader counts one extra byte.
TEST(ParameterCatalogue, RowsAreInIndexOrderAndSplitByKind)
{
    for (int i = 1; i <= kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const ParameterRow& p = Parameter(i);
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.kind, i <= 25 ? TelemetryKind::Eps : TelemetryKind::Adcs);
        // Every field lies in the payload that follows the header.
        EXPECT_GE(p.firstByte, 28);
        EXPECT_LE(p.firstByte + (p.reader == FieldReader::S16 || p.reader == FieldReader::U16 ? 1 : 0), 83);
    }
    // Indices 0 and 74, just outside the table, throw.
    EXPECT_THROW(Parameter(0), std::out_of_range);
    EXPECT_THROW(Parameter(74), std::out_of_range);
}

// One lookup for every caption a user gives: letters in either case, all
// else as written.
TEST(ParameterCatalogue, CaptionLookupIgnoresLetterCaseOnly)
{
    // Each row's own caption finds that very row, compared by pointer.
    for (const ParameterRow& p : ParameterCatalogue)
        EXPECT_EQ(ParameterByCaption(p.caption), &p) << p.caption;
    // Letter case may differ freely, but an extra or doubled space, a prefix or a longer word
    // finds nothing; index 0 here means no match.
    for (const auto& [caption, index] : std::vector<std::pair<std::string, int>>{{"bat0 temp", 17},
                                                                                 {"BAT0 TEMP", 17},
                                                                                 {"magfiled z", 52},
                                                                                 {"Bat0 Temp ", 0},
                                                                                 {"Bat0  Temp", 0},
                                                                                 {"Bat0", 0},
                                                                                 {"Bat0 Temperature", 0},
                                                                                 {"", 0}}) {
        const ParameterRow* found = ParameterByCaption(caption);
        EXPECT_EQ(found ? found->index : 0, index) << '"' << caption << '"';
    }
}

// Whole numbers for 26 to 34 and 72, True/False for 35 to 46 and 73, and two decimals for every
// other parameter.
TEST(ParameterCatalogue, DisplayRuleByIndex)
{
    for (int i = 1; i <= kParameterCount; ++i) {
        SCOPED_TRACE(i);
        DisplayRule expected = DisplayRule::TwoDecimals;
        if ((i >= 26 && i <= 34) || i == 72)
            expected = DisplayRule::WholeNumber;
        else if ((i >= 35 && i <= 46) || i == 73)
            expected = DisplayRule::TrueFalse;
        EXPECT_EQ(Parameter(i).display, expected);
    }
}

// EncodeValue stores the raw value and returns it, clamped to the reader's range: S16 to
// -32768..32767, the S8 parameter 26 to -128, and parameter 27 to 0; NaN gives 0.
TEST(ParameterCatalogue, EncodeClampsToTheReaderAndKeepsSharedBits)
{
    FrameBufferBytes buffer{};
    // 1e9 scaled for parameter 1 is far past the S16 range, so 32767 is stored at byte 28.
    EXPECT_EQ(EncodeValue(Parameter(1), 1e9, buffer), 32767);
    EXPECT_EQ(ReadS16(buffer, 28), 32767);
    EXPECT_EQ(EncodeValue(Parameter(1), -1e9, buffer), -32768);
    EXPECT_EQ(EncodeValue(Parameter(26), -500, buffer), -128);
    EXPECT_EQ(EncodeValue(Parameter(27), -3, buffer), 0);
    EXPECT_EQ(EncodeValue(Parameter(1), std::numeric_limits<double>::quiet_NaN(), buffer), 0);

    // The flags share byte 37: setting bit 0 and clearing bit 7 must leave bits 1 to 6 alone, so
    // 0xF0 becomes 0xF1 and then 0x71.
    buffer[37] = 0xF0;
    EncodeValue(Parameter(35), 1, buffer); // bit 0
    EncodeValue(Parameter(42), 0, buffer); // bit 7
    EXPECT_EQ(buffer[37], 0x71);
}

} // namespace

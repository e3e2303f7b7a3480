// SPDX-License-Identifier: GPL-3.0-or-later
// The record CSV of orvex-decode: header, rows, number and time forms, the
// round trip from the simulator's frames back to its values, the source
// filter and the store capacity.
#include <gtest/gtest.h>

#include "OutputWriters.h"

#include <cmath>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "FrameBuilder.h"
#include "ParameterCatalogue.h"
#include "TelemetryWriters.h"

namespace orvex::decodetest {
namespace {

const std::string kTruth = Example("sample-pass-truth.csv");

std::vector<CsvRow> DecodeCsv(const std::vector<std::string>& args)
{
    return ParseCsv(DecodeOk(args));
}

// The column of the header cell named name.
std::size_t ColumnOf(const CsvRow& header, const std::string& name)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Half a step of the parameter's raw integer, in engineering units.
double HalfStep(const ParameterRow& param)
{
    return 0.5 / (param.divisor1 * param.divisor2);
}

TEST(RecordsCsv, HeaderNamesEachParameterOfItsKindWithItsUnit)
{
    const auto eps = DecodeCsv({kKss});
    const auto adcs = DecodeCsv({"--output", "adcs", kKss});
    ASSERT_FALSE(eps.empty());
    ASSERT_FALSE(adcs.empty());
    const CsvRow& e = eps.front();
    const CsvRow& a = adcs.front();

    ASSERT_EQ(e.size(), 3u + 25u);
    EXPECT_EQ(CsvRow(e.begin(), e.begin() + 5),
              (CsvRow{"record", "source", "time", "Solar X+ Curr (mA)", "Solar X- Curr (mA)"}));
    EXPECT_EQ(e[3 + 16], "Bat0 Temp (C)");
    EXPECT_EQ(e.back(), "Bat1 Dischc Curr (mA)");

    ASSERT_EQ(a.size(), 3u + 48u);
    EXPECT_EQ(CsvRow(a.begin(), a.begin() + 4), (CsvRow{"record", "source", "time", "Act ADCS Mode"}));
    EXPECT_EQ(a[3 + 21], "Spinrate X (\xC2\xB0/s)"); // UTF-8 degree sign
    EXPECT_EQ(a[3 + 26], "MagFiled Z (nT)");
    EXPECT_EQ(a[3 + 33], "Mag Moment X (Am\xC2\xB2)");
    EXPECT_EQ(a.back(), "Controls Act");

    // The simulator's truth file names the same columns, parameters 1 to 73 in order.
    const Truth truth = ReadTruth(kTruth);
    ASSERT_EQ(truth.header.size(), 5u + 73u);
    EXPECT_EQ(CsvRow(e.begin() + 3, e.end()), CsvRow(truth.header.begin() + 5, truth.header.begin() + 30));
    EXPECT_EQ(CsvRow(a.begin() + 3, a.end()), CsvRow(truth.header.begin() + 30, truth.header.end()));
}

// Decoded rows against the truth rows of one kind: record numbers from 1,
// source, time, and every value within half a quantisation step.
void ExpectRowsMatchTruth(const std::vector<CsvRow>& csv, const std::vector<TruthRow>& truth,
                          TelemetryKind kind)
{
    const int first = kind == TelemetryKind::Eps ? 1 : 26;
    const int last = kind == TelemetryKind::Eps ? 25 : 73;
    const std::regex timeForm(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    ASSERT_FALSE(csv.empty());
    ASSERT_EQ(csv.size() - 1, truth.size());
    for (std::size_t r = 0; r < truth.size(); ++r) {
        const CsvRow& row = csv[r + 1];
        const TruthRow& expected = truth[r];
        SCOPED_TRACE("record " + std::to_string(r + 1));
        ASSERT_EQ(row.size(), static_cast<std::size_t>(3 + last - first + 1));
        EXPECT_EQ(row[0], std::to_string(r + 1));
        EXPECT_EQ(row[1], expected.source);
        EXPECT_EQ(row[2], expected.time);
        EXPECT_TRUE(std::regex_match(row[2], timeForm)) << row[2];
        for (int index = first; index <= last; ++index) {
            const std::string& cell = row[static_cast<std::size_t>(3 + index - first)];
            const std::string& want = expected.values[static_cast<std::size_t>(index - 1)];
            EXPECT_NEAR(std::stod(cell), std::stod(want), HalfStep(Parameter(index)))
                << "parameter " << index << ": " << cell << " vs " << want;
        }
    }
}

struct RoundTripCase {
    const char* name;
    std::string file;
    std::string output;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// The simulator wrote these frames; decoding them gives back its values.
TEST_P(RoundTripTest, DecodedValuesAreTheSimulatedOnes)
{
    const auto& c = GetParam();
    const auto csv = DecodeCsv({"--output", c.output, c.file});
    const Truth truth = ReadTruth(kTruth);
    const TelemetryKind kind = c.output == "eps" ? TelemetryKind::Eps : TelemetryKind::Adcs;
    ExpectRowsMatchTruth(csv, truth.of(c.output), kind);

    // One row per stored record: as many as frames of the kind were counted
    // (the stores are far from full).
    const std::string type = kind == TelemetryKind::Eps ? "9: " : "0: ";
    const std::string stats = DecodeOk({"--output", "stats", c.file});
    EXPECT_NE(stats.find("\n" + type + std::to_string(csv.size() - 1) + "\n"), std::string::npos) << stats;
}

INSTANTIATE_TEST_SUITE_P(Sample, RoundTripTest,
                         ::testing::Values(RoundTripCase{"KissEps", kKss, "eps"},
                                           RoundTripCase{"KissAdcs", kKss, "adcs"},
                                           RoundTripCase{"TextDumpEps", kTxt, "eps"},
                                           RoundTripCase{"TextDumpAdcs", kTxt, "adcs"}),
                         [](const auto& info) { return std::string(info.param.name); });

class SourceFilterTest : public ::testing::TestWithParam<int> {};

// Only frames of the chosen source become records; all are still counted.
TEST_P(SourceFilterTest, KeepsOnlyRecordsOfThatSource)
{
    const std::string source = std::to_string(GetParam());
    const Truth truth = ReadTruth(kTruth);
    for (const auto& [output, kind] : {std::pair{std::string("eps"), TelemetryKind::Eps},
                                       std::pair{std::string("adcs"), TelemetryKind::Adcs}}) {
        SCOPED_TRACE(output);
        const auto csv = DecodeCsv({"--source", source, "--output", output, kKss});
        const auto expected = truth.of(output, source);
        ASSERT_FALSE(expected.empty());
        ExpectRowsMatchTruth(csv, expected, kind);
    }
    EXPECT_EQ(DecodeOk({"--source", source, "--output", "stats", kKss}),
              DecodeOk({"--output", "stats", kKss}));
    EXPECT_EQ(DecodeOk({"--source", source, "--output", "log", kKss}), DecodeOk({"--output", "log", kKss}));
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceFilterTest, ::testing::Values(0, 3, 7));

TEST(RecordsCsv, SourceAllKeepsEveryRecord)
{
    EXPECT_EQ(DecodeOk({"--source", "all", kKss}), DecodeOk({kKss}));
}

// Files given together accumulate in one state, as when several are chosen
// in the window: the second file's records follow the first's.
TEST(RecordsCsv, FilesAccumulateInOrder)
{
    const auto kissOnly = DecodeCsv({kKss});
    const auto both = DecodeCsv({kKss, kTxt});
    ASSERT_EQ(kissOnly.size(), 161u);
    ASSERT_EQ(both.size(), 1u + 2 * 160u);
    for (std::size_t r = 1; r <= 160; ++r) {
        EXPECT_EQ(both[r], kissOnly[r]);
        CsvRow again = both[r + 160];
        EXPECT_EQ(again[0], std::to_string(r + 160));
        again[0] = kissOnly[r][0];
        EXPECT_EQ(again, kissOnly[r]) << "record " << r + 160;
    }
}

std::string WriteKissLog(const ScratchDir& dir, const std::string& name,
                         const std::vector<FrameContents>& descs)
{
    std::vector<std::vector<std::uint8_t>> images;
    for (const FrameContents& desc : descs)
        images.push_back(BuildFrameImage(desc));
    return dir.file(name, WriteTelemetry(TelemetryFormat::Kiss, images));
}

// Values chosen for the number form: negatives, whole numbers without a
// point, 15 significant digits, exponents below 0.0001; times rounded from
// half seconds.
TEST(RecordsCsv, NumberAndTimeForms)
{
    ScratchDir dir;
    FrameContents eps;
    eps.source = 6;
    eps.pduType = 9;
    eps.rawTime = 2 * 31626061 + 1; // 31626061.5 s: halves go to the even second
    eps.values = {{1, -2.0}, {8, 5.0}, {9, 1.0 / 12}, {17, 25.5}, {20, 65535}, {21, 0.001}};
    FrameContents adcs;
    adcs.source = 2;
    adcs.pduType = 0;
    adcs.rawTime = 2 * 850471200; // 13.12.2026 10:00:00
    adcs.values = {{26, -2},
                   {50, 30},
                   {53, 1.0 / 32000},
                   {56, 255.0 / 38484},
                   {62, 1 / 9696969.0},
                   {64, -3 / 9696969.0},
                   {68, -1.0 / 355},
                   {70, 400},
                   {71, 65535.0 / 177},
                   {72, 272},
                   {73, 1}};
    FrameContents other; // counted, never a record
    other.pduType = 5;
    const std::string log = WriteKissLog(dir, "forms.kss", {eps, adcs, other});

    const auto e = DecodeCsv({log});
    ASSERT_EQ(e.size(), 2u);
    const std::map<std::string, std::string> epsCells{
        {"source", "6"},
        {"time", "01.01.2001 01:01:02"},
        {"Solar X+ Curr (mA)", "-2"},
        {"Solar X- Curr (mA)", "0"},
        {"Bat0 Volt (V)", "5"},
        {"Chrg 0 In Curr (mA)", "0.0833333333333333"},
        {"Bat0 Temp (C)", "25.5"},
        {"OBC Curr (mA)", "65535"},
        {"OBC Volt (V)", "0.001"},
    };
    for (const auto& [column, text] : epsCells)
        EXPECT_EQ(e[1][ColumnOf(e[0], column)], text) << column;

    const auto a = DecodeCsv({"--output", "adcs", log});
    ASSERT_EQ(a.size(), 2u);
    const std::map<std::string, std::string> adcsCells{
        {"source", "2"},
        {"time", "13.12.2026 10:00:00"},
        {"Act ADCS Mode", "-2"},
        {"MagField X (nT)", "30"},
        {"Sun Dir X (mm)", "3.125E-05"},
        {"Torg RW X (\xC2\xB5Nm)", "0.00662613033988151"},
        {"Torq RW X MFR (\xC2\xB5Nm)", "1.0312500741211E-07"},
        {"Torq RW Z MFR (\xC2\xB5Nm)", "-3.0937502223633E-07"},
        {"SGP4 Lat (\xC2\xB0)", "-0.0028169014084507"},
        {"SGP4 Alt (km)", "400"},
        {"Att Err Angle (\xC2\xB0)", "370.254237288136"},
        {"Targ Distance (km)", "272"},
        {"Controls Act", "1"},
    };
    for (const auto& [column, text] : adcsCells)
        EXPECT_EQ(a[1][ColumnOf(a[0], column)], text) << column;
}

// A store holds 1000 records: later frames are counted and logged but make no row.
TEST(RecordsCsv, RowsStopAtTheStoreCapacity)
{
    ScratchDir dir;
    std::vector<FrameContents> descs;
    const int frames = 1003;
    for (int i = 0; i < frames; ++i) {
        FrameContents desc;
        desc.source = 1;
        desc.pduType = 9;
        desc.rawTime = RawTimeOf(850471200 + i);
        desc.values = {{19, i}}; // OBC Sens Temp, whole degrees: the frame's number
        descs.push_back(desc);
    }
    const std::string log = WriteKissLog(dir, "full.kss", descs);

    // The rows stop at the store's capacity, and standard error says how
    // many records were left out, once.
    const RunResult plain = Decode({log});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "orvex-decode: the EPS store holds 1000 records; 3 further EPS records were left "
                         "out (--all-records exports them all)\n");
    const auto csv = ParseCsv(plain.out);
    ASSERT_EQ(csv.size(), 1u + 1000u);
    const std::size_t temp = ColumnOf(csv[0], "OBC Sens Temp (C)");
    EXPECT_EQ(csv[1][temp], "0");
    EXPECT_EQ(csv[1000][0], "1000");
    EXPECT_EQ(csv[1000][temp], "999");
    EXPECT_EQ(csv[1000][2], "13.12.2026 10:16:39");

    EXPECT_EQ(Lines(DecodeOk({"--output", "log", log})).size(), static_cast<std::size_t>(frames));
    const auto stats = Lines(DecodeOk({"--output", "stats", log}));
    EXPECT_EQ(stats, (std::vector<std::string>{"# types", "9: 1003", "# sources", "0: 0", "1: 1003", "2: 0",
                                               "3: 0", "4: 0", "5: 0", "6: 0", "7: 0"}));
    EXPECT_EQ(ParseCsv(DecodeOk({"--output", "adcs", log})).size(), 1u);
}

// Fields are quoted only when they must be, with inner quotes doubled; today
// no caption needs it, but a catalogue change must not break the CSV.
TEST(CsvField, QuotesOnlyWhatRfc4180Requires)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Solar X+ Curr (mA)", "Solar X+ Curr (mA)"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CsvField(text), expected) << text;
}

} // namespace
} // namespace orvex::decodetest

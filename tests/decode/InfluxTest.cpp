// SPDX-License-Identifier: GPL-3.0-or-later
// --output influx: records as line protocol lines for time-series databases.
// The escaping of keys, the values and their types, the tags and the time,
// and the listing streamed as the other record listings are, the same from
// orvex-decode and from orvex-archive export.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "FrameBuilder.h"
#include "OutputWriters.h"
#include "ParameterCatalogue.h"
#include "TelemetryWriters.h"

namespace orvex::decodetest {
namespace {

// One line cut into its parts; keys keep their escapes.
struct InfluxLine {
    std::string measurement;
    std::map<std::string, std::string> tags;
    std::map<std::string, std::string> fields;
    std::string time;
};

// Splits at each unescaped separator.
std::vector<std::string> SplitUnescaped(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

std::pair<std::string, std::string> KeyValue(const std::string& pair)
{
    const std::vector<std::string> kv = SplitUnescaped(pair, '=');
    EXPECT_EQ(kv.size(), 2u) << pair;
    return {kv.front(), kv.size() > 1 ? kv[1] : ""};
}

InfluxLine ParseInfluxLine(const std::string& line)
{
    const std::vector<std::string> parts = SplitUnescaped(line, ' ');
    EXPECT_EQ(parts.size(), 3u) << line;
    InfluxLine parsed;
    if (parts.size() != 3)
        return parsed;
    std::vector<std::string> head = SplitUnescaped(parts[0], ',');
    parsed.measurement = head.front();
    for (std::size_t i = 1; i < head.size(); ++i)
        parsed.tags.insert(KeyValue(head[i]));
    for (const std::string& field : SplitUnescaped(parts[1], ','))
        parsed.fields.insert(KeyValue(field));
    parsed.time = parts[2];
    return parsed;
}

// The column whose header starts with caption.
std::size_t ColumnStartingWith(const CsvRow& header, const std::string& caption)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i].rfind(caption, 0) == 0)
            return i;
    ADD_FAILURE() << "no column " << caption;
    return 0;
}

TEST(Influx, KeysAreEscapedAsLineProtocolWants)
{
    for (const auto& [key, escaped] :
         std::vector<std::pair<std::string, std::string>>{{"Bat0 Temp", "Bat0\\ Temp"},
                                                          {"Solar X+ Curr", "Solar\\ X+\\ Curr"},
                                                          {"a,b", "a\\,b"},
                                                          {"a=b", "a\\=b"},
                                                          {", =", "\\,\\ \\="},
                                                          {"quote\"back\\slash", "quote\"back\\slash"},
                                                          {"Targ Distance", "Targ\\ Distance"},
                                                          {"", ""}})
        EXPECT_EQ(InfluxKey(key), escaped) << key;
}

// Each parameter's field: the CSV's number, a flag's word; the tags and the
// time of the record.
struct ValueCase {
    const char* name;
    int source;
    int pduType;
    std::uint32_t rawTime;
    int parameter;
    double value;
    std::string field;                       // as the line holds it
    std::map<std::string, std::string> tags; // the line's tags
    std::string time;                        // ns since 1970
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class InfluxValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(InfluxValueTest, FieldTagsAndTime)
{
    const ValueCase& c = GetParam();
    ScratchDir dir;
    FrameContents frame;
    frame.source = c.source;
    frame.pduType = c.pduType;
    frame.rawTime = c.rawTime;
    frame.values[c.parameter] = c.value;
    const std::string log =
        dir.file("one.kss", WriteTelemetry(TelemetryFormat::Kiss, {BuildFrameImage(frame)}));
    const std::vector<std::string> lines = Lines(DecodeOk({"--output", "influx", log}));
    ASSERT_EQ(lines.size(), 1u);
    const InfluxLine line = ParseInfluxLine(lines.front());
    const ParameterRow& param = Parameter(c.parameter);
    EXPECT_EQ(line.measurement, param.kind == TelemetryKind::Eps ? "orvex_eps" : "orvex_adcs");
    EXPECT_EQ(line.tags, c.tags);
    EXPECT_EQ(line.time, c.time);
    // A field for every parameter of the kind, keyed by its caption.
    int ofKind = 0;
    for (const ParameterRow& p : ParameterCatalogue)
        if (p.kind == param.kind) {
            ++ofKind;
            EXPECT_EQ(line.fields.count(InfluxKey(p.caption)), 1u) << p.caption;
        }
    EXPECT_EQ(line.fields.size(), static_cast<std::size_t>(ofKind));
    EXPECT_EQ(line.fields.at(InfluxKey(param.caption)), c.field);
    // A number as the CSV writes it.
    if (param.display != DisplayRule::TrueFalse) {
        const std::vector<CsvRow> csv =
            ParseCsv(DecodeOk({"--output", param.kind == TelemetryKind::Eps ? "eps" : "adcs", log}));
        ASSERT_EQ(csv.size(), 2u);
        const auto column = std::find(csv[0].begin(), csv[0].end(), CaptionWithUnit(param));
        ASSERT_NE(column, csv[0].end());
        EXPECT_EQ(csv[1][static_cast<std::size_t>(column - csv[0].begin())], c.field);
    }
}

const std::map<std::string, std::string> kA0{{"satellite", "A"}, {"transceiver", "COM0"}};
const std::map<std::string, std::string> kD1{{"satellite", "D"}, {"transceiver", "COM1"}};
// 2026-12-13T10:00:00Z: 850 471 200 s after 2000, 1 797 156 000 s after 1970.
constexpr std::uint32_t kRaw = 2 * 850'471'200u;
const std::string kNs = "1797156000000000000";

INSTANTIATE_TEST_SUITE_P(
    Values, InfluxValueTest,
    ::testing::Values(
        ValueCase{"TwoDecimals", 0, kEpsPduType, kRaw, 17, 21.16015625, "21.16015625", kA0, kNs},
        ValueCase{"Negative", 0, kEpsPduType, kRaw, 17, -12.5, "-12.5", kA0, kNs},
        ValueCase{"ManyDigits", 7, kEpsPduType, kRaw, 9, 29.0 / 12, "2.41666666666667", kD1, kNs},
        ValueCase{"WholeNumber", 7, kAdcsPduType, kRaw, 26, -3, "-3", kD1, kNs},
        ValueCase{"Distance", 0, kAdcsPduType, kRaw, 72, 511, "511", kA0, kNs},
        ValueCase{"FlagOn", 0, kAdcsPduType, kRaw, 35, 1, "true", kA0, kNs},
        ValueCase{"FlagOff", 0, kAdcsPduType, kRaw, 35, 0, "false", kA0, kNs},
        ValueCase{"FlagInAByteOfANumber", 0, kAdcsPduType, kRaw, 73, 1, "true", kA0, kNs},
        ValueCase{"Epoch", 0, kEpsPduType, 0, 17, 0, "0", kA0, "946684800000000000"},
        // Half seconds round to the even second, as the CSV's time does.
        ValueCase{"HalfSecond", 0, kEpsPduType, kRaw + 1, 17, 0, "0", kA0, kNs},
        ValueCase{"LastOnBoardTime", 0, kEpsPduType, 0xFFFFFFFFu, 17, 0, "0", kA0, "3094168448000000000"},
        ValueCase{"UnknownSource", 200, kEpsPduType, kRaw, 17, 1, "1", {{"source", "200"}}, kNs}),
    [](const auto& info) { return std::string(info.param.name); });

// Streamed as the CSVs are: in file order; the first 1000 records of each
// kind, or with --all-records every one; orvex-archive export gives the same
// lines for the same frames.
TEST(Influx, StreamedLikeTheOtherListingsAndTheSameFromTheArchive)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    ASSERT_EQ(RunProgram(kSimulator, {"--seed", "4", "--duration", "40m", "--cadence", "2", "--sources",
                                      "B0,C1,D1", "-o", pass})
                  .exitCode,
              0);
    const std::string all = DecodeOk({"--all-records", "--output", "influx", pass});
    const std::vector<std::string> lines = Lines(all);
    ASSERT_EQ(lines.size(), 2u * 3 * 1200);
    // The EPS lines are the EPS CSV's rows, in order.
    const std::vector<CsvRow> eps =
        ParseCsv(DecodeOk({"--all-records", "--output", "eps", "--time", "iso", pass}));
    std::size_t row = 1;
    for (const std::string& text : lines) {
        const InfluxLine line = ParseInfluxLine(text);
        if (line.measurement != "orvex_eps")
            continue;
        ASSERT_LT(row, eps.size());
        EXPECT_EQ(line.fields.at("Bat0\\ Temp"), eps[row][ColumnStartingWith(eps.front(), "Bat0 Temp")]);
        ++row;
    }
    EXPECT_EQ(row, eps.size());

    // Without --all-records: the first 1000 of each kind, and a word about the rest.
    const RunResult stored = Decode({"--output", "influx", pass});
    EXPECT_EQ(stored.exitCode, 0);
    EXPECT_EQ(stored.err,
              "orvex-decode: the EPS and ADCS stores hold 1000 records each; 5200 further records "
              "were left out (--all-records exports them all)\n");
    std::vector<std::string> firsts;
    int epsLines = 0, adcsLines = 0;
    for (const std::string& line : lines) {
        int& count = line.starts_with("orvex_eps,") ? epsLines : adcsLines;
        if (++count <= 1000)
            firsts.push_back(line);
    }
    EXPECT_EQ(Lines(stored.out), firsts);

    const std::string archive = dir.path("archive.sqlite");
    ASSERT_EQ(RunProgram(kArchiver, {"--archive", archive, "import", pass}).exitCode, 0);
    const RunResult exported = RunProgram(kArchiver, {"--archive", archive, "export", "--output", "influx"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(exported.out == all) << "orvex-archive export differs from orvex-decode --all-records";
}

} // namespace
} // namespace orvex::decodetest

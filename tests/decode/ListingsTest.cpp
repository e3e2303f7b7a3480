// SPDX-License-Identifier: GPL-3.0-or-later
// The frame log, hex list and statistics of orvex-decode, and how each file
// is read when no format is given.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace orvex::decodetest {
namespace {

TEST(Listings, StatsListTypesSeenAndAllEightSources)
{
    const Truth truth = ReadTruth(Example("sample-pass-truth.csv"));
    std::vector<std::string> expected{"# types", "0: " + std::to_string(truth.of("adcs").size()),
                                      "9: " + std::to_string(truth.of("eps").size()), "# sources"};
    for (int s = 0; s < 8; ++s)
        expected.push_back(std::to_string(s) + ": " +
                           std::to_string(truth.of("eps", std::to_string(s)).size() +
                                          truth.of("adcs", std::to_string(s)).size()));
    EXPECT_EQ(Lines(DecodeOk({"--output", "stats", kKss})), expected);
    EXPECT_EQ(Lines(DecodeOk({"--output", "stats", kTxt})), expected);
}

TEST(Listings, StatsOfNothingDecoded)
{
    ScratchDir dir;
    const std::string empty = dir.file("empty.kss", Bytes{});
    EXPECT_EQ(DecodeOk({"--output", "stats", empty}),
              "# types\n# sources\n0: 0\n1: 0\n2: 0\n3: 0\n4: 0\n5: 0\n6: 0\n7: 0\n");
}

class LineEndTest : public ::testing::TestWithParam<std::string> {};

// One line per decoded frame, each ending in LF alone; the log line ends in
// the frame's hex row.
TEST_P(LineEndTest, LogAndHexLinesEndInLf)
{
    const std::string file = GetParam();
    const std::string logText = DecodeOk({"--output", "log", file});
    const std::string hexText = DecodeOk({"--output", "hex", file});
    EXPECT_EQ(logText.find('\r'), std::string::npos);
    EXPECT_EQ(hexText.find('\r'), std::string::npos);
    const auto log = Lines(logText);
    const auto hex = Lines(hexText);
    const Truth truth = ReadTruth(Example("sample-pass-truth.csv"));
    ASSERT_EQ(log.size(), truth.rows.size());
    ASSERT_EQ(hex.size(), truth.rows.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const TruthRow& frame = truth.rows[i];
        const std::string head = frame.time + (frame.kind == "eps" ? " | 9 | " : " | 0 | ");
        EXPECT_EQ(log[i].rfind(head, 0), 0u) << log[i];
        ASSERT_GE(log[i].size(), hex[i].size());
        EXPECT_EQ(log[i].substr(log[i].size() - hex[i].size()), hex[i]);
        EXPECT_EQ(log[i].substr(log[i].size() - hex[i].size() - 3, 3), " | ");
        EXPECT_EQ(hex[i].back(), ' ');
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, LineEndTest, ::testing::Values(kKss, kTxt));

struct FormatCase {
    const char* name;
    std::string example; // copied to the scratch directory as file
    std::string file;
    std::vector<std::string> options;
    std::size_t epsRows;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatChoiceTest : public ::testing::TestWithParam<FormatCase> {};

// Without --format a name ending in .txt, in any case, is a text dump and
// any other a KISS log; --format overrides the name.
TEST_P(FormatChoiceTest, ReaderFollowsNameOrFormat)
{
    ScratchDir dir;
    const auto& c = GetParam();
    std::vector<std::string> args = c.options;
    args.push_back(dir.copy(Example(c.example), c.file));
    const auto rows = ParseCsv(DecodeOk(args));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size() - 1, c.epsRows);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FormatChoiceTest,
    ::testing::Values(
        FormatCase{"UpperCaseTxt", "sample-pass.txt", "PASS.TXT", {}, 160},
        FormatCase{"MixedCaseTxt", "sample-pass.txt", "pass.TxT", {}, 160},
        // A text dump holds no 0xC0: read as a KISS log it gives nothing.
        FormatCase{"DumpUnderOtherName", "sample-pass.txt", "pass.dump", {}, 0},
        FormatCase{"TxtNotAtTheEnd", "sample-pass.txt", "pass.txt.bak", {}, 0},
        FormatCase{"KissNamedTxt", "sample-pass.kss", "pass.txt", {}, 0},
        FormatCase{"FormatKissOverName", "sample-pass.kss", "pass.txt", {"--format", "kiss"}, 160},
        FormatCase{"FormatTextOverName", "sample-pass.txt", "pass.kss", {"--format", "text"}, 160}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvex::decodetest

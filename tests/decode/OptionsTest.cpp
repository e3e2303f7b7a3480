// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode's options beyond the listing itself: help and version, source
// names, output files, ISO times, every record past the store, reception
// times.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "FrameBuilder.h"
#include "IsoTime.h"
#include "KissWriter.h"
#include "OutputWriters.h"
#include "TelemetryWriters.h"

namespace orvex::decodetest {
namespace {

TEST(Options, HelpListsEveryOutputOfTheTableAndVersionNamesTheTool)
{
    const std::string help = DecodeOk({"--help"});
    for (const OutputWriter& writer : kOutputWriters) {
        EXPECT_NE(help.find("    " + std::string(writer.name) + " "), std::string::npos) << writer.name;
        EXPECT_NE(help.find(std::string(writer.help)), std::string::npos) << writer.name;
    }
    for (const char* option : {"--all-records", "--received", "--time", "-o FILE", "--force", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;

    const auto version = Lines(DecodeOk({"--version"}));
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].rfind("orvex-decode ", 0), 0u) << version[0];
}

struct SourceName {
    const char* name;
    const char* index;
};

class SourceNames : public ::testing::TestWithParam<SourceName> {};

TEST_P(SourceNames, SelectTheSameTransceiverAsItsIndex)
{
    const std::string byName = DecodeOk({"--source", GetParam().name, "--output", "adcs", kKss});
    EXPECT_EQ(byName, DecodeOk({"--source", GetParam().index, "--output", "adcs", kKss}));
    EXPECT_GT(ParseCsv(byName).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, SourceNames,
                         ::testing::Values(SourceName{"A0", "0"}, SourceName{"a1", "1"},
                                           SourceName{"B0", "2"}, SourceName{"C1", "5"},
                                           SourceName{"d1", "7"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Options, OutputFileIsNewUnlessForced)
{
    ScratchDir dir;
    const std::string expected = DecodeOk({"--output", "log", kKss});
    const std::string out = dir.path("log.txt");

    RunResult r = Decode({"--output", "log", "-o", out, kKss});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadText(out), expected);

    // An existing file is left alone without --force.
    dir.file("log.txt", std::string("keep me"));
    r = Decode({"--output", "log", "-o", out, kKss});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvex-decode: " + out + " exists; use --force to overwrite it\n");
    EXPECT_EQ(ReadText(out), "keep me");

    r = Decode({"--output", "log", "-o", out, "--force", kKss});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(out), expected);

    // A folder that does not exist: the reason, and nothing decoded for nothing.
    const std::string nowhere = dir.path("no-such-folder/log.txt");
    r = Decode({"-o", nowhere, kKss});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvex-decode: " + nowhere + ": No such file or directory\n");

    // A name that is a link to another file: the link is replaced by the
    // output, the file it led to keeps its bytes, and no temporary file stays.
    const std::string other = dir.file("other.csv", std::string("not yours"));
    std::filesystem::remove(out);
    std::filesystem::create_symlink(other, out);
    r = Decode({"--output", "log", "-o", out, "--force", kKss});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(other), "not yours");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(ReadText(out), expected);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.dir()))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST(Options, IsoTimesChangeOnlyTheTimeColumn)
{
    for (const char* output : {"eps", "adcs"}) {
        const auto plain = ParseCsv(DecodeOk({"--output", output, kKss}));
        const auto iso = ParseCsv(DecodeOk({"--output", output, "--time", "iso", kKss}));
        const auto explicitPlain = ParseCsv(DecodeOk({"--output", output, "--time", "mission", kKss}));
        EXPECT_EQ(explicitPlain, plain);
        ASSERT_EQ(iso.size(), plain.size());
        ASSERT_GT(plain.size(), 1u);
        EXPECT_EQ(iso[0], plain[0]);
        for (std::size_t i = 1; i < plain.size(); ++i) {
            // DD.MM.YYYY HH:MM:SS -> YYYY-MM-DDTHH:MM:SSZ
            const std::string& t = plain[i][2];
            ASSERT_EQ(t.size(), 19u);
            EXPECT_EQ(iso[i][2], t.substr(6, 4) + "-" + t.substr(3, 2) + "-" + t.substr(0, 2) + "T" +
                                     t.substr(11, 8) + "Z");
            CsvRow a = iso[i], b = plain[i];
            a[2] = b[2] = "";
            EXPECT_EQ(a, b);
        }
    }
    EXPECT_EQ(IsoTimeText(0), "2000-01-01T00:00:00Z");
    EXPECT_EQ(IsoTimeText(573000158), "2018-02-26T22:42:38Z");
    EXPECT_EQ(IsoMillisecondsText(1683099536077), "2023-05-03T07:38:56.077Z");
    EXPECT_EQ(IsoMillisecondsText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoMillisecondsText(~std::uint64_t{0}), "");
}

struct AllRecordsCase {
    const char* name;
    std::vector<std::string> simArgs; // the input, made by orvex-sim
    const char* file;
    std::vector<std::string> options;
    const char* output;
    std::size_t records; // in the input, for these options
};

class AllRecords : public ::testing::TestWithParam<AllRecordsCase> {};

// Every record becomes a row, in file order, and the rows begin with exactly
// the rows of the plain export, which stops at the store's 1000.
TEST_P(AllRecords, BeginWithThePlainRows)
{
    const AllRecordsCase& c = GetParam();
    ScratchDir dir;
    const std::string input = dir.path(c.file);
    std::vector<std::string> simArgs = c.simArgs;
    simArgs.insert(simArgs.end(), {"-o", input});
    ASSERT_EQ(RunProgram(kSimulator, simArgs).exitCode, 0);

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--output", c.output, input});
    const RunResult plain = Decode(args);
    args.insert(args.begin(), "--all-records");
    const RunResult all = Decode(args);
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.err, "") << "nothing left out, nothing to say";

    const auto allRows = Lines(all.out);
    const auto plainRows = Lines(plain.out);
    ASSERT_EQ(allRows.size(), 1 + c.records);
    ASSERT_EQ(plainRows.size(), 1 + std::min<std::size_t>(c.records, 1000));
    EXPECT_TRUE(std::equal(plainRows.begin(), plainRows.end(), allRows.begin()));
    for (std::size_t n = 1; n <= c.records; n += 997)
        EXPECT_EQ(allRows[n].substr(0, allRows[n].find(',')), std::to_string(n));

    if (c.records > 1000) {
        EXPECT_NE(plain.err.find(std::to_string(c.records - 1000) + " further"), std::string::npos)
            << plain.err;
        EXPECT_EQ(Lines(plain.err).size(), 1u) << plain.err;
    } else {
        EXPECT_EQ(plain.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AllRecords,
    ::testing::Values(
        // 2 h at 4 s: 1800 frames per kind and transceiver.
        AllRecordsCase{"KissEps",
                       {"--duration", "2h", "--cadence", "4", "--sources", "A0,B1"},
                       "two.kss",
                       {},
                       "eps",
                       3600},
        AllRecordsCase{"KissAdcsOneSource",
                       {"--duration", "2h", "--cadence", "4", "--sources", "A0,B1"},
                       "two.kss",
                       {"--source", "B1"},
                       "adcs",
                       1800},
        AllRecordsCase{"TextDumpAdcs",
                       {"--duration", "1h", "--cadence", "3", "--sources", "C0"},
                       "dump.txt",
                       {"--time", "iso"},
                       "adcs",
                       1200},
        AllRecordsCase{
            "BelowTheCapacity", {"--duration", "10m", "--cadence", "30"}, "pass.kss", {}, "eps", 160}),
    [](const auto& info) { return std::string(info.param.name); });

// A KISS log as a capture writes it: a reception-time frame (command byte 9,
// 8 bytes of big-endian milliseconds since 1970) before a data frame.
Bytes ReceptionFrame(std::uint64_t ms)
{
    Bytes frame{0x09};
    for (int shift = 56; shift >= 0; shift -= 8)
        frame.push_back(static_cast<std::uint8_t>(ms >> shift));
    Bytes out;
    AppendKissFrame(out, frame);
    return out;
}

Bytes DataFrame(int pduType, int second)
{
    FrameContents desc;
    desc.source = 3;
    desc.pduType = pduType;
    desc.rawTime = RawTimeOf(850471200 + second);
    const auto image = BuildFrameImage(desc);
    Bytes out;
    AppendKissFrame(out, std::span(image).subspan(1));
    return out;
}

TEST(Options, ReceivedIsTheReceptionFrameJustBefore)
{
    ScratchDir dir;
    Bytes log;
    const auto add = [&](const Bytes& b) { log.insert(log.end(), b.begin(), b.end()); };
    add(ReceptionFrame(1683099536077)); // 2023-05-03T07:38:56.077Z
    add(DataFrame(9, 0));               // EPS 1: received
    add(DataFrame(9, 1));               // EPS 2: no reception frame right before
    add(ReceptionFrame(1683099537000));
    add(DataFrame(0, 2));                // ADCS takes this one
    add(DataFrame(9, 3));                // EPS 3: none
    add(ReceptionFrame(0x018BC0DBC0DB)); // escapes inside the time bytes
    add(DataFrame(9, 4));                // EPS 4
    Bytes shortFrame;
    AppendKissFrame(shortFrame, Bytes{0x09, 0x01, 0x02});
    add(ReceptionFrame(1683099538000));
    add(shortFrame);      // a command-9 frame that carries no time: the one before is not "just before"
    add(DataFrame(9, 5)); // EPS 5: none
    const std::string path = dir.file("capture.kss", log);

    const auto eps = ParseCsv(DecodeOk({"--output", "eps", "--received", path}));
    ASSERT_EQ(eps.size(), 6u);
    EXPECT_EQ(eps[0].back(), "received");
    EXPECT_EQ(eps[1].back(), "2023-05-03T07:38:56.077Z");
    EXPECT_EQ(eps[2].back(), "");
    EXPECT_EQ(eps[3].back(), "");
    EXPECT_EQ(eps[4].back(), "2023-11-12T00:08:29.147Z");
    EXPECT_FALSE(eps[4].back().empty());
    EXPECT_EQ(eps[5].back(), "");
    const auto adcs = ParseCsv(DecodeOk({"--output", "adcs", "--received", "--time", "iso", path}));
    ASSERT_EQ(adcs.size(), 2u);
    EXPECT_EQ(adcs[1].back(), "2023-05-03T07:38:57.000Z");
    EXPECT_EQ(adcs[1][2], "2026-12-13T10:00:02Z");

    // Without --received: no column, and the reception frames change nothing.
    const auto plain = ParseCsv(DecodeOk({"--output", "eps", path}));
    ASSERT_EQ(plain.size(), eps.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i], CsvRow(eps[i].begin(), eps[i].end() - 1));
}

} // namespace
} // namespace orvex::decodetest

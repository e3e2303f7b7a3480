// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode --format tnc: the live receiver's decoding of a TNC stream,
// whole or in receive events of a few bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace orvex::decodetest {
namespace {

const std::string kTnc = Example("sample-pass.tnc");

// The sample stream covers the first five minutes of the sample pass; the
// simulator writes the same frames as a KISS log with the same options.
TEST(TncStream, SameRecordsAsTheKissLogOfTheSameFrames)
{
    ScratchDir dir;
    const std::string kss = dir.path("pass5.kss");
    const std::string tnc = dir.path("pass5.tnc");
    const std::vector<std::string> run{"--seed",     "7",  "--start",   "2026-12-13T10:00:00",
                                       "--duration", "5m", "--cadence", "45"};
    for (const std::string& out : {kss, tnc}) {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"-o", out});
        const RunResult r = RunProgram(kSimulator, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    ASSERT_EQ(ReadBytes(tnc), ReadBytes(kTnc)) << "the sample stream is no longer what the simulator writes";

    for (const std::string output : {"eps", "adcs", "stats"}) {
        const std::string fromKiss = DecodeOk({"--output", output, kss});
        EXPECT_EQ(DecodeOk({"--format", "tnc", "--output", output, kTnc}), fromKiss) << output;
    }
    const auto eps = ParseCsv(DecodeOk({"--format", "tnc", kTnc}));
    const auto adcs = ParseCsv(DecodeOk({"--format", "tnc", "--output", "adcs", kTnc}));
    EXPECT_EQ(eps.size() - 1 + adcs.size() - 1, 106u);
}

TEST(TncStream, OneRowPerFrameWithTheWholePiece)
{
    const auto log = Lines(DecodeOk({"--format", "tnc", "--output", "log", kTnc}));
    const auto hex = Lines(DecodeOk({"--format", "tnc", "--output", "hex", kTnc}));
    ASSERT_EQ(log.size(), 106u);
    ASSERT_EQ(hex.size(), 106u);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        EXPECT_EQ(hex[i].size(), 512u * 3) << "row " << i; // every piece is 512 bytes
        EXPECT_EQ(log[i].substr(log[i].size() - hex[i].size()), hex[i]);
    }
}

struct ChunkCase {
    const char* name;
    std::string chunk;
    std::string output;
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
};

class ChunkTest : public ::testing::TestWithParam<ChunkCase> {};

// Receive events of any size leave the state that one event with everything
// leaves.
TEST_P(ChunkTest, SameOutputAsOneEvent)
{
    const auto& c = GetParam();
    const std::string whole = DecodeOk({"--format", "tnc", "--output", c.output, kTnc});
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(DecodeOk({"--format", "tnc", "--chunk", c.chunk, "--output", c.output, kTnc}), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ChunkTest,
    ::testing::Values(ChunkCase{"Seven_Log", "7", "log"}, ChunkCase{"Seven_Eps", "7", "eps"},
                      ChunkCase{"Seven_Adcs", "7", "adcs"}, ChunkCase{"Seven_Stats", "7", "stats"},
                      ChunkCase{"Thousand_Log", "1000", "log"}, ChunkCase{"Thousand_Eps", "1000", "eps"},
                      ChunkCase{"OneByte_Log", "1", "log"}, ChunkCase{"OneByte_Adcs", "1", "adcs"},
                      ChunkCase{"BeyondTheStream_Log", "1000000", "log"}),
    [](const auto& info) { return std::string(info.param.name); });

class ChunkHexTest : public ::testing::TestWithParam<std::string> {};

// The hex list is never cleared, and the receiver lists the piece being
// received again whenever its bytes changed since it was listed: a frame whose
// piece was over 500 bytes long when an event ended appears cut short, or
// with the first bytes of the separator that follows it, and then whole once
// more. So every row is a form of the frame being received, the whole frames
// come in order, and no row repeats the one before it.
TEST_P(ChunkHexTest, RowsAreFormsOfTheFrameBeingReceived)
{
    const auto whole = Lines(DecodeOk({"--format", "tnc", "--output", "hex", kTnc}));
    const auto events = Lines(DecodeOk({"--format", "tnc", "--chunk", GetParam(), "--output", "hex", kTnc}));
    ASSERT_EQ(whole.size(), 106u);
    const std::string separator = "00 00 0C 00 00 00 ";
    // The frame itself, its first bytes (over 500), or the frame and the
    // first bytes of the separator after it.
    auto isFormOf = [&](const std::string& row, const std::string& frame) {
        const std::size_t common = std::min(row.size(), frame.size());
        if (row.compare(0, common, frame, 0, common) != 0)
            return false;
        if (row.size() <= frame.size())
            return true;
        const std::string tail = row.substr(frame.size());
        return tail.size() < separator.size() && separator.compare(0, tail.size(), tail) == 0;
    };
    std::size_t next = 0; // the first whole frame not listed yet
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string& row = events[i];
        SCOPED_TRACE("row " + std::to_string(i) + ", next frame " + std::to_string(next));
        EXPECT_GT(row.size(), 500u * 3) << "a piece of 500 bytes or less was decoded";
        if (i > 0) {
            EXPECT_NE(row, events[i - 1]) << "listed again unchanged";
        }
        if (next < whole.size() && row == whole[next]) {
            ++next;
            continue;
        }
        const bool ofNext = next < whole.size() && isFormOf(row, whole[next]);
        const bool ofPrevious = next > 0 && isFormOf(row, whole[next - 1]);
        EXPECT_TRUE(ofNext || ofPrevious) << "a row that is no form of the frame being received";
    }
    EXPECT_EQ(next, whole.size());
}

INSTANTIATE_TEST_SUITE_P(Events, ChunkHexTest, ::testing::Values("1", "7", "64", "1000"));

} // namespace
} // namespace orvex::decodetest

// SPDX-License-Identifier: GPL-3.0-or-later
// A network of stations writing to one PostgreSQL server at the same time:
// the frames two stations both heard are kept once, with both receptions.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "CaptureWriter.h"
#include "DecodeBytes.h"
#include "KissReader.h"
#include "KissWriter.h"

namespace orvex::archivetest {
namespace {

// A KISS log of frames [first, last) with a reception-time frame before each.
std::string PartOf(const ScratchDir& dir, const std::string& name,
                   const std::vector<std::vector<std::uint8_t>>& frames, std::size_t first, std::size_t last,
                   std::int64_t receivedMs)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = first; i < last; ++i) {
        const std::vector<std::uint8_t> record =
            CaptureRecord(frames[i], receivedMs + static_cast<std::int64_t>(i));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return dir.file(name, bytes);
}

TEST(PgNetwork, OverlappingImportsAtOnceKeepEachFrameOnceWithBothReceptions)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "12", "--duration", "40m", "--cadence", "0.5", "-o", pass}); // 76 800 frames
    const std::vector<std::vector<std::uint8_t>> frames = test::KissFramesOf(ReadBytes(pass));
    const std::size_t n = frames.size();
    ASSERT_EQ(n, 76800u);
    // Station NORTH heard the first two thirds, SOUTH the last two thirds.
    const std::string north = PartOf(dir, "north.kss", frames, 0, 2 * n / 3, 1'800'000'000'000);
    const std::string south = PartOf(dir, "south.kss", frames, n / 3, n, 1'800'000'100'000);

    const PgDatabase network;
    const std::string& uri = network.uri();
    ArchiveOk(uri, {"import", dir.file("empty.kss", "")}); // the tables exist before the race
    {
        Started a(Tool("orvex-archive"), {"--archive", uri, "import", "--station", "NORTH", north});
        Started b(Tool("orvex-archive"), {"--archive", uri, "import", "--station", "SOUTH", south});
        const RunResult ra = a.wait();
        const RunResult rb = b.wait();
        ASSERT_EQ(ra.exitCode, 0) << ra.err;
        ASSERT_EQ(rb.exitCode, 0) << rb.err;
        // Every frame was new to exactly one of them.
        const auto newOf = [](const std::string& out) {
            return std::stoull(out.substr(out.find("read, ") + 6));
        };
        EXPECT_EQ(newOf(ra.out) + newOf(rb.out), n) << ra.out << rb.out;
    }
    const std::string info = ArchiveOk(uri, {"info"});
    EXPECT_EQ(FramesOf(info), static_cast<long long>(n)) << info;
    EXPECT_NE(info.find("station,receptions\nNORTH,51200\nSOUTH,51200\n"), std::string::npos) << info;
    // The middle third was heard twice: both reception times are kept, the
    // earliest is given.
    const std::string received = ArchiveOk(uri, {"export", "--received", "--time", "iso"});
    // earliest is given: NORTH's (08:00:00 to 08:00:51) for the first two
    // thirds, half of them EPS frames.
    std::size_t northRows = 0;
    for (const std::string& row : TextLines(received))
        northRows += row.find(",2027-01-15T08:00:") != std::string::npos ? 1 : 0;
    EXPECT_EQ(northRows, n / 3);

    // The records are those of the whole pass, each once.
    ExpectSameRecords(uri, Pass{pass, "kiss", "the whole pass"}, true);

    // Importing either file again adds nothing.
    EXPECT_EQ(ArchiveOk(uri, {"import", "--station", "SOUTH", south}),
              south + ": " + std::to_string(n - n / 3) + " frames read, 0 new\n");
    EXPECT_EQ(ArchiveOk(uri, {"info"}), info);
}

} // namespace
} // namespace orvex::archivetest

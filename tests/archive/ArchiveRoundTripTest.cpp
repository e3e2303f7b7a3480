// SPDX-License-Identifier: GPL-3.0-or-later
// Import then export gives what orvex-decode gives on the file, on both back
// ends; the same frames again add nothing; frame exports keep their
// reception times and observers.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "ArchiveTestSupport.h"

namespace orvex::archivetest {
namespace {

// Random passes (format, satellites, cadence, start); the seed is in the
// failure message.
void ImportThenExportEqualsDecode(const std::function<std::string(int)>& newArchive)
{
    ScratchDir dir;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int pass = 0; pass < 3; ++pass) {
        const Pass p = RandomPass(dir, "pass" + std::to_string(pass), static_cast<unsigned>(random()));
        const std::string location = newArchive(pass);
        const std::string out =
            ArchiveOk(location, {"import", "--station", "S1", "--format", p.format, p.file});
        EXPECT_NE(out.find(" new\n"), std::string::npos) << out;
        ExpectSameRecords(location, p);
    }
}

TEST(ArchiveRoundTrip, SqliteExportEqualsDecode)
{
    ScratchDir dir;
    ImportThenExportEqualsDecode([&](int n) { return dir.path("a" + std::to_string(n) + ".sqlite"); });
}

TEST(ArchiveRoundTrip, PostgresExportEqualsDecode)
{
    std::deque<PgDatabase> databases;
    ImportThenExportEqualsDecode(
        [&](int n) { return databases.emplace_back("pass" + std::to_string(n)).uri(); });
}

// The counts printed, then a second import of the same file adds nothing
// and the records stay as they were.
TEST(ArchiveRoundTrip, SecondImportAddsNothing)
{
    ScratchDir dir;
    const std::string kss = dir.path("pass.kss");
    Simulate({"--seed", "4", "--duration", "5m", "--cadence", "1", "-o", kss});
    const std::string location = dir.path("a.sqlite");
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S1", kss}),
              kss + ": 4800 frames read, 4800 new\n");
    const std::string info = ArchiveOk(location, {"info"});
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S1", kss}), kss + ": 4800 frames read, 0 new\n");
    EXPECT_EQ(ArchiveOk(location, {"info"}), info);
    // The same file from another station: its receptions only.
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S2", kss}), kss + ": 4800 frames read, 0 new\n");
    const std::string both = ArchiveOk(location, {"info"});
    EXPECT_EQ(FramesOf(both), 4800);
    EXPECT_NE(both.find("S1,4800\nS2,4800\n"), std::string::npos) << both;
}

// A raw PDU stream is imported block by block, each piece added once it is
// complete: a stream of 180 MB goes in within 72 MiB of address space, where
// holding it took several times its size. The archive's page cache and the
// libraries take most of the limit.
TEST(ArchiveRoundTrip, TncStreamImportFitsAMemoryLimitWellBelowItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit; "
                    "the plain build checks it";
#endif
    ScratchDir dir;
    const std::string tnc = dir.path("long.tnc");
    Simulate({"--format", "tnc", "--duration", "3h", "--cadence", "0.5", "-o", tnc});
    ASSERT_GT(std::filesystem::file_size(tnc), std::uintmax_t{170} << 20);
    const std::string location = dir.path("a.sqlite");
    const RunResult r =
        RunTool("/bin/sh", {"-c", "ulimit -v 73728 && exec \"$0\" \"$@\"", Tool("orvex-archive"), "--archive",
                            location, "import", "--station", "S1", tnc});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, tnc + ": 345600 frames read, 345600 new\n");
}

// The three line forms of a frame export; TIME is the reception time, and
// the observer of a line is its station.
TEST(ArchiveRoundTrip, FrameExportLinesKeepReceptionTimeAndObserver)
{
    ScratchDir dir;
    const std::string kss = dir.path("pass.kss");
    Simulate({"--seed", "9", "--duration", "10s", "--cadence", "5", "--sats", "A", "--com", "0", "-o", kss});
    // The simulator's frames as hex, after the KISS command byte.
    const std::string hexList = DecodeOk({"--output", "hex", kss});
    std::vector<std::string> hex;
    for (std::size_t start = 0; start < hexList.size();) {
        const std::size_t lf = hexList.find('\n', start);
        std::string row = hexList.substr(start, lf - start);
        std::string digits;
        for (const char c : row)
            if (c != ' ')
                digits += c;
        hex.push_back(digits.substr(4)); // index 0 and the command byte
        start = lf + 1;
    }
    ASSERT_EQ(hex.size(), 4u);
    const std::string lines = "2026-12-13 10:00:05|" + hex[0] + "\n" + "2026-12-13 10:00:06|" + hex[1] +
                              "|4242|W1AW-7\r\n" + "20261213T10:00:07Z,DL0XYZ," + hex[2] + "\n" +
                              "2026-12-13 10:00:08|" + hex[3] + "\n";
    const std::string frames = dir.file("frames.csv", lines);
    const std::string location = dir.path("a.sqlite");
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "HOME", frames}),
              frames + ": 4 frames read, 4 new\n");
    const std::string info = ArchiveOk(location, {"info"});
    EXPECT_NE(info.find("station,receptions\nDL0XYZ,1\nHOME,2\nW1AW-7,1\n"), std::string::npos) << info;

    const std::string decoded = DecodeOk({"--output", "eps", "--time", "iso", kss});
    const std::string exported = ArchiveOk(location, {"export", "--time", "iso", "--received"});
    // The same rows, each with its reception time as the last column.
    const std::vector<std::string> received{"2026-12-13T10:00:05.000Z", "2026-12-13T10:00:06.000Z",
                                            "2026-12-13T10:00:07.000Z", "2026-12-13T10:00:08.000Z"};
    std::size_t d = decoded.find('\n') + 1;
    std::size_t e = exported.find('\n') + 1;
    EXPECT_EQ(exported.substr(0, e), decoded.substr(0, d - 1) + ",received\n");
    int rows = 0;
    for (; d < decoded.size(); ++rows) {
        const std::size_t dl = decoded.find('\n', d);
        const std::size_t el = exported.find('\n', e);
        ASSERT_NE(el, std::string::npos);
        const std::string row = exported.substr(e, el - e);
        EXPECT_EQ(row.substr(0, dl - d), decoded.substr(d, dl - d));
        EXPECT_TRUE(row.ends_with(received[static_cast<std::size_t>(2 * rows + 1)]) ||
                    row.ends_with(received[static_cast<std::size_t>(2 * rows)]))
            << row;
        d = dl + 1;
        e = el + 1;
    }
    EXPECT_EQ(rows, 2);
}

// --from, --to, --source and --station pick frames; gaps finds the missing stretch.
TEST(ArchiveRoundTrip, RangeSourceStationAndGaps)
{
    ScratchDir dir;
    const std::string early = dir.path("early.kss");
    const std::string late = dir.path("late.kss");
    Simulate({"--seed", "2", "--start", "2026-12-13T10:00:00", "--duration", "10m", "--cadence", "30",
              "--sats", "B", "-o", early});
    Simulate({"--seed", "2", "--start", "2026-12-13T10:30:00", "--duration", "10m", "--cadence", "30",
              "--sats", "B", "-o", late});
    const std::string location = dir.path("a.sqlite");
    ArchiveOk(location, {"import", "--station", "NORTH", early});
    ArchiveOk(location, {"import", "--station", "SOUTH", late});

    const std::string hour =
        ArchiveOk(location, {"export", "--time", "iso", "--from", "2026-12-13T10:30:00Z"});
    EXPECT_EQ(hour, ArchiveOk(location, {"export", "--time", "iso", "--station", "SOUTH"}));
    EXPECT_EQ(hour.find("T10:2"), std::string::npos) << hour;
    const std::string one = ArchiveOk(location, {"export", "--source", "B1", "--to", "2026-12-13T10:05:00Z"});
    const std::vector<std::string> rows = TextLines(one);
    EXPECT_EQ(rows.size(), 11u) << one; // the header, then 10:00:00 to 10:05:00 every 30 s
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(0, rows[i].find(',', rows[i].find(',') + 1)), std::to_string(i) + ",3");

    // One gap per transceiver, from its last frame before 10:10 to its first after 10:30.
    const std::string gaps = ArchiveOk(location, {"gaps", "--gap", "10m"});
    const std::vector<std::string> gapRows = TextLines(gaps);
    ASSERT_EQ(gapRows.size(), 3u) << gaps;
    EXPECT_EQ(gapRows[0], "source,from,to,seconds");
    for (std::size_t i = 1; i < gapRows.size(); ++i) {
        EXPECT_EQ(gapRows[i].find(i == 1 ? "ORVEX B COM0 (QX7RMB),2026-12-13T10:09:"
                                         : "ORVEX B COM1 (QX7RMB),2026-12-13T10:09:"),
                  0u)
            << gapRows[i];
        EXPECT_NE(gapRows[i].find(",2026-12-13T10:30:"), std::string::npos) << gapRows[i];
    }
    EXPECT_EQ(ArchiveOk(location, {"gaps", "--gap", "30m"}), "source,from,to,seconds\n");
}

} // namespace
} // namespace orvex::archivetest

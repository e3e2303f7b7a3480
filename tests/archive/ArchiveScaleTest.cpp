// SPDX-License-Identifier: GPL-3.0-or-later
// The archive at scale, on both back ends: an import's memory is bounded by
// its batch, not by the archive's span; frames of one on-board second import
// in linear time; archives of the older versions open and upgrade with the
// same records and receptions.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <deque>
#include <functional>

#include "ArchiveTestSupport.h"
#include "FrameBuilder.h"
#include "FrameHeader.h"
#include "OlderArchives.h"

namespace orvex::archivetest {
namespace {

// The archives a case runs on: SQLite files, or databases of the case's own
// on the program's server.
struct BackEnd {
    const char* name;
    bool postgres;
};
constexpr BackEnd kBackEnds[] = {{"Sqlite", false}, {"Postgres", true}};

class Location {
public:
    explicit Location(const BackEnd& backEnd) : m_postgres(backEnd.postgres) {}
    // A new archive's location.
    std::string make(const std::string& name)
    {
        return m_postgres ? database(name).uri() : m_dir.path(name + ".sqlite");
    }
    // A new database (PostgreSQL only).
    const PgDatabase& database(const std::string& name) { return m_databases.emplace_back(name); }
    bool postgres() const { return m_postgres; }
    const ScratchDir& dir() const { return m_dir; }

private:
    bool m_postgres;
    ScratchDir m_dir;
    std::deque<PgDatabase> m_databases;
};

// The user and system seconds a program took.
double CpuSeconds(const std::string& program, const std::vector<std::string>& args)
{
    ScratchDir dir;
    const pid_t pid = scratch::SpawnProgram(program, args, dir.path("out"), dir.path("err"));
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir.path("err"));
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class ArchiveScale : public ::testing::TestWithParam<BackEnd> {};

// Two new frames 30 days apart, into an archive that holds those 30 days:
// the batch reads and writes the buckets of its two frames only, within 64
// MiB of address space (where reading every level row between them took
// gigabytes).
TEST_P(ArchiveScale, TwoFramesFarApartImportWithinAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit; "
                    "the plain build checks it";
#endif
    Location locations(GetParam());
    const std::string month = locations.dir().path("month.kss");
    Simulate({"--seed", "5", "--start", "2026-06-01T00:00:00", "--duration", "720h", "--cadence", "120", "-o",
              month}); // 345 600 frames
    const std::string location = locations.make("month");
    ArchiveOk(location, {"import", "--station", "S1", month});
    const MissionTime first = *MissionTimeFromDate({2026, 6, 1, 0, 0, 30});
    const std::string two = KissLogOf(
        locations.dir(), "two.kss",
        {MadeFrame(kEpsPduType, 3, first, 1), MadeFrame(kEpsPduType, 3, first + 30 * 86400 - 60, 2)});
    const RunResult r =
        RunTool("/bin/sh", {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"", Tool("orvex-archive"), "--archive",
                            location, "import", "--station", "S1", two});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, two + ": 2 frames read, 2 new\n");
    EXPECT_EQ(FramesOf(ArchiveOk(location, {"info"})), 345602);
}

// An archive of version 1, 2 or 3, as those versions laid it out, opens for
// reading as it is, and upgrades when opened for writing: its records and
// receptions stay the same.
TEST_P(ArchiveScale, OlderVersionsReadAndUpgradeKeepingTheRecords)
{
    Location locations(GetParam());
    const std::string pass = locations.dir().path("pass.kss");
    Simulate({"--seed", "21", "--duration", "30m", "--cadence", "2", "--start", "2026-11-30T23:45:00", "-o",
              pass});
    const std::vector<Bytes> frames = KissFramesOf(pass);
    const std::vector<std::vector<std::string>> listings{{"export", "--output", "eps", "--received"},
                                                         {"export", "--output", "adcs", "--time", "iso"},
                                                         {"export", "--output", "log"},
                                                         {"export", "--station", "S2"},
                                                         {"gaps", "--gap", "10"}};
    for (const int version : {1, 2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::string location;
        if (locations.postgres()) {
            const PgDatabase& database = locations.database("v" + std::to_string(version));
            location = database.uri();
            MakeOlderPostgresArchive(database, version, frames, locations.dir());
        } else {
            location = locations.make("v" + std::to_string(version));
            MakeOlderSqliteArchive(location, version, frames);
        }
        const std::string infoBefore = ArchiveOk(location, {"info"});
        EXPECT_NE(infoBefore.find("schema version: " + std::to_string(version) + "\n"), std::string::npos)
            << infoBefore;
        std::vector<std::string> before;
        for (const std::vector<std::string>& args : listings)
            before.push_back(ArchiveOk(location, args));
        // Every frame once: the export is the decode of the pass.
        ExpectSameRecords(location, Pass{pass, "kiss", "the pass"});

        ArchiveOk(location, {"import", locations.dir().file("empty.kss", "")});
        std::string infoAfter = ArchiveOk(location, {"info"});
        const std::string current = "schema version: " + std::to_string(archive::kSchemaVersion);
        ASSERT_NE(infoAfter.find(current + "\n"), std::string::npos) << infoAfter;
        infoAfter.replace(infoAfter.find(current), current.size(),
                          "schema version: " + std::to_string(version));
        EXPECT_EQ(infoAfter, infoBefore);
        for (std::size_t i = 0; i < listings.size(); ++i)
            EXPECT_TRUE(ArchiveOk(location, listings[i]) == before[i])
                << listings[i][0] << " " << listings[i][1] << " " << listings[i][2];
        // The same frames again add nothing.
        EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S1", pass}),
                  pass + ": " + std::to_string(frames.size()) + " frames read, 0 new\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveScale, ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Four times the frames of one on-board second take about four times the
// CPU (a look-up per frame), where comparing each with every frame held for
// its second took 35 times. (PostgreSQL finds a frame through its unique
// index, on the server.)
TEST(ArchiveScaleSqlite, FramesOfOneSecondImportInLinearTime)
{
    Location locations(kBackEnds[0]);
    const MissionTime second = *MissionTimeFromDate({2026, 12, 13, 10, 0, 0});
    std::vector<double> cpu;
    for (const std::uint32_t count : {20000u, 80000u}) {
        std::vector<Bytes> frames;
        for (std::uint32_t i = 0; i < count; ++i)
            frames.push_back(
                MadeFrame(i % 2 ? kEpsPduType : kAdcsPduType, static_cast<int>(i % 8), second, i));
        const std::string log = KissLogOf(locations.dir(), std::to_string(count) + ".kss", frames);
        const std::string location = locations.make("second" + std::to_string(count));
        cpu.push_back(
            CpuSeconds(Tool("orvex-archive"), {"--archive", location, "import", "--station", "S1", log}));
        EXPECT_EQ(FramesOf(ArchiveOk(location, {"info"})), count);
    }
    EXPECT_LT(cpu[1], 6.5 * cpu[0]) << cpu[0] << " s for 20 000 frames, " << cpu[1] << " s for 80 000";
}

// Frames of one on-board time have no fixed limit: past 131 072 of them (the
// most a second held before frames were kept in blocks), every one is kept.
TEST(ArchiveScaleLimit, FramesOfOneSecondHaveNoFixedLimit)
{
    ScratchDir dir;
    const MissionTime second = *MissionTimeFromDate({2026, 12, 13, 10, 0, 0});
    std::vector<Bytes> frames;
    for (std::uint32_t i = 0; i < 131072 + 5; ++i)
        frames.push_back(MadeFrame(kEpsPduType, 1, second, i));
    frames.push_back(MadeFrame(kEpsPduType, 1, second + 1, 0));
    const std::string log = KissLogOf(dir, "many.kss", frames);
    const std::string location = dir.path("a.sqlite");
    const RunResult r = Archive(location, {"import", "--station", "S1", log});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, log + ": 131078 frames read, 131078 new\n");
    EXPECT_EQ(FramesOf(ArchiveOk(location, {"info"})), 131078);
    // Again: nothing new, each frame found among those of its second.
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S1", log}), log + ": 131078 frames read, 0 new\n");
}

} // namespace
} // namespace orvex::archivetest

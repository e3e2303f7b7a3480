// SPDX-License-Identifier: GPL-3.0-or-later
// Bad archives and faults: a file that is not an archive, a corrupt one, one
// of an unknown version is named with the reason and never written; an
// import cut off by a signal or a lost server leaves the archive consistent,
// and running it again completes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>

#include "ArchiveTestSupport.h"
#include "SqliteStatements.h"

namespace orvex::archivetest {
namespace {

// A small archive made by the tool.
std::string MadeArchive(const ScratchDir& dir, const std::string& pass)
{
    const std::string path = dir.path("made.sqlite");
    ArchiveOk(path, {"import", "--station", "S1", pass});
    return path;
}

struct BadArchive {
    const char* name;
    // Makes the bad location in dir (pass: a KISS log to import).
    std::function<std::string(const ScratchDir& dir, const std::string& pass)> make;
    const char* reason;
};

class BadArchiveTest : public ::testing::TestWithParam<BadArchive> {};

TEST_P(BadArchiveTest, IsNamedWithItsReasonAndNeverWritten)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "6", "--duration", "10m", "--cadence", "1", "-o", pass});
    const std::string location = GetParam().make(dir, pass);
    const bool folder = std::filesystem::is_directory(location);
    const Bytes before = folder ? Bytes{} : ReadBytes(location);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", "--station", "S2", pass}, {"export"}, {"info"}}) {
        const RunResult r = Archive(location, command);
        EXPECT_EQ(r.exitCode, 1) << command[0] << ": " << r.out;
        EXPECT_EQ(r.err.rfind("orvex-archive: " + location + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << command[0] << ": " << r.err;
        if (!folder) {
            EXPECT_TRUE(ReadBytes(location) == before) << command[0] << " wrote to the file";
        }
    }
    // No journal or temporary file was left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir()))
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
}

const BadArchive kBadArchives[] = {
    {"TextFile", [](const ScratchDir& d, const std::string&) { return d.file("notes.sqlite", "a text\n"); },
     "not an archive (not an SQLite database)"},
    {"EmptyFile", [](const ScratchDir& d, const std::string&) { return d.file("empty.sqlite", ""); },
     "not an archive (not an SQLite database)"},
    {"KissLog", [](const ScratchDir&, const std::string& pass) { return pass; },
     "not an archive (not an SQLite database)"},
    {"Folder",
     [](const ScratchDir& d, const std::string&) {
         std::filesystem::create_directory(d.path("folder"));
         return d.path("folder");
     },
     "not an archive (not a regular file)"},
    {"OtherDatabase",
     [](const ScratchDir& d, const std::string&) {
         const std::string path = d.path("other.sqlite");
         Sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
         return path;
     },
     "not an archive (an SQLite database without the archive's tables)"},
    {"OtherProgramsMetaTable",
     [](const ScratchDir& d, const std::string&) {
         const std::string path = d.path("other.sqlite");
         Sql(path, "CREATE TABLE archive_meta(name TEXT, value TEXT);"
                   "INSERT INTO archive_meta VALUES ('application', 'something else')");
         return path;
     },
     "not an archive (another program's SQLite database)"},
    {"NewerVersion",
     [](const ScratchDir& d, const std::string& pass) {
         const std::string path = MadeArchive(d, pass);
         Sql(path, "UPDATE archive_meta SET value = '99' WHERE name = 'schema_version'");
         return path;
     },
     "archive of an unknown version (schema version 99; this program knows versions 1 to 4)"},
    {"UnknownVersionText",
     [](const ScratchDir& d, const std::string& pass) {
         const std::string path = MadeArchive(d, pass);
         Sql(path, "UPDATE archive_meta SET value = 'x' WHERE name = 'schema_version'");
         return path;
     },
     "archive of an unknown version (schema version x;"},
    {"CorruptPages",
     [](const ScratchDir& d, const std::string& pass) {
         const std::string path = MadeArchive(d, pass);
         // Pages of the frame table overwritten with noise: the middle half
         // of the file, which the frames of every kind take.
         const auto size = static_cast<std::streamoff>(std::filesystem::file_size(path));
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(size / 4);
         const std::string noise(static_cast<std::size_t>(size / 2), '\x5A');
         file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
         return path;
     },
     "corrupt archive"},
    {"CorruptSchema",
     [](const ScratchDir& d, const std::string& pass) {
         const std::string path = MadeArchive(d, pass);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(100); // the first page's b-tree, past the 100-byte header
         const std::string noise(3000, '\x7F');
         file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
         return path;
     },
     "corrupt archive"},
};

INSTANTIATE_TEST_SUITE_P(Archive, BadArchiveTest, ::testing::ValuesIn(kBadArchives),
                         [](const auto& info) { return std::string(info.param.name); });

// A PostgreSQL database that holds other tables is no archive either.
TEST(BadPostgresArchive, DatabaseWithOtherTablesIsRefused)
{
    const PgDatabase other;
    const std::string uri = other.uri();
    PsqlOk(other.server(), other.name(), "CREATE TABLE t(x int)");
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "6", "--duration", "1m", "-o", pass});
    const RunResult r = Archive(uri, {"import", pass});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("not an archive (a database with other tables)"), std::string::npos) << r.err;
    EXPECT_EQ(
        PsqlOk(other.server(), other.name(), "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
        "1\n");
}

// An import cut off: what was committed stays whole (whole batches), and the
// same import again completes the archive.
void CutOffThenRerunCompletes(const std::string& location, const std::function<void(Started&)>& cut,
                              const std::function<void()>& afterCut)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "8", "--duration", "2h", "--cadence", "0.5", "-o", pass}); // 230 400 frames
    {
        Started import(Tool("orvex-archive"), {"--archive", location, "import", "--station", "S1", pass});
        ASSERT_TRUE(WaitForFrames(location, import, std::chrono::seconds(120)))
            << "the import ended before it could be cut off: " << import.wait().err;
        cut(import);
        const RunResult r = import.wait();
        EXPECT_NE(r.exitCode, 0) << "the import was not cut off: " << r.out;
    }
    afterCut();
    const long long kept = FramesOf(ArchiveOk(location, {"info"}));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 230400);
    EXPECT_EQ(kept % 10000, 0) << "a batch was kept in part";
    EXPECT_EQ(ArchiveOk(location, {"import", "--station", "S1", pass}),
              pass + ": 230400 frames read, " + std::to_string(230400 - kept) + " new\n");
    ExpectSameRecords(location, Pass{pass, "kiss", "the cut-off pass"});
}

TEST(ArchiveInterrupted, SignalMidImportThenRerunCompletes)
{
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        ScratchDir dir;
        const std::string location = dir.path("a.sqlite");
        CutOffThenRerunCompletes(
            location, [&](Started& import) { ::kill(import.pid(), signal); }, [] {});
        // The archive is whole: SQLite's own check finds nothing wrong.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(location.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
}

// The server is stopped and started again: a server of the case's own, so
// that no other case loses its server meanwhile.
TEST(ArchiveInterrupted, ServerStoppedMidImportThenRerunCompletes)
{
    PgServer server;
    const std::string location = server.newDatabase("stopped");
    CutOffThenRerunCompletes(
        location, [&](Started&) { server.stop("immediate"); }, [&] { ASSERT_TRUE(server.start()); });
}

} // namespace
} // namespace orvex::archivetest

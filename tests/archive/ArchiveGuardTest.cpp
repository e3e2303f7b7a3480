// SPDX-License-Identifier: GPL-3.0-or-later
// Faults an archive meets at a station: a server that accepts and never
// answers, another connection that holds a lock, three programs upgrading one
// archive at once, a folder that may not be written, passwords in locations.
// Every wait has a bound, every failure a reason, and reading never writes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <future>
#include <set>

#include "ArchiveTestSupport.h"
#include "OlderArchives.h"

namespace orvex::archivetest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How long a call took.
template <typename Call> Clock::duration Timed(Call&& call)
{
    const Clock::time_point start = Clock::now();
    call();
    return Clock::now() - start;
}

// The message of the ArchiveError a call throws; empty when it throws none.
template <typename Call> std::string FailureOf(Call&& call)
{
    try {
        call();
    } catch (const archive::ArchiveError& error) {
        return error.what();
    }
    return {};
}

// A small archive made by the tool.
std::string ImportedPass(const ScratchDir& dir, const std::string& location)
{
    const std::string pass = dir.path("pass.kss");
    if (!std::filesystem::exists(pass))
        Simulate({"--seed", "3", "--duration", "20m", "--cadence", "1", "-o", pass}); // 19 200 frames
    ArchiveOk(location, {"import", "--station", "S1", pass});
    return pass;
}

// ---- Passwords

TEST(ArchivePasswords, NoLocationShowsItsPassword)
{
    struct Case {
        const char* location;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://orvex:s3cret@db.example.org/orvex", "postgresql://orvex@db.example.org/orvex"},
        {"postgres://orvex:s3cret@db.example.org:5433/orvex?sslmode=require",
         "postgres://orvex@db.example.org:5433/orvex?sslmode=require"},
        {"postgresql://orvex:s3c@ret@db/orvex", "postgresql://orvex@db/orvex"},
        {"postgresql:///orvex?host=/run/pg&password=s3cret&user=orvex",
         "postgresql:///orvex?host=/run/pg&user=orvex"},
        {"postgresql://db/orvex?password=s3cret", "postgresql://db/orvex"},
        {"postgresql://db/orvex?user=u&pass%77ord=s3cret&password=s3cret", "postgresql://db/orvex?user=u"},
        {"host=db password=s3cret dbname=orvex", "host=db dbname=orvex"},
        {"host=db password = 's3 \\'cret' dbname=orvex", "host=db dbname=orvex"},
        {"password=s3cret", ""},
        {"/home/me/archive.sqlite", "/home/me/archive.sqlite"},
    };
    for (const Case& c : cases) {
        const std::string shown = archive::LocationWithoutPassword(c.location);
        EXPECT_EQ(shown, c.shown) << c.location;
        EXPECT_EQ(shown.find("s3"), std::string::npos) << c.location;
    }
}

// ---- A server that accepts and never answers

TEST(ArchiveSilentServer, ConnectingEndsWithinTheConnectTimeout)
{
    SilentServer silent;
    const std::string base =
        "postgresql://orvex:s3cret@127.0.0.1:" + std::to_string(silent.port()) + "/orvex";
    // The location's own time-out, told without its password.
    {
        Started info(Tool("orvex-archive"),
                     {"--archive", base + "?connect_timeout=2&password=s3cret", "info"});
        ASSERT_TRUE(info.endsWithin(seconds(20))) << "still connecting after 20 s";
        const RunResult r = info.wait();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("no answer within the connect time-out of 2 s"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    }
    // The stated one, where the location sets none.
    archive::OpenOptions options;
    options.connectTimeoutSeconds = 1;
    std::string failure;
    const auto took = Timed([&] { failure = FailureOf([&] { archive::OpenArchive(base, options); }); });
    EXPECT_NE(failure.find("connect time-out of 1 s"), std::string::npos) << failure;
    EXPECT_LT(took, seconds(5));
    // Stopped from another thread long before it.
    options.connectTimeoutSeconds = 60;
    options.interruption = std::make_shared<archive::Interruption>();
    auto opening = std::async(std::launch::async,
                              [&] { return FailureOf([&] { archive::OpenArchive(base, options); }); });
    std::this_thread::sleep_for(milliseconds(300));
    const auto stopping = Timed([&] {
        options.interruption->interrupt();
        failure = opening.get();
    });
    EXPECT_NE(failure.find(": interrupted"), std::string::npos) << failure;
    EXPECT_LT(stopping, seconds(1));
}

// ---- Another connection that holds a lock

TEST(ArchiveHeldLock, SqliteWaitsAreBoundedAndStoppable)
{
    ScratchDir dir;
    const std::string location = dir.path("a.sqlite");
    const std::string pass = ImportedPass(dir, location);
    const std::vector<Bytes> frames = KissFramesOf(pass);
    const std::vector<archive::IncomingFrame> one{{frames.front(), 123}};
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // A writer that may wait 200 ms fails then, with the reason.
    archive::OpenOptions options;
    options.busyTimeoutMs = 200;
    const auto brief = archive::OpenArchive(location, options);
    std::string failure;
    auto took = Timed([&] { failure = FailureOf([&] { brief->addFrames(one, {"S2", "live.kss"}); }); });
    EXPECT_NE(failure.find("the archive is locked by another program"), std::string::npos) << failure;
    EXPECT_LT(took, seconds(2));
    // A writer on a thread of its own that may wait a minute is stopped.
    options.busyTimeoutMs = 60000;
    const auto patient = archive::OpenArchive(location, options);
    auto adding = std::async(std::launch::async, [&] {
        return FailureOf([&] { patient->addFrames(one, {"S2", "live.kss"}); });
    });
    std::this_thread::sleep_for(milliseconds(300));
    took = Timed([&] {
        patient->interrupt();
        failure = adding.get();
    });
    EXPECT_NE(failure.find(": interrupted"), std::string::npos) << failure;
    EXPECT_LT(took, seconds(1));
    // Readers go on meanwhile; the writer goes on once resumed and free.
    EXPECT_EQ(FramesOf(ArchiveOk(location, {"info"})), 19200);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    patient->resume();
    EXPECT_EQ(patient->addFrames(one, {"S2", "live.kss"}).added, 0u);
    EXPECT_NE(ArchiveOk(location, {"info"}).find("S2,1\n"), std::string::npos);
}

TEST(ArchiveHeldLock, PostgresStatementsAreStoppableAndTimed)
{
    const PgDatabase held;
    ScratchDir dir;
    const std::string location = held.uri();
    const std::string pass = ImportedPass(dir, location);
    const std::vector<Bytes> frames = KissFramesOf(pass);
    const std::vector<archive::IncomingFrame> one{{frames.front(), 123}};
    // Opened before the lock: reading and writing need no schema lock after.
    const auto writer = archive::OpenArchive(location);
    const auto reader = archive::OpenArchive(location, archive::InteractiveReading());
    {
        // The schema lock of a writer opening: a reader opens meanwhile.
        HeldLock schema(held.server(), held.name(), "SELECT pg_advisory_xact_lock(72657678)");
        std::string failure;
        const auto took = Timed([&] {
            failure =
                FailureOf([&] { archive::OpenArchive(location, archive::InteractiveReading())->info(); });
        });
        EXPECT_EQ(failure, "");
        EXPECT_LT(took, seconds(5));
    }
    HeldLock table(held.server(), held.name(), "LOCK TABLE frame_block IN ACCESS EXCLUSIVE MODE");
    // A writer waiting for the lock is stopped from another thread.
    auto adding = std::async(std::launch::async, [&] {
        return FailureOf([&] { writer->addFrames(one, {"S2", "live.kss"}); });
    });
    std::this_thread::sleep_for(milliseconds(500));
    std::string failure;
    auto took = Timed([&] {
        writer->interrupt();
        failure = adding.get();
    });
    EXPECT_NE(failure.find(": interrupted"), std::string::npos) << failure;
    EXPECT_LT(took, seconds(1));
    // A query stops at its time limit.
    archive::OpenOptions limited = archive::InteractiveReading();
    limited.statementTimeoutMs = 300;
    const auto timed = archive::OpenArchive(location, limited);
    took = Timed([&] { failure = FailureOf([&] { timed->info(); }); });
    EXPECT_NE(failure.find("a query took longer than its time limit of 300 ms"), std::string::npos)
        << failure;
    EXPECT_LT(took, seconds(3));
    // A running query is stopped from another thread.
    auto reading = std::async(std::launch::async, [&] {
        return FailureOf([&] { reader->forEachFrame({}, [](const archive::StoredFrame&) {}); });
    });
    std::this_thread::sleep_for(milliseconds(500));
    took = Timed([&] {
        reader->interrupt();
        failure = reading.get();
    });
    EXPECT_NE(failure.find(": interrupted"), std::string::npos) << failure;
    EXPECT_LT(took, seconds(1));
}

// New archives in two databases of one server: the schema lock a writer
// takes while making one's tables holds no writer of the other (the lock's
// keys are the database's own).
TEST(ArchiveHeldLock, PostgresSchemaLockHoldsItsOwnDatabaseOnly)
{
    const PgDatabase held("held");
    const PgDatabase other("other");
    HeldLock schema(held.server(), held.name(), "SELECT pg_advisory_xact_lock(72657678)");
    archive::OpenOptions impatient;
    impatient.statementTimeoutMs = 300;
    const std::string waited = FailureOf([&] { archive::OpenArchive(held.uri(), impatient); });
    EXPECT_NE(waited.find("a query took longer than its time limit of 300 ms"), std::string::npos) << waited;
    std::string failure;
    const auto took =
        Timed([&] { failure = FailureOf([&] { archive::OpenArchive(other.uri(), impatient); }); });
    EXPECT_EQ(failure, "");
    EXPECT_LT(took, seconds(2));
}

// ---- Upgrades under a lock

class ThreeOpeners : public ::testing::TestWithParam<bool> {};

// Three programs open one archive of version 1 at once: the version is read
// under the lock the upgrade takes, so each finds it upgraded or does it.
TEST_P(ThreeOpeners, UpgradeAVersionOneArchiveOnce)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "8", "--duration", "10m", "--cadence", "2", "-o", pass});
    const std::vector<Bytes> frames = KissFramesOf(pass);
    std::unique_ptr<PgDatabase> database;
    std::string location = dir.path("v1.sqlite");
    if (GetParam()) {
        database = std::make_unique<PgDatabase>();
        location = database->uri();
        MakeOlderPostgresArchive(*database, 1, frames, dir);
    } else {
        MakeOlderSqliteArchive(location, 1, frames);
    }
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir.path("more" + std::to_string(i) + ".kss"));
        Simulate({"--seed", std::to_string(30 + i), "--duration", "5m", "--cadence", "5", "--start",
                  "2027-0" + std::to_string(i + 1) + "-01T00:00:00", "-o", files.back()});
    }
    std::vector<std::unique_ptr<Started>> openers;
    for (const std::string& file : files)
        openers.push_back(std::make_unique<Started>(
            Tool("orvex-archive"),
            std::vector<std::string>{"--archive", location, "import", "--station", "S3", file}));
    for (auto& opener : openers) {
        const RunResult r = opener->wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string info = ArchiveOk(location, {"info"});
    EXPECT_NE(info.find("schema version: " + std::to_string(archive::kSchemaVersion) + "\n"),
              std::string::npos)
        << info;
    EXPECT_EQ(FramesOf(info), static_cast<long long>(frames.size()) + 3 * 960);
}

INSTANTIATE_TEST_SUITE_P(Archive, ThreeOpeners, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

// ---- Reading never writes

TEST(ArchiveReading, MakesNothingAndKeepsTheJournalMode)
{
    ScratchDir dir;
    // A missing archive is named; no folder is made for it.
    const std::string missing = dir.path("new/archive.sqlite");
    const std::string failure =
        FailureOf([&] { archive::OpenArchive(missing, archive::InteractiveReading()); });
    EXPECT_EQ(failure, missing + ": no archive there (No such file or directory)");
    EXPECT_FALSE(std::filesystem::exists(dir.path("new")));
    // An archive in another journal mode keeps it, and its bytes.
    const std::string location = dir.path("a.sqlite");
    ImportedPass(dir, location);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const Bytes before = ReadBytes(location);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"info"},
                                                    {"export"},
                                                    {"gaps"},
                                                    {"export", "--output", "log", "--received"}})
        ArchiveOk(location, command);
    {
        const auto history = archive::OpenArchive(location, archive::InteractiveReading());
        history->forEachFrame({}, [](const archive::StoredFrame&) {});
    }
    EXPECT_TRUE(ReadBytes(location) == before);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.sqlite", "pass.kss"}));
}

// A WAL archive in a folder this user may not write is read all the same.
// Root writes anyway: run-unprivileged runs this case as another user.
TEST(ArchiveReadOnly, FolderThatMayNotBeWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ScratchDir dir;
    std::filesystem::create_directory(dir.path("ro"));
    const std::string location = dir.path("ro/a.sqlite");
    const std::string pass = ImportedPass(dir, location);
    ::chmod(location.c_str(), 0444);
    ::chmod(dir.path("ro").c_str(), 0555);
    const RunResult info = Archive(location, {"info"});
    const RunResult exported = Archive(location, {"export", "--output", "adcs"});
    const RunResult made = Archive(dir.path("ro/new.sqlite"), {"import", pass});
    ::chmod(dir.path("ro").c_str(), 0755);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(FramesOf(info.out), 19200);
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(exported.out == DecodeOk({"--all-records", "--output", "adcs", pass}));
    // A new archive that cannot be made is refused with the system's reason.
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_NE(made.err.find("(Permission denied)"), std::string::npos) << made.err;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("ro")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"a.sqlite"});
}

// ---- Imports that say what they skip, and batch whatever the observers

TEST(ArchiveImportFaults, LongTextDumpLineIsNamed)
{
    ScratchDir dir;
    const std::string dump = dir.path("pass.txt");
    Simulate({"--seed", "4", "--duration", "1m", "--cadence", "15", "--format", "text", "-o", dump});
    const std::string long_ = dir.file("long.txt", std::string(5000, 'A') + "\n" + ReadText(dump));
    const RunResult r = Archive(dir.path("a.sqlite"), {"import", "--station", "S1", long_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, long_ + ": 64 frames read, 64 new\n");
    EXPECT_NE(r.err.find(long_ + ": line 1 is longer than 4096 bytes and was skipped"), std::string::npos)
        << r.err;
}

TEST(ArchiveImportFaults, FrameExportWithAlternatingObserversIsBatched)
{
    ScratchDir dir;
    const std::string pass = dir.path("pass.kss");
    Simulate({"--seed", "5", "--duration", "3m", "--cadence", "1", "-o", pass}); // 2 880 frames
    std::string lines;
    const std::vector<Bytes> frames = KissFramesOf(pass);
    for (std::size_t i = 0; i < frames.size(); ++i)
        lines += "2026-12-13 10:00:0" + std::to_string(i % 10) + "|" +
                 HexOf(Bytes(frames[i].begin() + 1, frames[i].end())) + "|" + std::to_string(i) + "|" +
                 (i % 2 ? "W1AW-7" : "DL0XYZ") + "\n";
    const std::string file = dir.file("frames.csv", lines);
    const PgDatabase observers;
    const std::string location = observers.uri();
    ArchiveOk(location, {"import", dir.file("empty.kss", "")});
    const auto commits = [&] {
        return std::stoll(
            PsqlOk(observers.server(), observers.name(),
                   "SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()"));
    };
    const long long before = commits();
    EXPECT_EQ(ArchiveOk(location, {"import", file}), file + ": 2880 frames read, 2880 new\n");
    std::this_thread::sleep_for(milliseconds(500)); // the statistics of the ended session
    EXPECT_LT(commits() - before, 40);
    EXPECT_NE(ArchiveOk(location, {"info"}).find("DL0XYZ,1440\nW1AW-7,1440\n"), std::string::npos);
}

} // namespace
} // namespace orvex::archivetest

// SPDX-License-Identifier: GPL-3.0-or-later
// Running orvex-archive, orvex-decode and orvex-sim as programs, several at a
// time, and PostgreSQL servers: initdb and pg_ctl into a temporary folder,
// listening only on a Unix socket in that folder, run as an unprivileged
// user when the tests run as root.
//
// A test program's cases share one server: each case takes databases of its
// own on it (PgDatabase, a new uniquely named database, dropped when the
// object goes). Under ctest the server is a fixture of the program
// (tests/CMakeLists.txt, tests/common/pg-test-server), named by the file in
// ORVEX_TEST_PG; a program run by hand starts one itself when a case first
// asks, and stops it at exit. A case that stops, restarts or reconfigures the
// server, or depends on the whole server's state, keeps a server of its own
// (PgServer) and says why.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameBuilder.h"
#include "KissDeframer.h"
#include "KissWriter.h"
#include "ScratchFiles.h"
#include "SilentServer.h"

namespace orvex::archivetest {

using scratch::Bytes;
using scratch::ReadBytes;
using scratch::ReadText;
using scratch::RunResult;
using scratch::ScratchDir;
using test::SilentServer;

// Our programs: those built, or the copies that run-unprivileged names.
inline std::string Tool(const std::string& name)
{
    const char* copies = std::getenv("ORVEX_TEST_BIN_DIR");
    return std::string(copies && *copies ? copies : ORVEX_BIN_DIR) + "/" + name;
}

// A program started and not yet waited for.
class Started {
public:
    Started(const std::string& program, const std::vector<std::string>& args)
    {
        static std::atomic<int> runs{0};
        const auto base = std::filesystem::temp_directory_path() /
                          ("orvex-archive-run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
        m_out = base.string() + ".out";
        m_err = base.string() + ".err";
        m_pid = scratch::SpawnProgram(program, args, m_out, m_err);
        EXPECT_GT(m_pid, 0) << "cannot start " << program;
    }
    ~Started()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return m_pid; }
    bool running()
    {
        int status = 0;
        if (m_pid <= 0)
            return false;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Whether it ended within limit; one that did not is killed.
    bool endsWithin(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!running())
            return true;
        ::kill(m_pid, SIGKILL);
        return false;
    }
    RunResult wait()
    {
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
            m_pid = -1;
        }
        RunResult result;
        result.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
        result.out = ReadText(m_out);
        result.err = ReadText(m_err);
        std::filesystem::remove(m_out);
        std::filesystem::remove(m_err);
        return result;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_out;
    std::string m_err;
};

inline RunResult RunTool(const std::string& program, const std::vector<std::string>& args)
{
    Started started(program, args);
    return started.wait();
}

inline RunResult Archive(const std::string& location, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--archive", location});
    return RunTool(Tool("orvex-archive"), args);
}

// The standard output of a run that must succeed.
inline std::string ArchiveOk(const std::string& location, const std::vector<std::string>& args)
{
    const RunResult r = Archive(location, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

inline std::string DecodeOk(const std::vector<std::string>& args)
{
    const RunResult r = RunTool(Tool("orvex-decode"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

inline void Simulate(const std::vector<std::string>& args)
{
    const RunResult r = RunTool(Tool("orvex-sim"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The number after "frames: " in the info listing; -1 when there is none.
inline long long FramesOf(const std::string& info)
{
    const std::size_t at = info.find("\nframes: ");
    return at == std::string::npos ? -1 : std::atoll(info.c_str() + at + 9);
}

// Polls the archive until it holds at least one frame or the time is up.
inline bool WaitForFrames(const std::string& location, Started& writer, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int attempt = 0; attempt < 2000 && std::chrono::steady_clock::now() < end && writer.running();
         ++attempt) {
        const RunResult r = Archive(location, {"info"});
        if (r.exitCode == 0 && FramesOf(r.out) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A PostgreSQL 15 server in a temporary folder, on a Unix socket there only.
class PgServer {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    // The server the program's cases share: the fixture's, named by the file
    // in ORVEX_TEST_PG; without that variable, one started for this process
    // when first asked for and stopped at exit.
    static const PgServer& shared()
    {
        static const std::unique_ptr<PgServer> server = [] {
            const char* file = std::getenv("ORVEX_TEST_PG");
            if (!file || !*file)
                return std::make_unique<PgServer>();
            std::ifstream named(file);
            std::string folder;
            if (!std::getline(named, folder) || folder.empty()) {
                ADD_FAILURE() << "ORVEX_TEST_PG names " << file
                              << ", which names no server: the fixture's setup did not run or failed";
                folder = file; // no socket there: every connection fails, naming the file
            }
            return std::unique_ptr<PgServer>(new PgServer(folder));
        }();
        return *server;
    }

    // A server of the caller's own, made and run as the fixture's is
    // (tests/common/pg-test-server).
    PgServer()
    {
        char folder[] = "/tmp/orvex-pg-own-XXXXXX";
        if (!::mkdtemp(folder)) {
            ADD_FAILURE() << "cannot make a folder for the server's name";
            return;
        }
        m_named = folder;
        const RunResult r = serverScript({"start", nameFile()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::ifstream named(nameFile());
        if (r.exitCode == 0 && std::getline(named, m_dir))
            m_running = true;
    }
    ~PgServer()
    {
        // Stopped by the process that started it only (not by a child that
        // exits without exec), and a fixture's server by its fixture.
        if (m_named.empty() || ::getpid() != m_owner)
            return;
        const RunResult r = serverScript({"stop", nameFile()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::error_code error;
        std::filesystem::remove_all(m_named, error);
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Starts the server again after stop().
    bool start()
    {
        const RunResult r = serverScript({"resume", nameFile()});
        m_running = r.exitCode == 0;
        EXPECT_TRUE(m_running) << "the server did not start: " << r.out << r.err;
        return m_running;
    }
    // mode: fast, or immediate (as if the server went away).
    void stop(const std::string& mode)
    {
        if (!m_running)
            return;
        const RunResult r = serverScript({"halt", nameFile(), mode});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        m_running = false;
    }

    // A new, empty database; its URI.
    std::string newDatabase(const std::string& name) const
    {
        const RunResult r = RunTool(std::string(kBin) + "/createdb", {"-h", m_dir, "-U", "orvex", name});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return uri(name);
    }
    std::string uri(const std::string& database) const
    {
        return "postgresql:///" + database + "?host=" + m_dir + "&user=orvex";
    }
    const std::string& dir() const { return m_dir; }

private:
    // The running server in folder, which someone else stops.
    explicit PgServer(std::string folder) : m_dir(std::move(folder)), m_running(true) {}

    std::string nameFile() const { return m_named + "/server"; }
    static RunResult serverScript(std::vector<std::string> args)
    {
        args.insert(args.begin(), ORVEX_SOURCE_DIR "/tests/common/pg-test-server");
        return RunTool("/bin/sh", args);
    }

    std::string m_named; // a server of our own: the folder of the file that names it
    std::string m_dir;
    bool m_running = false;
    pid_t m_owner = ::getpid();
};

// A database name of the running case's own, made of its suite and name,
// what (when given), the process and a count, in [a-z0-9_] and within the
// server's 63 bytes: cases running at once on one server never meet.
inline std::string UniqueDatabaseName(const std::string& what)
{
    static std::atomic<int> made{0};
    std::string head;
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        head = std::string(test->test_suite_name()) + "_" + test->name();
    else
        head = "orvex";
    if (!what.empty())
        head += "_" + what;
    std::string name;
    for (const char c : head) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (kept)
            name += lower;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z'))
        name = "t_" + name;
    const std::string tail = "_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    constexpr std::size_t kLongest = 63;
    name.resize(std::min(name.size(), kLongest - tail.size()));
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name + tail;
}

// A new, empty database of the running case's own on the program's shared
// server (PgServer::shared()), dropped when the object goes.
class PgDatabase {
public:
    explicit PgDatabase(const std::string& what = "")
        : m_server(PgServer::shared()), m_name(UniqueDatabaseName(what)), m_uri(m_server.newDatabase(m_name))
    {
    }
    ~PgDatabase()
    {
        const RunResult r = RunTool(std::string(PgServer::kBin) + "/dropdb",
                                    {"-h", m_server.dir(), "-U", "orvex", "--force", "--if-exists", m_name});
        EXPECT_EQ(r.exitCode, 0) << "cannot drop " << m_name << ": " << r.err;
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const PgServer& server() const { return m_server; }
    const std::string& name() const { return m_name; }
    const std::string& uri() const { return m_uri; }

private:
    const PgServer& m_server;
    std::string m_name;
    std::string m_uri;
};

// The output of psql running sql in a database of the server.
inline std::string PsqlOk(const PgServer& server, const std::string& database, const std::string& sql)
{
    const RunResult r = RunTool(std::string(PgServer::kBin) + "/psql",
                                {"-h", server.dir(), "-U", "orvex", "-d", database, "-At", "-c", sql});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Another connection that holds a lock until it is dropped: psql in a
// transaction that sleeps, ended by the server. Only the database's own
// sessions are looked at: other cases use other databases of the server.
class HeldLock {
public:
    HeldLock(const PgServer& server, const std::string& database, const std::string& lock)
        : m_server(server), m_database(database),
          m_psql(std::string(PgServer::kBin) + "/psql",
                 {"-h", server.dir(), "-U", "orvex", "-d", database, "-c",
                  "BEGIN; " + lock + "; SELECT pg_sleep(120) /* held lock */"})
    {
        // Held once its session sleeps; looked for at most 30 s.
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (PsqlOk(
                    server, database,
                    "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%held lock */' AND wait_event = "
                    "'PgSleep' AND datname = current_database()") == "1\n")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the lock was not taken";
    }
    ~HeldLock()
    {
        PsqlOk(m_server, m_database,
               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%held lock */'"
               " AND pid <> pg_backend_pid() AND datname = current_database()");
        m_psql.wait();
    }

private:
    const PgServer& m_server;
    std::string m_database;
    Started m_psql;
};

// The data frames of a KISS log (command byte first), as the deframer cuts them.
// A frame made from scratch: kind, source, on-board time and a number that
// makes it differ from every other.
inline Bytes MadeFrame(int pduType, int source, MissionTime t, std::uint32_t number)
{
    FrameContents contents;
    contents.pduType = pduType;
    contents.source = source;
    contents.rawTime = RawTimeOf(t);
    contents.length = 84;
    std::vector<std::uint8_t> image = BuildFrameImage(contents);
    for (int i = 0; i < 4; ++i)
        image[static_cast<std::size_t>(40 + i)] = static_cast<std::uint8_t>(number >> (8 * i));
    return Bytes(image.begin() + 1, image.end());
}

inline std::vector<Bytes> KissFramesOf(const std::string& path)
{
    std::vector<Bytes> frames;
    KissDeframer deframer;
    deframer.feed(ReadBytes(path), [&](const KissFrameView& frame) {
        frames.emplace_back(frame.kept.begin(), frame.kept.end());
    });
    return frames;
}

// A KISS log of frames.
inline std::string KissLogOf(const ScratchDir& dir, const std::string& name, const std::vector<Bytes>& frames)
{
    Bytes bytes;
    for (const Bytes& frame : frames)
        AppendKissFrame(bytes, frame);
    return dir.file(name, bytes);
}

// The lines of a text ended by LF.
inline std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf - start));
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
    return lines;
}

// A random simulator pass: its file (KISS log, text dump or TNC stream) and
// the --format orvex-decode needs for it.
struct Pass {
    std::string file;
    std::string format;
    std::string description;
};

inline Pass RandomPass(const ScratchDir& dir, const std::string& name, unsigned seed)
{
    std::mt19937 random(seed);
    const std::vector<std::string> formats{"kiss", "text", "tnc"};
    const std::vector<std::string> cadences{"0.5", "1", "5", "30"};
    const std::string format = formats[random() % formats.size()];
    // orvex-decode lists at most the store's 1000 records of a TNC stream.
    const std::string cadence = format == "tnc" ? "30" : cadences[random() % cadences.size()];
    std::string sats;
    for (const char sat : std::string("ABCD"))
        if (random() % 2 == 0)
            sats += sat;
    if (sats.empty())
        sats = "C";
    const std::vector<std::string> args{"--seed",
                                        std::to_string(random() % 100000),
                                        "--duration",
                                        std::to_string(60 + random() % 600),
                                        "--cadence",
                                        cadence,
                                        "--sats",
                                        sats,
                                        "--start",
                                        "2026-0" + std::to_string(1 + random() % 9) + "-1" +
                                            std::to_string(random() % 10) + "T0" +
                                            std::to_string(random() % 10) + ":00:00",
                                        "--format",
                                        format,
                                        "-o",
                                        dir.path(name + "." + (format == "text" ? "txt" : format))};
    Simulate(args);
    std::string description;
    for (const std::string& a : args)
        description += a + " ";
    return Pass{args.back(), format, description};
}

// The rows without their record numbers, sorted: frames that importers
// archived at the same time may come in either order within one second.
inline std::vector<std::string> RowsInAnyOrder(const std::string& csv)
{
    std::vector<std::string> rows;
    for (const std::string& row : TextLines(csv))
        rows.push_back(row.substr(row.find(',')));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Export through every record listing equals orvex-decode --all-records on
// the file (with anyOrder: the same rows, in any order).
inline void ExpectSameRecords(const std::string& location, const Pass& pass, bool anyOrder = false)
{
    for (const std::string kind : {"eps", "adcs"}) {
        std::vector<std::string> args{"--format", pass.format, "--output", kind, pass.file};
        if (pass.format != "tnc")
            args.insert(args.begin(), "--all-records");
        const std::string decoded = DecodeOk(args);
        const std::string exported = ArchiveOk(location, {"export", "--output", kind});
        EXPECT_GT(decoded.size(), 200u) << kind;
        if (anyOrder)
            EXPECT_TRUE(RowsInAnyOrder(decoded) == RowsInAnyOrder(exported)) << kind << ": other rows";
        else
            EXPECT_TRUE(decoded == exported)
                << kind << ": the export differs from orvex-decode on " << pass.description;
    }
}

} // namespace orvex::archivetest

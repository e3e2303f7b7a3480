// SPDX-License-Identifier: GPL-3.0-or-later
// What every tool does with its outputs, one table each: special files
// written in place, write errors named with the system's reason, interrupted
// runs that leave no temporary file, names with control bytes, and links
// planted at an output's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DecodeTestSupport.h"

namespace orvex::decodetest {
namespace {

namespace fs = std::filesystem;
using scratch::RunOptions;

// The path is joined to ORVEX_BIN_DIR by string-literal concatenation at compile time, so that
// macro must expand to a string literal; the same holds for the other three tool paths.
const std::string kWindowShot = ORVEX_BIN_DIR "/orvex-window-shot";
const std::string kIcon = ORVEX_BIN_DIR "/orvex-icon";
const std::string kTelemetry = ORVEX_BIN_DIR "/orvex-telemetry";
const std::string kConverter = ORVEX_BIN_DIR "/nconvert";

// An archive made with orvex-archive once for the test program: the sample
// pass (small), or 115 200 frames (an export of them takes a while).
class ToolArchive {
public:
    // The folder name carries the process id and the count of simulator arguments, so concurrent
    // test programs never share a folder, and the sample archive (no arguments) and the big one
    // (four) get different folders in one run.
    explicit ToolArchive(std::vector<std::string> simulate)
        : m_folder(fs::temp_directory_path() / ("orvex-tool-archive-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(simulate.size())))
    {
        // Throws if the folder cannot be made, which fails the first test that asks for this
        // archive.
        fs::create_directories(m_folder);
        std::string input = Example("sample-pass.kss");
        // With no simulator arguments the shipped sample log is imported as it is; otherwise the
        // simulator first writes pass.kss into the folder and that file is imported.
        if (!simulate.empty()) {
            input = (m_folder / "pass.kss").string();
            simulate.insert(simulate.end(), {"-o", input});
            const RunResult made = RunProgram(kSimulator, simulate);
            EXPECT_EQ(made.exitCode, 0) << made.err;
        }
        // The archive is always archive.sqlite in the folder; path() gives the same name, so any
        // companion files the archiver makes sit beside it in the same folder.
        const RunResult r = RunProgram(kArchiver, {"--archive", path(), "import", input});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Only the archive and its companions stay in the folder, which ToolFaultTest lists before
        // and after a run; removing a name that does not exist, as in the sample case, returns
        // false without throwing.
        fs::remove(m_folder / "pass.kss");
    }
    // Runs at static destruction, after every test; the error_code overload keeps a failed removal
    // from throwing out of a destructor.
    ~ToolArchive()
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    std::string path() const { return (m_folder / "archive.sqlite").string(); }

private:
    fs::path m_folder;
};

// The function-local statics build the archive on the first call only, so tests that never name
// ARCHIVE never run the importer, and later calls reuse the same file.
const std::string& SampleArchive()
{
    static const ToolArchive archive({});
    // The path is kept in its own static, so the reference returned stays valid for the life of
    // the program.
    static const std::string path = archive.path();
    return path;
}

const std::string& BigArchive()
{
    // Four hours at cadence 2 give the big archive whose export takes long enough for
    // InterruptTest to catch it mid-write; it is built on its first use, inside BusyExport.
    static const ToolArchive archive({"--duration", "4h", "--cadence", "2"});
    static const std::string path = archive.path();
    return path;
}

// A tool and its arguments for writing to OUT (IN: the sample KISS log).
struct Tool {
    // Joined with a Special's name to form each test's name.
    const char* name;
    std::string program;
    // The arguments may hold the whole-word placeholders IN, OUT and ARCHIVE, which Filled
    // replaces.
    std::vector<std::string> args;
};

const std::vector<Tool>& Tools()
{
    // Every entry writes its result to OUT; the simulator needs no input, and the archiver reads
    // the sample archive.
    static const std::vector<Tool> tools{
        {"Decode", kDecoder, {"--output", "stats", "IN", "-o", "OUT"}},
        {"Sim", kSimulator, {"--duration", "3m", "--cadence", "20", "-o", "OUT"}},
        {"WindowShot", kWindowShot, {"--kiss", "IN", "--output", "OUT"}},
        {"Archive", kArchiver, {"--archive", "ARCHIVE", "export", "--output", "stats", "-o", "OUT"}},
    };
    return tools;
}

// Only whole arguments equal to a placeholder are replaced, never text inside an argument; naming
// ARCHIVE builds the sample archive on the spot.
std::vector<std::string> Filled(std::vector<std::string> args, const std::string& out)
{
    for (std::string& arg : args) {
        if (arg == "IN")
            arg = Example("sample-pass.kss");
        else if (arg == "OUT")
            arg = out;
        else if (arg == "ARCHIVE")
            arg = SampleArchive();
    }
    return args;
}

bool Built(const std::string& program)
{
    // Tests skip, rather than fail, when this says a tool is missing or not executable.
    return ::access(program.c_str(), X_OK) == 0;
}

// Everything in a folder, by name.
std::vector<std::string> Entries(const std::string& folder)
{
    // The directory iterator never yields "." or "..", and throws if the folder is missing.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so two listings of the same folder compare equal whatever order the file system
    // returns.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a FIFO until the run is over, without ever blocking on it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
    {
        // O_NONBLOCK lets this open succeed with no writer yet; once it is open, the tool's own
        // open of the FIFO for writing finds a reader.
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // The thread only counts bytes; it keeps them nowhere.
        m_thread = std::thread([this] {
            char buffer[65536];
            for (;;) {
                // The poll waits at most 20 ms, so the loop sees m_done soon after stop() sets it,
                // even when nothing arrives.
                pollfd p{m_fd, POLLIN, 0};
                ::poll(&p, 1, 20);
                // With no writer the read returns 0, and with a writer but no data it fails with
                // EAGAIN; either way the loop goes round again.
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                // The loop ends only on a read that got nothing after m_done was set, so bytes
                // still in the pipe when the run ends are drained and counted first.
                if (n > 0)
                    m_bytes += static_cast<std::size_t>(n);
                else if (m_done)
                    return;
            }
        });
    }
    // A second stop() does nothing more: the thread is no longer joinable and the descriptor is
    // already -1.
    ~FifoReader() { stop(); }
    std::size_t stop()
    {
        m_done = true;
        // m_bytes is read only after the join, so the plain counter is never read while the thread
        // writes it.
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    int m_fd = -1;
    // Atomic because the reading thread tests it while the test's thread sets it.
    std::atomic<bool> m_done{false};
    // Written only by the reading thread until stop() joins it.
    std::size_t m_bytes = 0;
    std::thread m_thread;
};

// An output that exists and is not a regular file is written in place,
// without --force, and stays what it was.
enum class Special { DevNull, LinkToDevNull, Fifo, DevStdout };

// DevStdout breaks out of the switch to the final return, so every value yields a name.
const char* SpecialName(Special special)
{
    switch (special) {
    case Special::DevNull: return "DevNull";
    case Special::LinkToDevNull: return "LinkToDevNull";
    case Special::Fifo: return "Fifo";
    case Special::DevStdout: break;
    }
    return "DevStdout";
}

// Combine pairs each of the four tools with each of the four special outputs: sixteen cases.
class SpecialOutputTest : public ::testing::TestWithParam<std::tuple<Tool, Special>> {};

TEST_P(SpecialOutputTest, IsWrittenInPlaceAndNeverReplaced)
{
    const auto& [tool, special] = GetParam();
    if (!Built(tool.program))
        GTEST_SKIP() << tool.program << " is not built";
    ScratchDir dir;
    // DevNull writes to /dev/null itself; the other cases replace the name below.
    std::string out = "/dev/null";
    if (special == Special::LinkToDevNull) {
        // The link must still point at /dev/null after the run, not be replaced by a regular file.
        out = dir.path("null");
        fs::create_symlink("/dev/null", out);
    } else if (special == Special::Fifo) {
        out = dir.path("fifo");
        ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    } else if (special == Special::DevStdout) {
        // The tool's output then lands in the standard output that RunProgram captures, which must
        // not be empty.
        out = "/dev/stdout";
    }
    // Listed after the link or FIFO is made, so the only difference a run could leave is a new
    // entry, such as a temporary file.
    const auto before = Entries(dir.dir());
    std::optional<FifoReader> reader;
    // The reader opens before the tool starts, so the tool's open of the FIFO for writing has a
    // reader from the start.
    if (special == Special::Fifo)
        reader.emplace(out);

    const RunResult r = RunProgram(tool.program, Filled(tool.args, out));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (special == Special::Fifo) {
        // By now the tool has closed its end; a count above zero shows the output went into the
        // FIFO, and lstat shows the name is still a FIFO.
        EXPECT_GT(reader->stop(), 0u);
        struct stat info {};
        ASSERT_EQ(::lstat(out.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    if (special == Special::DevStdout) {
        EXPECT_FALSE(r.out.empty());
    }
    if (special == Special::LinkToDevNull) {
        EXPECT_EQ(fs::read_symlink(out), "/dev/null");
    }
    // The device must still be a character device, not a file a tool put in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(Entries(dir.dir()), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, SpecialOutputTest,
                         ::testing::Combine(::testing::ValuesIn(Tools()),
                                            ::testing::Values(Special::DevNull, Special::LinkToDevNull,
                                                              Special::Fifo, Special::DevStdout)),
                         [](const auto& info) {
                             // Names such as DecodeFifo or ArchiveDevStdout.
                             return std::string(std::get<0>(info.param).name) +
                                    SpecialName(std::get<1>(info.param));
                         });

// A write that fails says so with the system's reason, naming standard
// output as such, and fails the run; --help and --version too.
struct WriteErrorCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    // Compared whole, so any extra line fails the case.
    std::string says; // the whole of standard error
    friend void PrintTo(const WriteErrorCase& c, std::ostream* os) { *os << c.name; }
};

class WriteErrorTest : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteErrorTest, ExitOneWithTheReason)
{
    if (!Built(GetParam().program))
        GTEST_SKIP() << GetParam().program << " is not built";
    // The output name and standard output both go to /dev/full, so whichever one the tool writes
    // to fails with ENOSPC.
    const RunResult r = RunProgram(GetParam().program, Filled(GetParam().args, "/dev/full"),
                                   RunOptions{.stdoutTo = "/dev/full", .unset = {}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, GetParam().says);
}

// Each case puts the tool's name before it, e.g. "orvex-sim: standard output: No space left on
// device\n".
const std::string kFull = ": standard output: No space left on device\n";

// A case that writes to OUT must name /dev/full; every other case writes to standard output and
// must call it that; "-o -" makes the simulator write there, and the importer's report goes there
// too.
INSTANTIATE_TEST_SUITE_P(
    Tools, WriteErrorTest,
    ::testing::Values(
        WriteErrorCase{"DecodeHelp", kDecoder, {"--help"}, "orvex-decode" + kFull},
        WriteErrorCase{"DecodeVersion", kDecoder, {"--version"}, "orvex-decode" + kFull},
        WriteErrorCase{"DecodeToStandardOutput", kDecoder, {"--output", "log", "IN"}, "orvex-decode" + kFull},
        WriteErrorCase{"DecodeToAFullDevice",
                       kDecoder,
                       {"--output", "log", "IN", "-o", "OUT"},
                       "orvex-decode: /dev/full: No space left on device\n"},
        WriteErrorCase{"SimHelp", kSimulator, {"--help"}, "orvex-sim" + kFull},
        WriteErrorCase{"SimVersion", kSimulator, {"--version"}, "orvex-sim" + kFull},
        WriteErrorCase{
            "SimToStandardOutput", kSimulator, {"--duration", "3m", "-o", "-"}, "orvex-sim" + kFull},
        WriteErrorCase{"SimToAFullDevice",
                       kSimulator,
                       {"--duration", "3m", "-o", "OUT"},
                       "orvex-sim: /dev/full: No space left on device\n"},
        WriteErrorCase{"WindowShotVersion", kWindowShot, {"--version"}, "orvex-window-shot" + kFull},
        WriteErrorCase{"IconHelp", kIcon, {"--help"}, "orvex-icon" + kFull},
        WriteErrorCase{"ArchiveHelp", kArchiver, {"--help"}, "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveVersion", kArchiver, {"--version"}, "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveInfo", kArchiver, {"--archive", "ARCHIVE", "info"}, "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveGaps", kArchiver, {"--archive", "ARCHIVE", "gaps"}, "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveImportReport",
                       kArchiver,
                       {"--archive", "ARCHIVE", "import", "IN"},
                       "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveExportToStandardOutput",
                       kArchiver,
                       {"--archive", "ARCHIVE", "export"},
                       "orvex-archive" + kFull},
        WriteErrorCase{"ArchiveExportToAFullDevice",
                       kArchiver,
                       {"--archive", "ARCHIVE", "export", "-o", "OUT"},
                       "orvex-archive: /dev/full: No space left on device\n"},
        WriteErrorCase{"TelemetryHelp", kTelemetry, {"--help"}, "orvex-telemetry" + kFull},
        WriteErrorCase{"TelemetryVersion", kTelemetry, {"--version"}, "orvex-telemetry" + kFull},
        WriteErrorCase{"ConverterHelp", kConverter, {"--help"}, "nconvert" + kFull},
        WriteErrorCase{"ConverterVersion", kConverter, {"--version"}, "nconvert" + kFull}),
    [](const auto& info) { return std::string(info.param.name); });

// A command line that cannot be understood gets the same answer from every
// tool: one line that says what is wrong, one that says where help is, exit
// status 2, nothing written. Numbers are read as a user writes them and
// checked against their range before any window is built.
struct ToolBadArguments {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    // The whole of standard error is this line after the tool's name, then the line pointing to
    // --help.
    std::string says; // the first of the two lines, after "<tool>: "
    friend void PrintTo(const ToolBadArguments& c, std::ostream* os) { *os << c.name; }
};

class ToolBadArgumentsTest : public ::testing::TestWithParam<ToolBadArguments> {};

// Without the warning Qt gives where the environment lacks a runtime folder.
std::string WithoutQtWarnings(const std::string& text)
{
    // Each kept line is joined back with a newline, so the result compares with the two expected
    // lines.
    std::string kept;
    for (const std::string& line : Lines(text))
        if (!line.starts_with("QStandardPaths:"))
            kept += line + '\n';
    return kept;
}

TEST_P(ToolBadArgumentsTest, OneLineAPointerToHelpAndExitTwo)
{
    const ToolBadArguments& c = GetParam();
    if (!Built(c.program))
        GTEST_SKIP() << c.program << " is not built";
    ScratchDir dir;
    // The program's file name, e.g. orvex-window-shot, is the prefix the message must carry.
    const std::string tool = fs::path(c.program).filename().string();
    // A run that opens a window instead is stopped.
    const RunResult r =
        RunProgram(c.program, Filled(c.args, dir.path("out.png")),
                   RunOptions{.stdoutTo = {}, .unset = {}, .limit = std::chrono::seconds(20)});
    EXPECT_EQ(r.exitCode, 2);
    // For the simulator case the whole expected text is "orvex-sim: --cadence must be
    // positive\nTry 'orvex-sim --help'.\n".
    EXPECT_EQ(WithoutQtWarnings(r.err), tool + ": " + c.says + "\nTry '" + tool + " --help'.\n");
    EXPECT_EQ(r.out, "");
    // A bad command line must not create its output either.
    EXPECT_FALSE(fs::exists(dir.path("out.png")));
}

// The argument follows as given, e.g. "…: 17x".
const std::string kBadSelect = "bad --select (a parameter from 1 to 73): ";

// 0 and 74 sit just outside 1 to 73; 17x and 17.5 must not be read as 17; 4294967313 is 2^32 + 17,
// so a value cut to 32 bits would read as 17, in range, and the case checks the whole number is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolBadArgumentsTest,
    ::testing::Values(
        ToolBadArguments{"Decode", kDecoder, {"--verbose", "IN"}, "unknown option: --verbose"},
        ToolBadArguments{"Sim", kSimulator, {"--cadence", "0", "-o", "OUT"}, "--cadence must be positive"},
        ToolBadArguments{"Archive", kArchiver, {"export", "--time", "local"}, "--time: iso or mission"},
        ToolBadArguments{
            "ArchiveEmptyLocation", kArchiver, {"--archive", "", "info"}, "--archive needs a location"},
        ToolBadArguments{"ArchiveConfigUnreadable",
                         kArchiver,
                         {"--config", "/nonexistent/conf.ini", "info"},
                         "--config: /nonexistent/conf.ini cannot be read: No such file or directory"},
        ToolBadArguments{"TelemetryEmptyArchive",
                         kTelemetry,
                         {"--archive", "", "--history"},
                         "--archive needs a location"},
        // --history anywhere: not the main window with two files.
        ToolBadArguments{"TelemetryHistoryAfterArchive",
                         kTelemetry,
                         {"--archive", "x.sqlite", "--history", "No Such"},
                         "no parameter is called 'No Such'"},
        ToolBadArguments{"TelemetryConfigUnreadable",
                         kTelemetry,
                         {"--history", "--config", "/nonexistent/conf.ini"},
                         "--config: /nonexistent/conf.ini cannot be read: No such file or directory"},
        ToolBadArguments{"Converter",
                         kConverter,
                         {"-out", "png", "-colors", "16.5", "IN"},
                         "-colors needs a number from 2 to 256"},
        ToolBadArguments{"Icon", kIcon, {"OUT"}, "a folder and an icon name are needed"},
        ToolBadArguments{
            "WindowShotSelectZero", kWindowShot, {"--select", "0", "--output", "OUT"}, kBadSelect + "0"},
        ToolBadArguments{"WindowShotSelectPastTheLast",
                         kWindowShot,
                         {"--select", "74", "--output", "OUT"},
                         kBadSelect + "74"},
        ToolBadArguments{"WindowShotSelectNotANumber",
                         kWindowShot,
                         {"--select", "17x", "--output", "OUT"},
                         kBadSelect + "17x"},
        ToolBadArguments{"WindowShotSelectFraction",
                         kWindowShot,
                         {"--select", "17.5", "--output", "OUT"},
                         kBadSelect + "17.5"},
        ToolBadArguments{"WindowShotSelectBeyondAnyCount",
                         kWindowShot,
                         {"--select", "4294967313", "--output", "OUT"},
                         kBadSelect + "4294967313"},
        ToolBadArguments{"WindowShotUnknownPage",
                         kWindowShot,
                         {"--page", "power", "--output", "OUT"},
                         "bad --page (eps, adcs or debug): power"},
        ToolBadArguments{
            "WindowShotUnknownOption", kWindowShot, {"--zoom", "--output", "OUT"}, "unknown option: --zoom"},
        ToolBadArguments{"WindowShotStrayArgument",
                         kWindowShot,
                         {"IN", "--output", "OUT"},
                         "unexpected argument: " + Example("sample-pass.kss")},
        ToolBadArguments{"WindowShotHistoryWithoutArchive",
                         kWindowShot,
                         {"--history", "Bat0 Temp", "--output", "OUT"},
                         "--history needs a parameter's caption and --archive"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a display, --help and --version still answer.
TEST(ToolOutputs, WindowShotAnswersVersionWithoutADisplay)
{
    if (!Built(kWindowShot))
        GTEST_SKIP() << "orvex-window-shot is not built";
    // With the platform and display variables unset no window can open, yet --version must still
    // print and exit 0.
    const RunResult r =
        RunProgram(kWindowShot, {"--version"},
                   RunOptions{.stdoutTo = {}, .unset = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The literal is joined to ORVEX_PROJECT_VERSION at compile time.
    EXPECT_EQ(r.out, "orvex-window-shot " ORVEX_PROJECT_VERSION "\n");
}

// A run ended by a signal while it writes leaves no temporary file, and an
// old file at the name keeps its bytes.
struct InterruptCase {
    const char* name;
    std::string program;
    // A function, because the arguments need files and paths inside the test's own scratch folder.
    std::function<std::vector<std::string>(ScratchDir& dir)> args; // writes dir/out
    // The signal sent; the child must die of this same signal.
    int signal;
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

// A decode to dir/out that is busy for seconds: a megabyte of zero bytes
// (written, not a hole, which would be passed over at once) as receive
// events of one byte each.
std::vector<std::string> BusyDecode(ScratchDir& dir, const std::string& output)
{
    // 1 << 20 is 1 048 576 zero bytes, so --chunk 1 makes about a million receive events.
    const std::string big = dir.file("big.tnc", std::string(std::size_t{1} << 20, '\0'));
    // --force is needed because dir/out already holds "old bytes".
    return {"--format", "tnc", "--chunk", "1", "--output", output, big, "-o", dir.path("out"), "--force"};
}

std::vector<std::string> BusyExport(ScratchDir& dir)
{
    // Calling BigArchive here builds the big archive before the tool starts, so building it never
    // uses up the 20 s wait for the temporary file.
    return {"--archive", BigArchive(), "export", "--output", "hex", "-o", dir.path("out"), "--force"};
}

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptTest, LeavesNoTemporaryFile)
{
    ScratchDir dir;
    // The old file whose bytes must survive the interrupted run.
    dir.file("out", std::string("old bytes"));
    std::vector<std::string> all{GetParam().program};
    const auto args = GetParam().args(dir);
    all.insert(all.end(), args.begin(), args.end());
    // Listed after the arguments are made, so big.tnc counts as already there.
    const auto before = Entries(dir.dir());
    std::vector<char*> argv;
    // data() gives the non-const char* that argv needs; the strings in all must outlive
    // posix_spawn.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null, so no pipe left unread can fill and stall the
    // tool before it is signalled.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn takes the full program path with no PATH search, and passes on the test's
    // environment.
    ASSERT_EQ(posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until the temporary file is there (at most 20 s).
    bool writing = false;
    // 4000 tries of 5 ms each is the 20 s limit; any new entry in the folder is taken as the
    // temporary file.
    for (int k = 0; k < 4000 && !writing; ++k) {
        writing = Entries(dir.dir()).size() > before.size();
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, GetParam().signal);
    int status = 0;
    // Retried when a signal interrupts the wait, until the child is reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked only after the kill and the wait, so a failure here still leaves no child running.
    ASSERT_TRUE(writing);
    // The tool must die of the signal itself, not catch it and exit normally.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
    EXPECT_EQ(Entries(dir.dir()), before);
    // The interrupted write must not have touched the old file's bytes.
    EXPECT_EQ(ReadText(dir.path("out")), "old bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, InterruptTest,
    ::testing::Values(InterruptCase{"DecodeSigterm", kDecoder,
                                    [](ScratchDir& dir) { return BusyDecode(dir, "log"); }, SIGTERM},
                      InterruptCase{"DecodeSigint", kDecoder,
                                    [](ScratchDir& dir) { return BusyDecode(dir, "hex"); }, SIGINT},
                      // An export of 115 200 frames' hex rows: 30 MB to write.
                      InterruptCase{"ArchiveExportSigterm", kArchiver,
                                    [](ScratchDir& dir) { return BusyExport(dir); }, SIGTERM},
                      InterruptCase{"ArchiveExportSigint", kArchiver,
                                    [](ScratchDir& dir) { return BusyExport(dir); }, SIGINT},
                      InterruptCase{"ArchiveExportSighup", kArchiver,
                                    [](ScratchDir& dir) { return BusyExport(dir); }, SIGHUP},
                      // Paced at the line rate: minutes of writing.
                      InterruptCase{
                          "SimRealtimeSigterm", kSimulator,
                          [](ScratchDir& dir) {
                              // --force is needed because dir/out already exists.
                              return std::vector<std::string>{"--realtime", "--force", "-o", dir.path("out")};
                          },
                          SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// A name with control bytes is shown escaped, on one line; any name that
// the file system holds is read and written.
TEST(ToolOutputs, NamesWithControlBytesAreEscapedAndStillWork)
{
    ScratchDir dir;
    // The name holds a newline and an escape sequence; the second input holds a tab and a bell and
    // does not exist.
    const std::string odd = dir.path("pass\n\x1b[2J.kss");
    dir.copy(Example("sample-pass.kss"), "pass\n\x1b[2J.kss");
    const std::string missing = dir.path("gone\t\x07.kss");

    // One missing input makes the run exit 1, yet the odd-named one is still decoded: the output
    // equals the sample's own stats.
    RunResult r = Decode({"--output", "stats", odd, missing});
    EXPECT_EQ(r.exitCode, 1);
    // A tab is written as \t and a bell as \x07, so the message stays on one line.
    EXPECT_EQ(r.err, "orvex-decode: " + dir.path("gone\\t\\x07.kss") + ": No such file or directory\n");
    EXPECT_EQ(r.out, DecodeOk({"--output", "stats", Example("sample-pass.kss")}));

    const std::string nowhere = dir.path("no\nfolder/x.kss");
    // The folder "no\nfolder" does not exist, so the simulator cannot create its output and names
    // the path escaped.
    r = RunProgram(kSimulator, {"--duration", "3m", "-o", nowhere});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvex-sim: " + dir.path("no\\nfolder/x.kss") + ": No such file or directory\n");

    const std::string oddOut = dir.path("out\r.csv");
    // A carriage return in an output name is written like any other name.
    r = Decode({"--output", "stats", odd, "-o", oddOut});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(oddOut), DecodeOk({"--output", "stats", Example("sample-pass.kss")}));
}

// What the tools did wrong once, one row each: an output on an archive's
// companion files, file names printed raw, a window tool that aborted
// without a display. IN, OUT and ARCHIVE as in the tables above; a leading
// DIR/ is the test's own folder. stdoutHas is looked for in the output.
struct FaultCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int exitCode;
    std::string says; // the whole of standard error
    // An empty default always passes, since find("") returns 0.
    std::string stdoutHas = {};
    // Environment variables removed for this run only.
    std::vector<std::string> unset = {};
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class ToolFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ToolFaultTest, FailsWithTheReasonAndLeavesNoTrace)
{
    const FaultCase& c = GetParam();
    if (!Built(c.program))
        GTEST_SKIP() << c.program << " is not built";
    ScratchDir dir;
    dir.copy(Example("sample-pass.kss"), "pass\n\x1b[2J.kss");
    // Replaces every DIR/ and ARCHIVE inside a string, e.g. "ARCHIVE-wal" becomes the sample
    // archive's path plus "-wal"; the search restarts after the inserted text, so a replacement is
    // never replaced again.
    const auto filled = [&](std::string text) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"DIR/", dir.dir() + "/"},
                                       std::pair<std::string, std::string>{"ARCHIVE", SampleArchive()}})
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return text;
    };
    std::vector<std::string> args;
    // Whole-word placeholders are filled first, then DIR/ and ARCHIVE inside longer arguments.
    for (const std::string& arg : Filled(c.args, dir.path("out")))
        args.push_back(filled(arg));
    // The archive folder is listed before and after, so a run that creates or removes a companion
    // file fails.
    const auto archiveBefore = Entries(fs::path(SampleArchive()).parent_path().string());
    const RunResult r = RunProgram(c.program, args, RunOptions{.stdoutTo = {}, .unset = c.unset});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The expected message goes through the same filling, so DIR/ and ARCHIVE in it become real
    // paths.
    EXPECT_EQ(r.err, filled(c.says));
    EXPECT_NE(r.out.find(filled(c.stdoutHas)), std::string::npos) << r.out;
    EXPECT_EQ(Entries(fs::path(SampleArchive()).parent_path().string()), archiveBefore);
}

// The companion names are the archive's path plus -wal, -shm or -journal; the export is refused
// even with --force.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolFaultTest,
    ::testing::Values(
        // An archive's companions are the archive: an export never replaces
        // its write-ahead log, whatever --force says.
        FaultCase{"ArchiveExportOverItsWriteAheadLog",
                  kArchiver,
                  {"--archive", "ARCHIVE", "export", "-o", "ARCHIVE-wal", "--force"},
                  1,
                  "orvex-archive: ARCHIVE-wal: the archive itself\n"},
        FaultCase{"ArchiveExportOverItsSharedMemory",
                  kArchiver,
                  {"--archive", "ARCHIVE", "export", "-o", "ARCHIVE-shm", "--force"},
                  1,
                  "orvex-archive: ARCHIVE-shm: the archive itself\n"},
        FaultCase{"ArchiveExportOverItsJournal",
                  kArchiver,
                  {"--archive", "ARCHIVE", "export", "-o", "ARCHIVE-journal", "--force"},
                  1,
                  "orvex-archive: ARCHIVE-journal: the archive itself\n"},
        // Names as orvex-decode writes them: escaped, on one line.
        FaultCase{"ArchiveEscapesNames",
                  kArchiver,
                  {"--archive", "DIR/a.sqlite", "import", "DIR/pass\n\x1b[2J.kss", "DIR/gone\t\x07.kss"},
                  1,
                  "orvex-archive: DIR/gone\\t\\x07.kss: No such file or directory\n",
                  "DIR/pass\\n\\x1B[2J.kss: "},
        FaultCase{"ArchiveEscapesTheOutputsName",
                  kArchiver,
                  {"--archive", "ARCHIVE", "export", "-o", "DIR/no\nfolder/x.csv"},
                  1,
                  "orvex-archive: DIR/no\\nfolder/x.csv: No such file or directory\n"},
        // Without a display: a sentence and exit 2, not Qt's abort.
        FaultCase{"WindowShotWithoutADisplay",
                  kWindowShot,
                  {"--kiss", "IN", "--output", "OUT"},
                  2,
                  "orvex-window-shot: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY "
                  "is set); try: xvfb-run -a orvex-window-shot\n",
                  "",
                  {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file named more than once, by any path: decoded each time, as the
// window does, and said once.
TEST(ToolOutputs, FileNamedTwiceIsDecodedTwiceAndSaidOnce)
{
    // pass is named three times (twice directly and once through the link); copy has the same
    // bytes but is another file, so it is not counted.
    ScratchDir dir;
    const std::string pass = dir.copy(Example("sample-pass.kss"), "pass.kss");
    const std::string copy = dir.copy(Example("sample-pass.kss"), "copy.kss");
    const std::string link = dir.path("link.kss");
    fs::create_symlink(pass, link);
    const RunResult r = Decode({"--output", "log", pass, link, copy, pass});
    EXPECT_EQ(r.exitCode, 0);
    // Only pass gets the warning, with a count of 3 that includes the link.
    EXPECT_EQ(r.err, "orvex-decode: " + pass + " is named 3 times; it is decoded each time\n");
    // Four decodes of copy give the same text, so each of the four inputs is decoded in full.
    EXPECT_EQ(r.out, Decode({"--output", "log", copy, copy, copy, copy}).out);
}

// The picture and the icons go through the same safe writing as every
// output: never over an input by any path, never through a planted link.
TEST(ToolOutputs, WindowShotAndIconNeverWriteOverAnInputOrThroughALink)
{
    // Skipped unless both tools are built.
    if (!Built(kWindowShot) || !Built(kIcon))
        GTEST_SKIP() << "the window tools are not built";
    ScratchDir dir;
    const std::string input = dir.copy(Example("sample-pass.kss"), "pass.kss");
    const Bytes original = ReadBytes(input);
    const std::string link = dir.path("link.png");
    fs::create_symlink(input, link);
    // Writing to the input itself, or through a link that reaches it, must fail with exit 1 and
    // leave the input's bytes as they were.
    for (const std::string& out : {input, link}) {
        const RunResult r = RunProgram(kWindowShot, {"--kiss", input, "--output", out});
        EXPECT_EQ(r.exitCode, 1) << out;
        EXPECT_NE(r.err.find("it is an input file"), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(input), original);
    }
    // The refused run must leave the link a link.
    EXPECT_TRUE(fs::is_symlink(link));

    // A link to some other file is replaced, and that file keeps its bytes.
    const std::string other = dir.file("other", std::string("keep"));
    fs::remove(link);
    fs::create_symlink(other, link);
    // The link names a file that is not an input, so the run succeeds; the picture takes the
    // link's place, and the file it pointed at keeps "keep".
    RunResult r = RunProgram(kWindowShot, {"--kiss", input, "--output", link});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(other), "keep");

    fs::create_directories(dir.path("icons/16x16/apps"));
    // A link planted where the icon tool writes its 16x16 picture; it must be replaced by a
    // non-empty file, and the file it pointed at must keep its bytes.
    fs::create_symlink(other, dir.path("icons/16x16/apps/orvex.png"));
    r = RunProgram(kIcon, {dir.path("icons"), "orvex"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(dir.path("icons/16x16/apps/orvex.png")));
    EXPECT_GT(fs::file_size(dir.path("icons/16x16/apps/orvex.png")), 0u);
    EXPECT_EQ(ReadText(other), "keep");
}

} // namespace
} // namespace orvex::decodetest

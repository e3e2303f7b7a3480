// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs are read only when they are regular files, and a change while reading
// is noticed; outputs go to a temporary file that is renamed over the name.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "FileBlocks.h"
#include "ReaderSteps.h"
#include "SafeFiles.h"
#include "ScratchFiles.h"
#include "SourcesTestSupport.h"

namespace orvex::test {
namespace {

using scratch::Bytes;
using scratch::ReadText;
using scratch::ScratchDir;

// Sorted names of everything in the scratch folder, so a test can compare the exact set left
// behind, stray temporary files included.
std::vector<std::string> Names(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct InputCase {
    const char* name;
    // Makes the input in dir and returns its path.
    std::function<std::string(const ScratchDir&)> make;
    // The reason, empty for a readable regular file.
    const char* reason;
};

class InputKindTest : public ::testing::TestWithParam<InputCase> {};

// Readable inputs must pass InputPathProblem and then open and read whole. Each of them is at most
// 3 bytes, so a 16-byte buffer holds it all, and the empty file gives 0 = size. Refused inputs
// must give the same reason from the check and from the file's error.
TEST_P(InputKindTest, OnlyRegularFilesAreOpened)
{
    ScratchDir dir;
    const std::string path = GetParam().make(dir);
    const std::string reason = GetParam().reason;
    // The path is both checked and opened, so the two must agree on every kind of input.
    const auto problem = InputPathProblem(path);
    InputFile file(path);
    if (reason.empty()) {
        EXPECT_FALSE(problem.has_value());
        ASSERT_TRUE(file.isOpen()) << file.error();
        std::vector<std::uint8_t> buffer(16);
        EXPECT_EQ(file.readFull(buffer), file.size());
        EXPECT_EQ(file.error(), "");
        EXPECT_FALSE(file.changedWhileRead());
    } else {
        EXPECT_EQ(problem.value_or(""), reason);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.error(), reason);
    }
}

std::string MakeFifo(const ScratchDir& dir)
{
    const std::string path = dir.path("fifo");
    // EXPECT rather than ASSERT, so a failure is reported and the path is still returned.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string MakeSocket(const ScratchDir& dir)
{
    const std::string path = dir.path("sock");
    // Binding leaves a socket entry at the path even after the descriptor is closed, and that
    // entry is what the case opens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts the path to the size of sun_path and always ends it with a NUL.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    return path;
}

// The regular, empty and linked-regular cases read; missing, empty-path and dangling-link cases
// give the system's "No such file or directory". A folder gives the system's text. The FIFO, the
// device and the socket each get a "not a regular file" reason that names the kind. A dangling
// link is reported as missing, not as a link.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InputKindTest,
    ::testing::Values(InputCase{"Regular",
                                [](const ScratchDir& d) {
                                    return d.file("a.kss", Bytes{0xC0, 1, 0xC0});
                                },
                                ""},
                      InputCase{"Empty", [](const ScratchDir& d) { return d.file("e.kss", Bytes{}); }, ""},
                      InputCase{"LinkToRegular",
                                [](const ScratchDir& d) {
                                    const std::string link = d.path("link.kss");
                                    std::filesystem::create_symlink(d.file("a.kss", Bytes{1}), link);
                                    return link;
                                },
                                ""},
                      InputCase{"Missing", [](const ScratchDir& d) { return d.missing("none.kss"); },
                                "No such file or directory"},
                      InputCase{"EmptyPath", [](const ScratchDir&) { return std::string(); },
                                "No such file or directory"},
                      InputCase{"Folder", [](const ScratchDir& d) { return d.dir(); }, "Is a directory"},
                      InputCase{"Fifo", MakeFifo, "not a regular file (a FIFO)"},
                      InputCase{"DevZero", [](const ScratchDir&) { return std::string("/dev/zero"); },
                                "not a regular file (a device)"},
                      InputCase{"Socket", MakeSocket, "not a regular file (a socket)"},
                      InputCase{"DanglingLink",
                                [](const ScratchDir& d) {
                                    const std::string link = d.path("dangling.kss");
                                    std::filesystem::create_symlink(d.path("gone.kss"), link);
                                    return link;
                                },
                                "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputFileTest, UnreadableFileGivesTheSystemsReason)
{
    // Mode bits do not stop root, so the open would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ScratchDir dir;
    const std::string path = dir.file("locked.kss", Bytes{1, 2});
    ::chmod(path.c_str(), 0);
    const InputFile file(path);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), "Permission denied");
}

TEST(InputFileTest, GrowingOrShrinkingWhileReadIsNoticed)
{
    // Both directions are tried on a fresh folder: the file is rewritten at 200000 bytes, or cut
    // to 5000 bytes, after its first 1000 bytes are read.
    for (const bool grow : {true, false}) {
        ScratchDir dir;
        const std::string path = dir.file("pass.kss", Bytes(100000, 0x41));
        InputFile file(path);
        ASSERT_TRUE(file.isOpen());
        std::vector<std::uint8_t> buffer(1000);
        ASSERT_EQ(file.read(buffer), 1000u);
        if (grow)
            dir.file("pass.kss", Bytes(200000, 0x42));
        else
            ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
        // The file is drained until a read returns 0, which is when the change can be noticed.
        while (file.read(buffer) > 0) {
        }
        EXPECT_TRUE(file.changedWhileRead()) << (grow ? "grown" : "shrunk");
    }
}

TEST(InputFileTest, FileReadWholeHasNotChanged)
{
    ScratchDir dir;
    const std::string path = dir.file("pass.kss", Bytes(70000, 0x41));
    InputFile file(path);
    // The buffer is larger than the file, so readFull returns the file's 70000 bytes.
    std::vector<std::uint8_t> buffer(80000);
    EXPECT_EQ(file.readFull(buffer), 70000u);
    EXPECT_FALSE(file.changedWhileRead());
}

TEST(SameFileTest, ComparesFilesNotSpellings)
{
    ScratchDir dir;
    const std::string a = dir.file("a.kss", Bytes{1});
    const std::string b = dir.file("b.kss", Bytes{1});
    std::filesystem::create_symlink(a, dir.path("link.png"));
    std::filesystem::create_hard_link(a, dir.path("hard.kss"));
    std::filesystem::create_directories(dir.path("sub"));
    // Identity, not spelling or content: a symbolic link, a hard link and a ".." spelling match,
    // while a file with the same byte does not. A missing path matches nothing, not even itself.
    // The ".png" extension plays no part.
    EXPECT_TRUE(SameFile(a, dir.path("link.png")));
    EXPECT_TRUE(SameFile(a, dir.path("hard.kss")));
    EXPECT_TRUE(SameFile(a, dir.path("sub/../a.kss")));
    EXPECT_FALSE(SameFile(a, b));
    EXPECT_FALSE(SameFile(a, dir.missing("none.kss")));
    EXPECT_FALSE(SameFile(dir.missing("x"), dir.missing("x")));
}

// The one rule every writer asks: is this name, existing or not yet, an input?
TEST(InputIdentityTest, NamesExistingOrNotYetAreComparedByPlace)
{
    ScratchDir dir;
    const std::string a = dir.file("a.kss", Bytes{1});
    std::filesystem::create_directories(dir.path("logs"));
    std::filesystem::create_directory_symlink(dir.path("logs"), dir.path("folder-link"));
    std::filesystem::create_symlink(a, dir.path("link.kss"));
    // This name does not exist, so it can only be compared by its folder and its name.
    const std::string notYet = dir.path("logs/out.csv");
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> inputs;
        bool expected;
    };
    // A name that does not exist yet matches through a linked folder or a "." spelling. In a
    // missing folder, it matches only when spelt the same. Empty inputs are ignored. The "-wal",
    // "-shm" and "-journal" names beside an input match whether or not they exist. "-wal2", and a
    // name that only begins the input's name, do not.
    const Case cases[] = {
        {"the input itself", a, {a}, true},
        {"a link to the input", dir.path("link.kss"), {a}, true},
        {"another spelling of the input", dir.path("logs/../a.kss"), {a}, true},
        {"a new name through a linked folder", dir.path("folder-link/out.csv"), {notYet}, true},
        {"a new name spelt with dots", dir.path("logs/./out.csv"), {notYet}, true},
        {"a new name in a missing folder, same spelling",
         dir.path("none/out.csv"),
         {dir.path("none/out.csv")},
         true},
        {"another new name in the folder", dir.path("logs/other.csv"), {notYet}, false},
        {"a new name beside an existing input", dir.path("b.kss"), {a}, false},
        {"empty inputs are none", dir.path("b.kss"), {"", ""}, false},
        {"no inputs", a, {}, false},
        // A database's companions are the database.
        {"the input's write-ahead log, not there yet", a + "-wal", {a}, true},
        {"the input's shared memory", a + "-shm", {a}, true},
        {"the input's rollback journal", a + "-journal", {a}, true},
        {"a link to the input's log", dir.path("wal-link"), {a}, true},
        {"a log of another name", a + "-wal2", {a}, false},
        {"the log of a name that only begins the input's", dir.path("a.k-wal"), {a}, false},
    };
    // Made after the table but before the checks: the link points at a real "a.kss-wal", so the
    // case of a link to the log resolves to an existing file.
    std::filesystem::create_symlink(dir.file("a.kss-wal", Bytes{2}), dir.path("wal-link"));
    for (const Case& c : cases)
        EXPECT_EQ(IsOneOfTheInputs(c.path, c.inputs), c.expected) << c.what;
    // SamePlace accepts the not-yet-existing name that SameFile rejects; two empty names are never
    // the same place.
    EXPECT_TRUE(SamePlace(dir.path("folder-link/out.csv"), notYet));
    EXPECT_FALSE(SamePlace("", ""));
    EXPECT_FALSE(SameFile(dir.path("folder-link/out.csv"), notYet))
        << "a name that does not exist is no file";
}

TEST(ReplacingFileTest, LinkAtTheNameIsReplacedNotWrittenThrough)
{
    ScratchDir dir;
    // The name that will be written is a link to the input, so writing through the link would
    // overwrite the log.
    const std::string input = dir.file("pass1.kss", std::string("log bytes"));
    const std::string name = dir.path("pass1.bmp");
    std::filesystem::create_symlink(input, name);
    EXPECT_EQ(WriteFileReplacing(name, std::string_view("image")), "");
    EXPECT_EQ(ReadText(input), "log bytes");
    EXPECT_FALSE(std::filesystem::is_symlink(name));
    EXPECT_EQ(ReadText(name), "image");
    // Only the two real files remain: the link became a regular file and no temporary file stays.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"pass1.bmp", "pass1.kss"}));
}

TEST(ReplacingFileTest, NothingIsVisibleUntilCommitAndNothingStaysOnFailure)
{
    ScratchDir dir;
    const std::string name = dir.file("out.csv", std::string("old"));
    {
        ReplacingFile file(name);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write(std::string_view("new")));
        EXPECT_EQ(ReadText(name), "old");
        // Not committed: the temporary file goes, the old file stays.
    }
    EXPECT_EQ(ReadText(name), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.csv"});

    ReplacingFile keep(name);
    ASSERT_TRUE(keep.write(std::string_view("new")));
    // commit(false) refuses to replace an existing name; it reports the name with "File exists",
    // keeps the old file and leaves no temporary file.
    EXPECT_FALSE(keep.commit(false));
    EXPECT_EQ(keep.error(), name + ": File exists");
    EXPECT_EQ(ReadText(name), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.csv"});

    ReplacingFile fresh(dir.path("new.csv"));
    ASSERT_TRUE(fresh.write(std::string_view("x")));
    // With no file at the name, commit(false) succeeds.
    EXPECT_TRUE(fresh.commit(false));
    EXPECT_EQ(ReadText(dir.path("new.csv")), "x");
}

// A signal that ends the program takes the temporary files with it; the old
// file at the name stays as it was.
TEST(ReplacingFileTest, SignalRemovesTheTemporaryFile)
{
    ScratchDir dir;
    const std::string name = dir.file("out.csv", std::string("old"));
    // Each signal runs in its own forked child, so the signal ends the child and not the test.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The handlers are installed before the temporary file exists, so a signal raised
            // while it is open finds them.
            RemoveTemporaryFilesOnSignals();
            ReplacingFile file(name);
            file.write(std::string_view("half of the new"));
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        // Only the old file remains, with its old content: the half-written temporary file is
        // gone.
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.csv"});
        EXPECT_EQ(ReadText(name), "old");
    }
}

// Files another part of the program made under temporary names (an archive
// being created, with its journal) go on a signal too, while they are
// listed; a file listed no longer stays.
TEST(TemporaryFileListingTest, SignalRemovesListedFilesAndTheirCompanions)
{
    ScratchDir dir;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RemoveTemporaryFilesOnSignals();
            const std::string done = dir.file("done.new", std::string("kept"));
            {
                // The listing ends when this object is destroyed, so done.new must survive the
                // signal.
                const TemporaryFileListing listed(done);
            }
            const std::string making = dir.file("archive.new", std::string("half"));
            dir.file("archive.new-journal", std::string("journal"));
            // With true, the "-journal" file beside the listed name goes as well, as the check on
            // the folder's names shows.
            const TemporaryFileListing listed(making, true);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(Names(dir), std::vector<std::string>{"done.new"});
    }
}

// A name in a message: one line, nothing for the terminal to act on.
TEST(PrintableNameTest, EscapesControlBytesAndKeepsTheRest)
{
    // Control bytes become "\n", "\t" or an upper-case "\x" escape, a backslash is doubled, and
    // DEL is escaped. Valid UTF-8 is kept, but a C1 control encoded as UTF-8, a lone Latin-1 byte
    // and a cut sequence are escaped byte by byte. The bell literal is split because "\x07del"
    // would be read as one longer hex escape.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"/data/pass 1.kss", "/data/pass 1.kss"},
        {"a\nb", "a\\nb"},
        {"tab\there", "tab\\there"},
        {"\x1b[2Jclear", "\\x1B[2Jclear"},
        {"back\\slash", "back\\\\slash"},
        {"bell\x07"
         "del\x7f",
         "bell\\x07del\\x7F"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"}, // UTF-8 kept
        {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},                         // a C1 control is not
        {"latin1 \xe9", "latin1 \\xE9"},                          // nor a byte that is no UTF-8
        {"cut \xe2\x82", "cut \\xE2\\x82"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
}

TEST(ReplacingFileTest, MissingOrReadOnlyFolderIsNamed)
{
    ScratchDir dir;
    const std::string missing = dir.path("no/such/out.png");
    // A missing parent folder is reported as the name followed by the system's reason.
    EXPECT_EQ(WriteFileReplacing(missing, std::string_view("x")), missing + ": No such file or directory");
    // A folder in the name's place.
    std::filesystem::create_directories(dir.path("taken"));
    // A folder at the name is neither replaced nor removed, and no temporary file is left beside
    // it.
    EXPECT_NE(WriteFileReplacing(dir.path("taken"), std::string_view("x")), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("taken")));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"taken"});
    // Root writes into a read-only folder, so this check runs only for other users.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir.path("ro"));
        ::chmod(dir.path("ro").c_str(), 0555);
        EXPECT_EQ(WriteFileReplacing(dir.path("ro/out.png"), std::string_view("x")),
                  dir.path("ro/out.png") + ": Permission denied");
    }
}

TEST(ReplacingFileTest, KeepsTheUsersFileMode)
{
    ScratchDir dir;
    // Worked number: with umask 022, a new file gets 0666 & ~022 = 0644, the mode an ordinary
    // creation would give. The old umask is restored right after the write so that other tests are
    // unaffected.
    const mode_t old = ::umask(022);
    EXPECT_EQ(WriteFileReplacing(dir.path("shot.bmp"), std::string_view("x")), "");
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(dir.path("shot.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A file that grows while the reader takes its blocks: every byte handed out
// is decoded, and the reader says the file changed, naming it.
TEST(ChangedWhileRead, BlockReaderAndStatusLineNameTheFile)
{
    ScratchDir dir;
    // One and a half blocks, so the reader hands out at least two blocks and the append comes
    // between them.
    const std::string path = dir.file("pass.kss", Bytes(3 * kFileBlockSize / 2, 0x41));
    std::string reason;
    std::size_t seen = 0;
    const bool read = ForEachFileBlock(
        path,
        [&](std::span<const std::uint8_t> block) {
            if (seen == 0) {
                // Appends while the first block is being decoded; the reader still returns true
                // and gives the changed reason.
                std::ofstream(path, std::ios::app) << "more bytes";
            }
            seen += block.size();
        },
        &reason);
    EXPECT_TRUE(read);
    EXPECT_EQ(reason, kChangedWhileRead);
    // Every original byte must be handed out; the appended ones may be too.
    EXPECT_GE(seen, 3 * kFileBlockSize / 2);

    // Through the steps every reader shares: the status line names the file.
    static std::string grow;
    grow = dir.file("grows.kss", Bytes{0xC0, 0x00, 0x01, 0xC0});
    auto state = std::make_unique<DecoderState>(); // two stores of 1000 records: not on the stack
    RecordingHost host;
    std::optional<ReadError> problem;
    // It grows once, while its first block is decoded.
    const auto decode = [](DecoderState&, const std::string& p, const std::function<void()>&,
                           std::string* why) {
        // One flag per call; std::exchange returns the old value, so only the first block appends.
        bool grown = false;
        return ForEachFileBlock(
            p,
            [&](std::span<const std::uint8_t>) {
                if (!std::exchange(grown, true))
                    std::ofstream(grow, std::ios::app) << "x";
            },
            why);
    };
    // ReadAndHandOver turns the reason into a ReadError that carries the path, and posts a status
    // line that begins with the path.
    EXPECT_TRUE(ReadAndHandOver(*state, host, grow, decode, StatsLists::Types, &problem));
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, (ReadError{grow, "changed while it was read"}));
    EXPECT_NE(
        std::find(host.calls.begin(), host.calls.end(), "status:" + grow + ": changed while it was read"),
        host.calls.end());
}

} // namespace
} // namespace orvex::test

// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode's command line: bad arguments, help, and files that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"

namespace orvex::decodetest {
namespace {

const std::string kUsageHead = "Usage: orvex-decode";

struct BadArguments {
    const char* name;
    std::vector<std::string> args; // "KSS" stands for the sample KISS log
    const char* says;              // in the message line
    friend void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.name; }
};

class BadArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

// One line that says what is wrong, then where to find help; no usage text.
TEST_P(BadArgumentsTest, ExitTwoWithOneLineAndAPointerToHelp)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (arg == "KSS")
            arg = Example("sample-pass.kss");
    const RunResult r = Decode(args);
    EXPECT_EQ(r.exitCode, 2);
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("orvex-decode: ", 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(lines[1], "Try 'orvex-decode --help'.");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BadArgumentsTest,
    ::testing::Values(
        BadArguments{"NoArguments", {}, "no input files"},
        BadArguments{"OptionsButNoFiles", {"--output", "log"}, "no input files"},
        BadArguments{"UnknownLongOption", {"--verbose", "KSS"}, "--verbose"},
        BadArguments{"UnknownShortOption", {"-x", "KSS"}, "-x"},
        BadArguments{"UnknownFormat", {"--format", "csv", "KSS"}, "csv"},
        BadArguments{"FormatInUpperCase", {"--format", "KISS", "KSS"}, "KISS"},
        BadArguments{"FrameExportIsImportedOnly",
                     {"--format", "frames", "KSS"},
                     "bad --format (kiss, text or tnc): frames"},
        BadArguments{"FormatWithoutValue", {"KSS", "--format"}, "--format needs a value"},
        BadArguments{"SourceEight", {"--source", "8", "KSS"}, "--source"},
        BadArguments{"SourceNegative", {"--source", "-1", "KSS"}, "-1"},
        BadArguments{"SourceTwoDigits", {"--source", "07", "KSS"}, "07"},
        BadArguments{"SourceEmpty", {"--source=", "KSS"}, "--source"},
        BadArguments{
            "UnknownOutput", {"--output", "csv", "KSS"}, "eps, adcs, log, hex, stats, tlm, alarms or influx"},
        BadArguments{"ChunkZero", {"--format", "tnc", "--chunk", "0", "KSS"}, "--chunk"},
        BadArguments{"ChunkNegative", {"--format", "tnc", "--chunk", "-7", "KSS"}, "-7"},
        BadArguments{"ChunkNotANumber", {"--format", "tnc", "--chunk", "7x", "KSS"}, "7x"},
        BadArguments{"ChunkFraction", {"--format", "tnc", "--chunk", "1.5", "KSS"}, "1.5"},
        BadArguments{"ChunkBeyondAnyCount",
                     {"--format", "tnc", "--chunk", "99999999999999999999999", "KSS"},
                     "--chunk"},
        BadArguments{"ChunkWithoutValue", {"--format", "tnc", "KSS", "--chunk"}, "--chunk needs a value"},
        BadArguments{"ChunkWithoutTnc", {"--chunk", "7", "KSS"}, "--format tnc only"},
        BadArguments{"SourceNoSuchSatellite", {"--source", "E0", "KSS"}, "E0"},
        BadArguments{"SourceNoSuchCom", {"--source", "A2", "KSS"}, "A2"},
        BadArguments{"AllRecordsOfTheLog", {"--all-records", "--output", "log", "KSS"}, "--all-records"},
        BadArguments{"AllRecordsOfATncStream", {"--all-records", "--format", "tnc", "KSS"}, "--format tnc"},
        BadArguments{"ReceivedWithStats", {"--received", "--output", "stats", "KSS"}, "--received"},
        BadArguments{"FlagWithAValue", {"--received=yes", "KSS"}, "takes no value"},
        BadArguments{"UnknownTimeForm", {"--time", "local", "KSS"}, "local"},
        BadArguments{"TimeOfTheHexList", {"--time", "iso", "--output", "hex", "KSS"}, "--time"},
        BadArguments{
            "LimitsOfTheEpsCsv", {"--limits", "x.ini", "KSS"}, "--limits applies to --output alarms"},
        BadArguments{
            "FailOnOfTheLog", {"--output", "log", "--fail-on", "warning", "KSS"}, "--fail-on applies"},
        BadArguments{"FailOnUnknownLevel", {"--output", "alarms", "--fail-on", "nominal", "KSS"}, "nominal"},
        BadArguments{"OutputFileWithoutName", {"KSS", "-o"}, "-o needs a value"},
        BadArguments{"ForceWithoutOutputFile", {"--force", "KSS"}, "--force"},
        BadArguments{"OutputFileIsAnInput", {"-o", "KSS", "--force", "KSS"}, "also an input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, HelpGoesToStandardOutput)
{
    for (const std::string flag : {"--help", "-h"}) {
        // Help wins over everything else on the line, even bad arguments.
        const RunResult r = Decode({"--output", "nonsense", flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_EQ(r.out.rfind(kUsageHead, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--chunk"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, OptionValueMayFollowAnEqualsSign)
{
    const std::string kss = Example("sample-pass.kss");
    EXPECT_EQ(DecodeOk({"--output=stats", "--source=3", kss}),
              DecodeOk({"--output", "stats", "--source", "3", kss}));
}

struct UnreadableCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files; // "MISSING" and "DIR" cannot be read
    std::size_t epsRows;            // from the files that can
    friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase> {};

// A file that cannot be read is named on standard error and gives exit 1,
// while every other file is still decoded into the output.
TEST_P(UnreadableFileTest, OthersAreStillDecoded)
{
    ScratchDir dir;
    const Bytes tnc = ReadBytes(Example("sample-pass.tnc"));
    // The TNC stream in two parts, cut inside a frame: only joined in order do
    // they give its frames back.
    const std::size_t cut = 20000;
    dir.file("tnc-a", Bytes(tnc.begin(), tnc.begin() + cut));
    dir.file("tnc-b", Bytes(tnc.begin() + cut, tnc.end()));
    dir.copy(Example("sample-pass.kss"), "pass.kss");
    dir.copy(Example("sample-pass.txt"), "pass.txt");
    std::filesystem::create_directories(dir.path("a-directory"));

    std::vector<std::string> args = GetParam().options;
    std::vector<std::string> unreadable;
    for (const std::string& name : GetParam().files) {
        std::string path = dir.path(name);
        if (name == "MISSING")
            path = dir.path("no-such-file.kss");
        if (name == "DIR")
            path = dir.path("a-directory");
        if (name == "FIFO") {
            // No writer: opening it for reading would wait for ever.
            path = dir.path("a-fifo.kss");
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (name == "DEVZERO")
            path = "/dev/zero";
        if (name == "MISSING" || name == "DIR" || name == "FIFO" || name == "DEVZERO")
            unreadable.push_back(path);
        args.push_back(path);
    }
    const RunResult r = Decode(args);
    EXPECT_EQ(r.exitCode, 1);
    // Each named with the system's reason.
    for (const std::string& path : unreadable) {
        const std::string reason = path.find("a-directory") != std::string::npos ? ": Is a directory"
                                   : path.find("a-fifo") != std::string::npos
                                       ? ": not a regular file (a FIFO)"
                                   : path == "/dev/zero" ? ": not a regular file (a device)"
                                                         : ": No such file or directory";
        EXPECT_NE(r.err.find(path + reason + "\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find(kUsageHead), std::string::npos) << "no usage for a file error";
    for (const char* name : {"pass.kss", "pass.txt", "tnc-a", "tnc-b"})
        EXPECT_EQ(r.err.find(dir.path(name)), std::string::npos) << "readable file named: " << r.err;
    const auto rows = ParseCsv(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.size() - 1, GetParam().epsRows);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"MissingBetweenLogAndDump", {}, {"pass.kss", "MISSING", "pass.txt"}, 320},
        UnreadableCase{"MissingFirst", {}, {"MISSING", "pass.kss"}, 160},
        UnreadableCase{"DirectoryAndMissing", {}, {"pass.txt", "DIR", "MISSING"}, 160},
        UnreadableCase{"MissingAmongTncParts", {"--format", "tnc"}, {"tnc-a", "MISSING", "tnc-b"}, 51},
        UnreadableCase{"MissingAmongTncPartsInEvents",
                       {"--format", "tnc", "--chunk", "64"},
                       {"tnc-a", "DIR", "tnc-b"},
                       51},
        UnreadableCase{"FifoAndDevZeroAreNotOpened", {}, {"FIFO", "pass.kss", "DEVZERO"}, 160},
        UnreadableCase{"FifoAmongTncParts", {"--format", "tnc"}, {"tnc-a", "FIFO", "tnc-b"}, 51}),
    [](const auto& info) { return std::string(info.param.name); });

// A terabyte of holes (a sparse file, which takes no disk) between two
// copies of an input is read at once, in bounded memory, as the same copies
// around 8 KiB of zero bytes are: by orvex-decode in every listing, a text
// line too long named as before; by an import, whose export is the same. A
// run that read through the holes would pass its time limit.
struct SparseCase {
    const char* name;
    const char* suffix; // of the input's name
    std::function<Bytes()> content;
    std::vector<std::string> format; // orvex-decode's and the import's --format
    // The ways orvex-decode reads it, each its options beyond the format
    // (none for a frame export, which it does not read).
    std::vector<std::vector<std::string>> decodings;
    friend void PrintTo(const SparseCase& c, std::ostream* os) { *os << c.name; }
};

// A program's run with a CPU time limit, that reading a terabyte would pass.
RunResult RunLimited(const std::string& program, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-c", "ulimit -t 60 && exec \"$0\" \"$@\"", program});
    return RunProgram("/bin/sh", args);
}

// The sample log's first frames as a frame export, one line a second.
Bytes FrameExportLines()
{
    const std::string hexList = DecodeOk({"--output", "hex", Example("sample-pass.kss")});
    std::string lines;
    int second = 0;
    for (std::size_t start = 0; start < hexList.size() && second < 40; ++second) {
        const std::size_t lf = hexList.find('\n', start);
        std::string digits;
        for (const char c : hexList.substr(start, lf - start))
            if (c != ' ')
                digits += c;
        // After the index and the command byte.
        lines += "2026-12-13 10:" + std::to_string(10 + second / 60) + ":" +
                 std::to_string(10 + second % 50) + "|" + digits.substr(4) + "\n";
        start = lf + 1;
    }
    return Bytes(lines.begin(), lines.end());
}

class SparseInputTest : public ::testing::TestWithParam<SparseCase> {};

TEST_P(SparseInputTest, TerabyteOfHolesReadsAsItsZerosWouldAtOnce)
{
    const SparseCase& c = GetParam();
    ScratchDir dir;
    const Bytes content = c.content();
    // One name for both forms: what is said about the file is the same.
    const std::string input = dir.path(std::string("input") + c.suffix);
    const auto make = [&](bool hole) {
        std::filesystem::remove(input);
        Bytes bytes = content;
        if (!hole)
            bytes.resize(content.size() + 8192, 0);
        dir.file(std::string("input") + c.suffix, bytes);
        if (hole)
            std::filesystem::resize_file(input, content.size() + (std::uintmax_t{1} << 40));
        std::ofstream(input, std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    };
    // Everything said: decoded listings, the import's line and the export.
    int archives = 0;
    const auto outcome = [&] {
        std::vector<std::string> said;
        const auto add = [&](const RunResult& r) {
            EXPECT_NE(r.out, "") << r.err; // each says something
            said.push_back(std::to_string(r.exitCode) + "\n" + r.out + "\n" + r.err);
        };
        for (const std::vector<std::string>& options : c.decodings) {
            for (const char* output : {"stats", "log", "hex"}) {
                std::vector<std::string> args = c.format;
                args.insert(args.end(), options.begin(), options.end());
                args.insert(args.end(), {"--output", output, input});
                add(RunLimited(kDecoder, args));
            }
        }
        const std::string archive = dir.path("archive" + std::to_string(++archives) + ".sqlite");
        std::vector<std::string> import{"--archive", archive, "import", "--station", "S1"};
        import.insert(import.end(), c.format.begin(), c.format.end());
        import.push_back(input);
        add(RunLimited(kArchiver, import));
        for (const char* kind : {"eps", "adcs"})
            add(RunProgram(kArchiver, {"--archive", archive, "export", "--output", kind}));
        return said;
    };
    make(true);
    const std::vector<std::string> sparse = outcome();
    make(false);
    const std::vector<std::string> zeros = outcome();
    ASSERT_EQ(sparse.size(), zeros.size());
    for (std::size_t k = 0; k < zeros.size(); ++k) {
        SCOPED_TRACE("run " + std::to_string(k));
        EXPECT_EQ(sparse[k], zeros[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SparseInputTest,
    ::testing::Values(
        SparseCase{"KissLog", ".kss", [] { return ReadBytes(Example("sample-pass.kss")); }, {}, {{}}},
        SparseCase{"TextDump",
                   ".txt",
                   [] { return ReadBytes(Example("sample-pass.txt")); },
                   {"--format", "text"},
                   {{}}},
        // In receive events of a size both zero runs are a multiple of too,
        // so that the events after them fall alike.
        SparseCase{"TncStream",
                   ".tnc",
                   [] { return ReadBytes(Example("sample-pass.tnc")); },
                   {"--format", "tnc"},
                   {{}, {"--chunk", "64"}}},
        SparseCase{"FrameExport", ".csv", FrameExportLines, {"--format", "frames"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, NothingReadableStillWritesTheHeader)
{
    ScratchDir dir;
    const RunResult r = Decode({"--output", "adcs", dir.path("gone.kss")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(dir.path("gone.kss")), std::string::npos);
    const auto rows = ParseCsv(r.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "record");
}

} // namespace
} // namespace orvex::decodetest

// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-sim as a program: options, determinism, files, and the model's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NumberText.h"
#include "ParameterCatalogue.h"
#include "SimTestSupport.h"

namespace orvex::simtest {
namespace {

// A small run for tests that check files rather than values: a fixed seed, three minutes at one
// frame time every 20 s; With appends the output options.
const std::vector<std::string> kShortRun{"--seed", "11", "--duration", "3m", "--cadence", "20"};

// Takes args by value, so shared lists such as kShortRun stay unchanged; the result is args
// followed by more.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each instance runs with one --format name, given by the instantiation below.
class SimulatorFormatTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SimulatorFormatTest, SameSeedSameBytesOtherSeedOtherBytes)
{
    ScratchDir dir;
    const std::string format = GetParam();
    // Writes the stream to name and the truth CSV to name.csv in the scratch directory, then
    // returns the stream's bytes.
    auto run = [&](const std::string& name, const std::string& seed) {
        const auto r =
            RunProgram(kSimulator, {"--format", format, "--seed", seed, "--duration", "3m", "--cadence", "20",
                                    "-o", dir.path(name), "--truth", dir.path(name + ".csv")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadBytes(dir.path(name));
    };
    const Bytes first = run("a", "5");
    const Bytes second = run("b", "5");
    const Bytes other = run("c", "6");
    // Guards the comparisons below: two empty outputs would compare equal and pass for the wrong
    // reason.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadText(dir.path("a.csv")), ReadText(dir.path("b.csv")));
    // A different seed must change the bytes, so output that ignored the seed fails here.
    EXPECT_NE(first, other);

    // Standard output carries the same bytes as a file.
    const auto r = RunProgram(
        kSimulator, {"--format", format, "--seed", "5", "--duration", "3m", "--cadence", "20", "-o", "-"});
    // With -o - the stream goes to standard output; it must match the file written with seed 5
    // byte for byte.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), first);
}

// Frames are made, written and forgotten one at a time: a run of 230 400
// frames with its truth file fits in 64 MiB of address space, where holding
// them all took several times that.
TEST_P(SimulatorFormatTest, ManyFramesFitASmallMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit; "
                    "the plain build checks it";
#endif
    // Sends the simulator's standard output to /dev/null, so the test collects none of the 230 400
    // frames.
    scratch::RunOptions toNull;
    toNull.stdoutTo = "/dev/null";
    // ulimit -v counts KiB, so 65536 is 64 MiB; exec keeps that limit on the simulator itself,
    // which arrives as $0 with its options in "$@". 2 h at 0.5 s is 14 400 frame times, and 230
    // 400 frames is 16 for each.
    const auto r =
        RunProgram("/bin/sh",
                   {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"", kSimulator, "--format", GetParam(),
                    "--duration", "2h", "--cadence", "0.5", "-o", "-", "--truth", "/dev/null"},
                   toNull);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Checks the count in the summary line on standard error, so a run that stopped early with
    // status 0 still fails.
    EXPECT_NE(r.err.find("orvex-sim: 230400 frames, "), std::string::npos) << r.err;
}

// Runs each test of SimulatorFormatTest once per writer format.
INSTANTIATE_TEST_SUITE_P(Formats, SimulatorFormatTest, ::testing::Values("kiss", "text", "tnc"));

// One rejected command line; name becomes the test's name and message the text expected after
// "orvex-sim: ".
struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    const char* message; // the one line that says what is wrong
};

class SimulatorBadArgumentsTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(SimulatorBadArgumentsTest, SaysWhatIsWrongInOneLineAndWritesNothing)
{
    ScratchDir dir;
    std::vector<std::string> args = GetParam().args;
    // OUT becomes a file in the scratch directory; OUT_OTHER_SPELLING names the same file through
    // . and sub/.., so only a check that resolves paths sees the two are one.
    for (auto& arg : args) {
        if (arg == "OUT")
            arg = dir.path("out.kss");
        if (arg == "OUT_OTHER_SPELLING")
            arg = dir.dir() + "/./sub/../out.kss";
    }
    // Made before the run because sub/.. only resolves when sub exists; without it the other
    // spelling would name no file.
    std::filesystem::create_directories(dir.path("sub"));
    const auto r = RunProgram(kSimulator, args);
    // Exit status 2 marks a usage fault, against 1 for a run that fails, as in
    // KeepsExistingFilesUnlessForced.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, std::string("orvex-sim: ") + GetParam().message + "\nTry 'orvex-sim --help'.\n");
    EXPECT_TRUE(r.out.empty());
    // The output file never appears, so each argument check has to come before the output is
    // opened.
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.kss")));
}

// Test names come from each case's name field. Among the cases, a cadence must be a positive
// multiple of 0.5 s no larger than 86400 s, and a --listen port runs from 1 to 65535.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SimulatorBadArgumentsTest,
    ::testing::Values(
        BadArguments{"NoOutput",
                     {"--seed", "1"},
                     "give exactly one of -o FILE, --device DEVICE and --listen HOST:PORT"},
        BadArguments{"UnknownOption", {"-o", "OUT", "--colour"}, "unknown argument: --colour"},
        BadArguments{"MissingValue", {"-o", "OUT", "--seed"}, "--seed needs a value"},
        BadArguments{"OutputAndDevice",
                     {"-o", "OUT", "--device", "/dev/null"},
                     "give exactly one of -o FILE, --device DEVICE and --listen HOST:PORT"},
        BadArguments{"DeviceNeedsTnc",
                     {"--device", "/dev/null", "--format", "kiss"},
                     "--device sends a TNC stream: --format tnc"},
        BadArguments{"BadFormat", {"-o", "OUT", "--format", "csv"}, "bad --format (kiss, text or tnc): csv"},
        BadArguments{"FrameExportIsNotWritten",
                     {"-o", "OUT", "--format", "frames"},
                     "bad --format (kiss, text or tnc): frames"},
        BadArguments{"ListenServesNoTextDump",
                     {"--listen", "127.0.0.1:8001", "--format", "text"},
                     "--listen serves a KISS or TNC stream: --format kiss or tnc"},
        BadArguments{"ZeroCadence", {"-o", "OUT", "--cadence", "0"}, "--cadence must be positive"},
        BadArguments{"CadenceNotHalfSeconds",
                     {"-o", "OUT", "--cadence", "0.3"},
                     "--cadence must be a multiple of 0.5 s: 0.3"},
        BadArguments{"NegativeCadence", {"-o", "OUT", "--cadence", "-5"}, "bad --cadence: -5"},
        BadArguments{"ListenPortZero",
                     {"--listen", "127.0.0.1:0"},
                     "--listen HOST:PORT with a port from 1 to 65535: 127.0.0.1:0"},
        BadArguments{"ListenPortAboveTheRange",
                     {"--listen", "127.0.0.1:65536"},
                     "--listen HOST:PORT with a port from 1 to 65535: 127.0.0.1:65536"},
        BadArguments{"ListenWithoutPort",
                     {"--listen", "[::1]"},
                     "--listen HOST:PORT with a port from 1 to 65535: [::1]"},
        BadArguments{"CadenceQuarter",
                     {"-o", "OUT", "--cadence", "0.25"},
                     "--cadence must be a multiple of 0.5 s: 0.25"},
        BadArguments{
            "CadenceAboveADay", {"-o", "OUT", "--cadence", "86400.5"}, "--cadence at most 86400 s: 86400.5"},
        BadArguments{"CadenceOnlyAPoint", {"-o", "OUT", "--cadence", "."}, "bad --cadence: ."},
        BadArguments{"NoSuchDay",
                     {"-o", "OUT", "--start", "2026-02-29T10:00:00"},
                     "bad --start (an ISO 8601 UTC time, YYYY-MM-DDTHH:MM:SS): 2026-02-29T10:00:00"},
        BadArguments{"NoSuchHour",
                     {"-o", "OUT", "--start", "2026-12-13T24:00:00"},
                     "bad --start (an ISO 8601 UTC time, YYYY-MM-DDTHH:MM:SS): 2026-12-13T24:00:00"},
        BadArguments{"StartBeforeEpoch",
                     {"-o", "OUT", "--start", "1999-12-31T23:59:59"},
                     "on-board times run from 2000-01-01 to 2068-01-19"},
        BadArguments{"EndAfterRawTimeRange",
                     {"-o", "OUT", "--start", "2068-01-19T00:00:00", "--duration", "48h"},
                     "on-board times run from 2000-01-01 to 2068-01-19"},
        BadArguments{"BadDuration", {"-o", "OUT", "--duration", "15x"}, "bad --duration: 15x"},
        BadArguments{"ZeroDuration", {"-o", "OUT", "--duration", "0"}, "--duration must be positive"},
        BadArguments{"BadSatellite", {"-o", "OUT", "--sats", "AE"}, "bad --sats (letters A to D): AE"},
        BadArguments{"BadCom", {"-o", "OUT", "--com", "2"}, "bad --com (0, 1 or 0,1): 2"},
        BadArguments{"BadSource", {"-o", "OUT", "--sources", "0,8"}, "bad source (0-7 or A0..D1): 8"},
        BadArguments{
            "BadType", {"-o", "OUT", "--types", "eps,tlm"}, "bad --types (eps, adcs or eps,adcs): eps,tlm"},
        BadArguments{"BadSeed", {"-o", "OUT", "--seed", "x1"}, "bad --seed: x1"},
        BadArguments{"AnomalyOfNoParameter",
                     {"-o", "OUT", "--anomaly", "Bat9 Volt=1@1m+1m"},
                     "bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): Bat9 Volt=1@1m+1m: no parameter "
                     "is called \"Bat9 Volt\""},
        BadArguments{
            "AnomalyWithoutDuration",
            {"-o", "OUT", "--anomaly", "Bat0 Volt=1@1m"},
            "bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): Bat0 Volt=1@1m: a part is missing"},
        BadArguments{"AnomalyBeyondItsField",
                     {"-o", "OUT", "--anomaly", "Sensor GA=256@0+1m"},
                     "bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): Sensor GA=256@0+1m: VALUE is "
                     "outside what Sensor GA can carry (0 to 255)"},
        BadArguments{"AnomalyOfNoSatellite",
                     {"-o", "OUT", "--anomaly", "Bat0 Volt=1@0+1m/AE"},
                     "bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): Bat0 Volt=1@0+1m/AE: SATS needs "
                     "letters A to D"},
        BadArguments{"AnomalyOfNoTime",
                     {"-o", "OUT", "--anomaly", "Bat0 Volt=1@0+0s"},
                     "bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): Bat0 Volt=1@0+0s: DURATION must "
                     "be positive"},
        BadArguments{"TooManyFrames",
                     {"-o", "OUT", "--duration", "20000h", "--cadence", "0.5"},
                     "more than ten million frames: shorten --duration or raise --cadence"},
        BadArguments{"TruthIsOutput",
                     {"-o", "OUT", "--truth", "OUT"},
                     "the truth file and the output are the same file"},
        BadArguments{"TruthIsOutputSpeltOtherwise",
                     {"--force", "-o", "OUT", "--truth", "OUT_OTHER_SPELLING"},
                     "the truth file and the output are the same file"},
        BadArguments{"DurationLongerThanOnBoardTime",
                     {"-o", "OUT", "--duration", "999999999999h"},
                     "--duration too long: 999999999999h"}),
    [](const auto& info) { return std::string(info.param.name); });

// Terms whose sum would overflow a 64-bit count of seconds: a clear error.
// Numbers as a user writes them: the same cadence, the same bytes.
TEST(Simulator, CadenceIsReadAsWritten)
{
    // Each pair spells one cadence two ways, with extra zeros or a leading or trailing point; both
    // runs must print the same bytes, so the value, not the text, sets the cadence.
    for (const auto& [written, plain] : std::vector<std::pair<std::string, std::string>>{
             {"0.50", "0.5"}, {".5", "0.5"}, {"5.", "5"}, {"20.0", "20"}, {"007.5", "7.5"}}) {
        // No seed is given, so equal output also needs the default seed to be the same from run to
        // run.
        const auto a = RunProgram(kSimulator, {"--duration", "2m", "--cadence", written, "-o", "-"});
        const auto b = RunProgram(kSimulator, {"--duration", "2m", "--cadence", plain, "-o", "-"});
        EXPECT_EQ(a.exitCode, 0) << written << ": " << a.err;
        EXPECT_FALSE(a.out.empty());
        EXPECT_EQ(a.out, b.out) << written;
    }
}

// Sums 3000 copies of a term already too long on its own (see DurationLongerThanOnBoardTime): the
// program must stop at a clear error naming that term instead of overflowing its running total.
TEST(Simulator, HugeDurationIsAnErrorNotAnOverflow)
{
    ScratchDir dir;
    std::string duration;
    for (int i = 0; i < 3000; ++i)
        duration += "999999999999h";
    const auto r = RunProgram(kSimulator, {"-o", dir.path("out.kss"), "--duration", duration});
    EXPECT_EQ(r.exitCode, 2);
    // rfind with position 0 can only match at the start, so this checks a prefix; the failure
    // print is cut to 200 characters.
    EXPECT_EQ(r.err.rfind("orvex-sim: --duration too long: 999999999999h", 0), 0u) << r.err.substr(0, 200);
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.kss")));
}

// Each option and the Examples: heading must appear somewhere in the help text on standard output;
// order and wording around them are free.
TEST(Simulator, HelpDocumentsEveryOptionWithAnExample)
{
    ScratchDir dir;
    const auto r = RunProgram(kSimulator, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"-o, --output", "--format", "--force", "--device", "--realtime", "--truth",
                               "--start", "--duration", "--cadence", "--sats", "--com", "--sources",
                               "--types", "--seed", "--help", "--version", "Examples:"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// --version wins over -o: it prints only the name and ORVEX_PROJECT_VERSION, writes nothing to
// standard error and creates no output file.
TEST(Simulator, VersionIsTheProjectVersionAndWritesNothing)
{
    ScratchDir dir;
    const auto r = RunProgram(kSimulator, {"--version", "-o", dir.path("out.kss")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "orvex-sim " ORVEX_PROJECT_VERSION "\n");
    EXPECT_TRUE(r.err.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.kss")));
}

TEST(Simulator, KeepsExistingFilesUnlessForced)
{
    ScratchDir dir;
    const std::string out = dir.path("pass.kss");
    const std::string truth = dir.path("pass.csv");
    {
        // The temporary stream is closed at the end of the statement, so the file holds its text
        // before the simulator runs.
        std::ofstream(out) << "keep me";
    }
    auto r = RunProgram(kSimulator, With(kShortRun, {"-o", out, "--truth", truth}));
    // An existing output without --force is a run failure (1), not a usage fault (2), and the
    // message names --force.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(out), "keep me");
    // The truth file it had created for this run is not left behind.
    EXPECT_FALSE(std::filesystem::exists(truth));

    // With --force the same run overwrites the output and writes the truth file.
    r = RunProgram(kSimulator, With(kShortRun, {"-o", out, "--truth", truth, "--force"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadText(out), "keep me");
    EXPECT_FALSE(ReadText(truth).empty());

    // A name that is a link to another file: the link is replaced, the file
    // it led to is untouched, and so is a truth file linked to the output.
    const std::string input = dir.path("input.kss");
    {
        std::ofstream(input) << "an input";
    }
    std::filesystem::remove(out);
    // out now leads to input; the forced run must replace the link itself and leave input's text
    // as it was.
    std::filesystem::create_symlink(input, out);
    r = RunProgram(kSimulator, With(kShortRun, {"-o", out, "--force"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(input), "an input");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    // A truth name linked to the output resolves to the same file, refused as a usage fault even
    // with --force.
    std::filesystem::remove(truth);
    std::filesystem::create_symlink(out, truth);
    r = RunProgram(kSimulator, With(kShortRun, {"-o", out, "--truth", truth, "--force"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;

    // An output that cannot be made is an error, not a usage fault.
    r = RunProgram(kSimulator, With(kShortRun, {"-o", dir.path("no/such/dir/x.kss")}));
    // A directory that does not exist: exit 1 and one line naming the path and the system's text
    // for ENOENT, with no --help hint.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvex-sim: " + dir.path("no/such/dir/x.kss") + ": " + std::strerror(ENOENT) + "\n");
}

// Names ending .kss, .TXT and .tnc, with no --format, each get the format their extension names;
// .TXT shows the match ignores case.
TEST(Simulator, FormatFollowsTheOutputName)
{
    ScratchDir dir;
    for (const char* name : {"a.kss", "a.TXT", "a.tnc"})
        ASSERT_EQ(RunProgram(kSimulator, With(kShortRun, {"-o", dir.path(name)})).exitCode, 0);
    const std::string text = ReadText(dir.path("a.TXT"));
    // A text dump opens with the first PDU's length, 84 here, then its first hex line at offset
    // 0000.
    EXPECT_EQ(text.rfind("pdu_length = 84\n0000: ", 0), 0u) << text.substr(0, 40);
    const Bytes kiss = ReadBytes(dir.path("a.kss"));
    ASSERT_FALSE(kiss.empty());
    // A KISS stream starts and ends with FEND, 0xC0.
    EXPECT_EQ(kiss.front(), 0xC0);
    EXPECT_EQ(kiss.back(), 0xC0);
    const Bytes tnc = ReadBytes(dir.path("a.tnc"));
    EXPECT_EQ(Bytes(tnc.begin(), tnc.begin() + 2), (Bytes{0x00, 0x00}));
}

// Frames come only from the chosen transceivers and kinds, on the cadence,
// within the span, in time order.
TEST(Simulator, ChosenTransceiversKindsCadenceAndSpan)
{
    ScratchDir dir;
    // A1 and 6 mix the two ways of naming a source; the rows below show A1 as source 1. The ten
    // minutes cross midnight into the next day.
    const auto r = RunProgram(kSimulator, {"--sources", "A1,6", "--types", "adcs", "--start",
                                           "2026-03-01T23:55:00", "--duration", "10m", "--cadence", "20",
                                           "-o", dir.path("x.kss"), "--truth", dir.path("x.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = ReadTruth(dir.path("x.csv"));
    // 2026-03-01T23:55:00 is 825724500 s after the epoch.
    const std::uint32_t first = 2u * 825724500u;
    // Raw times count half seconds, so first is twice the seconds since the epoch and the span
    // ends 1200 raw steps (600 s) later.
    const std::uint32_t end = first + 2u * 600u;
    std::map<int, int> perSource;
    std::uint32_t previous = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row.kind, "adcs");
        EXPECT_TRUE(row.source == 1 || row.source == 6) << row.source;
        EXPECT_GE(row.rawTime, first);
        EXPECT_LT(row.rawTime, end);
        // previous starts at 0, so the first row always passes; after it each raw time may equal
        // but not precede the one before.
        EXPECT_GE(row.rawTime, previous);
        previous = row.rawTime;
        ++perSource[row.source];
        EXPECT_TRUE(row.cells[0].empty());   // no EPS values
        EXPECT_FALSE(row.cells[72].empty()); // ADCS values
    }
    // 600 s at one frame every 20 s gives exactly 30 frames for each chosen source.
    EXPECT_EQ(perSource[1], 30);
    EXPECT_EQ(perSource[6], 30);
    // --sats and --com choose the same way.
    const auto s = RunProgram(kSimulator, {"--sats", "D", "--com", "0", "--duration", "1m", "-o",
                                           dir.path("d.kss"), "--truth", dir.path("d.csv")});
    ASSERT_EQ(s.exitCode, 0) << s.err;
    std::set<int> sources;
    for (const auto& row : ReadTruth(dir.path("d.csv")))
        sources.insert(row.source);
    // Satellite D with com 0 names source 6 only.
    EXPECT_EQ(sources, std::set<int>{6});
}

// Parameter indices are 1-based, so parameter k is cells[k - 1], read as a number by ReadNumber.
double Cell(const TruthRow& row, int index)
{
    return *ReadNumber(row.cells[static_cast<std::size_t>(index - 1)]);
}

// Over more than one orbit the model's values move as a satellite's do, and
// no field sits at the end of its range (which would mean a clamped value).
TEST(Simulator, ValuesMovePlausiblyAndStayInsideTheirFields)
{
    ScratchDir dir;
    // Two hours at 30 s are 240 frame times, so more than 400 rows needs frames of both kinds.
    const auto r = RunProgram(kSimulator, {"--sources", "2", "--duration", "2h", "--cadence", "30", "-o",
                                           dir.path("o.kss"), "--truth", dir.path("o.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = ReadTruth(dir.path("o.csv"));
    ASSERT_GT(rows.size(), 400u);

    double minTemp = 1e9, maxTemp = -1e9, minLat = 1e9, maxLat = -1e9;
    int sunlitAdcs = 0, eclipseAdcs = 0;
    double sunVolt = 0, eclipseVolt = 0;
    int sunEps = 0, eclipseEps = 0;
    for (const auto& row : rows) {
        // Every 16-bit parameter of the row's kind must stay strictly inside what its field can
        // carry: a value at the raw minimum or maximum would mean it was clamped.
        for (const ParameterRow& param : ParameterCatalogue) {
            if ((param.kind == TelemetryKind::Eps) != (row.kind == "eps"))
                continue;
            if (param.reader != FieldReader::S16 && param.reader != FieldReader::U16)
                continue;
            const double value = Cell(row, param.index);
            // Only signed fields are checked at their lower end; U16 fields are checked against
            // the maximum alone.
            if (param.reader == FieldReader::S16) {
                EXPECT_GT(value, ValueOfRaw(param, RawMinimum(param))) << param.caption;
            }
            EXPECT_LT(value, ValueOfRaw(param, RawMaximum(param))) << param.caption;
        }
        if (row.kind == "eps") {
            minTemp = std::min(minTemp, Cell(row, 17));
            maxTemp = std::max(maxTemp, Cell(row, 17));
            double solar = 0;
            // Sums parameters 1 to 6, one per face, for the eclipse check below.
            for (int face = 1; face <= 6; ++face)
                solar += Cell(row, face);
            // Main Solar Volt tells sunlight from eclipse.
            if (Cell(row, 7) > 4) {
                sunVolt += Cell(row, 8);
                ++sunEps;
            } else {
                eclipseVolt += Cell(row, 8);
                ++eclipseEps;
            }
            // Rows with parameter 7 from 1 to 4 count as eclipse for the voltage average but are
            // not held to this limit.
            if (Cell(row, 7) < 1) {
                EXPECT_LT(solar, 60) << row.time; // only earth light in eclipse
            }
        } else {
            minLat = std::min(minLat, Cell(row, 68));
            maxLat = std::max(maxLat, Cell(row, 68));
            // Parameters 53 to 55 form a vector; an all-zero vector counts as eclipse, any other
            // must have length 1 within 0.02.
            const double x = Cell(row, 53), y = Cell(row, 54), z = Cell(row, 55);
            const double norm = std::sqrt(x * x + y * y + z * z);
            if (norm == 0) {
                ++eclipseAdcs;
            } else {
                ++sunlitAdcs;
                EXPECT_NEAR(norm, 1.0, 0.02) << row.time; // a unit vector
            }
            // Parameter 70 must lie strictly between 400 and 700 in every ADCS row.
            EXPECT_GT(Cell(row, 70), 400);
            EXPECT_LT(Cell(row, 70), 700);
        }
    }
    EXPECT_GT(maxTemp - minTemp, 5);
    EXPECT_GT(maxLat - minLat, 150);
    EXPECT_GT(sunlitAdcs, 0);
    EXPECT_GT(eclipseAdcs, 0);
    // ASSERT stops here if either group is empty, so the averages below never divide by zero.
    ASSERT_GT(sunEps, 0);
    ASSERT_GT(eclipseEps, 0);
    // Batteries charge in the sun.
    EXPECT_GT(sunVolt / sunEps, eclipseVolt / eclipseEps);
}

} // namespace
} // namespace orvex::simtest

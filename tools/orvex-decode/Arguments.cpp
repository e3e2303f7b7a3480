// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "SourceNames.h"

namespace orvex::decode {

namespace {

// UsageText appends one generated line per output writer after this head, then kUsageTail, so the
// "--output KIND" entry ends with the list of names. These descriptions must stay in step with the
// checks in ParseDecodeArguments.
const char* const kUsageHead = R"(Usage: orvex-decode [OPTION]... FILE...

Decodes ORVEX telemetry files, in the order given, into one decoder state
(as when several files are chosen together in the window) and writes one
listing of it to standard output or to a file.

Input:
  --format FORMAT   kiss: KISS logs; text: PDU text dumps; tnc: raw TNC
                    streams, joined in order into one receive buffer and
                    decoded as the live receiver does. Default: each file by
                    its name, a text dump when it ends in .txt (any case),
                    otherwise a KISS log
  --chunk N         with --format tnc: feed the buffer as receive events of N
                    bytes each, as if it arrived live (default: one event)
  --source SOURCE   only frames of one transceiver become records: 0 to 7, or
                    a satellite and its COM such as A0, C1 (A0 = 0 ... D1 = 7);
                    all (default) keeps every transceiver. Frames of every
                    source are still counted, logged and dumped

Output:
  --output KIND     the listing, one of:
)";

const char* const kUsageTail =
    R"(  --all-records     eps, adcs, influx, alarms: every record in file order, not
                    only the first 1000 of each kind the window's store holds
  --time FORM       CSV time column (eps, adcs, alarms): mission (default,
                    DD.MM.YYYY HH:MM:SS) or iso (ISO 8601 UTC,
                    2018-02-26T22:42:38Z)
  --limits FILE     alarms: limits.ini to judge the values by; parameters it
                    leaves out take their limits from the user's
                    ~/.config/ORVEX Telemetry Decoder/limits.ini, then from
                    the default limits installed with the program
  --fail-on LEVEL   alarms: exit with status 3 when an episode of LEVEL
                    (warning or critical) or worse was found
  --received        eps, adcs: add a last column "received", the reception
                    time from the reception-time frame (KISS command 9, 8
                    bytes of milliseconds since 1970) just before the record's
                    frame, ISO 8601 UTC with milliseconds; empty when none
  -o FILE           write to FILE instead of standard output
  --force           overwrite FILE if it exists
  -h, --help        show this help
      --version     show the version

Exit status: 0 on success, 1 when a file could not be read (the others are
still decoded) or the output could not be written, 2 for bad arguments, 3
with --fail-on when an episode of that level or worse was found (also when
some file could not be read).
)";

// Maps a --source value to DecodeOptions::sourceFilter: "all" gives kFilterAllSats, a name
// SourceIndexOfName accepts gives its index narrowed to int16_t, and anything else gives nothing,
// which the parser reports as an ArgumentError.
std::optional<std::int16_t> SourceOf(std::string_view value)
{
    if (value == "all")
        return kFilterAllSats;
    if (const auto source = SourceIndexOfName(value))
        return static_cast<std::int16_t>(*source);
    return std::nullopt;
}

// Decimal digits only, at least 1, within size_t.
std::optional<std::size_t> PositiveCount(std::string_view value)
{
    if (value.empty())
        return std::nullopt;
    std::size_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        // Checks for overflow before n * 10 + digit. With a 64-bit size_t, "18446744073709551615"
        // is accepted, while "18446744073709551616" fails here instead of wrapping around.
        if (n > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    // "0" and "000" pass the digit loop with n at 0 and are refused here, so --chunk never yields
    // an event size of zero bytes.
    if (n == 0)
        return std::nullopt;
    return n;
}

// Joins the writer names for error messages. Three names a, b, c give "a, b or c"; a single name
// is returned alone.
std::string OutputNames()
{
    std::string names;
    for (std::size_t i = 0; i < kOutputWriters.size(); ++i) {
        if (i > 0)
            names += i + 1 == kOutputWriters.size() ? " or " : ", ";
        names += kOutputWriters[i].name;
    }
    return names;
}

// Options that take a value; the others are flags.
constexpr std::array<std::string_view, 8> kValueOptions{"--format", "--source", "--output", "--chunk",
                                                        "--time",   "-o",       "--limits", "--fail-on"};
// Every option the parser accepts must appear in exactly one of these two tables. A name in
// neither is reported as unknown. A value option with no branch of its own falls into the final
// else, which parses it as --chunk.
constexpr std::array<std::string_view, 3> kFlagOptions{"--all-records", "--received", "--force"};

} // namespace

// Builds the help text from the head, one line per kOutputWriters entry, and the tail. The first
// entry is marked as the default because ParseDecodeArguments starts options.output at the front
// entry.
std::string UsageText()
{
    std::string text = kUsageHead;
    for (const OutputWriter& writer : kOutputWriters) {
        std::string line = "    " + std::string(writer.name);
        // Pads the name to column 20 with at least one space. "    eps" (7 characters) grows to
        // 20, while a name of 15 or more characters gets a single space before its help.
        line.resize(std::max<std::size_t>(line.size() + 1, 20), ' ');
        text += line + std::string(writer.help);
        if (writer.name == kOutputWriters.front().name)
            text += " (default)";
        text += '\n';
    }
    text += kUsageTail;
    return text;
}

// Outputs are recognised by their table name, so renaming an entry in kOutputWriters changes which
// options apply to it. A null pointer matches no output.
bool IsRecordsOutput(const OutputWriter* output)
{
    return output && (output->name == "eps" || output->name == "adcs");
}

bool IsAlarmsOutput(const OutputWriter* output)
{
    return output && output->name == "alarms";
}

bool IsInfluxOutput(const OutputWriter* output)
{
    return output && output->name == "influx";
}

DecodeOptions ParseDecodeArguments(const std::vector<std::string>& args)
{
    DecodeOptions options;
    options.output = &kOutputWriters.front();
    // Help and version are looked for only before the first "--", so after it "-h" counts as a
    // file name. Help is checked first and wins when both appear, and no other argument is
    // validated in either case.
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::any_of(args.begin(), end, [](const std::string& a) { return a == "-h" || a == "--help"; })) {
        options.help = true;
        return options;
    }
    if (std::find(args.begin(), end, "--version") != end) {
        options.version = true;
        return options;
    }

    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments after "--", one-character arguments such as "-", and anything not starting
        // with '-' become input files in the order given. Duplicates are kept.
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // "--name value" or "--name=value" (and "-o FILE").
        std::string name = arg;
        std::optional<std::string> value;
        // The "=" form is split only for arguments that begin with "--". "-o=x" stays whole and is
        // reported as an unknown option.
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool takesValue =
            std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end();
        const bool isFlag = std::find(kFlagOptions.begin(), kFlagOptions.end(), name) != kFlagOptions.end();
        if (!takesValue && !isFlag)
            throw ArgumentError("unknown option: " + arg, name);
        if (isFlag) {
            if (value)
                throw ArgumentError(name + " takes no value", name);
            if (name == "--all-records")
                options.allRecords = true;
            else if (name == "--received")
                options.csv.received = true;
            else
                options.force = true;
            continue;
        }
        // The separate form takes the next argument as it stands, even when it starts with '-' or
        // is "--". For example, "-o --force" writes to a file named "--force".
        if (!value) {
            if (i + 1 >= args.size())
                throw ArgumentError(name + " needs a value", name);
            value = args[++i];
        }
        // A repeated option overwrites the value given earlier. Only the last --format, --output,
        // -o and so on takes effect.
        if (name == "--format") {
            options.format = TelemetryFormatOf(*value);
            // FrameExport is a format TelemetryFormatOf recognises but the parser refuses here, so
            // only kiss, text and tnc get through.
            if (!options.format || *options.format == TelemetryFormat::FrameExport)
                throw ArgumentError("bad --format (kiss, text or tnc): " + *value, name);
        } else if (name == "--source") {
            const auto source = SourceOf(*value);
            if (!source)
                throw ArgumentError("bad --source (all, 0 to 7 or A0 to D1): " + *value, name);
            options.sourceFilter = *source;
        } else if (name == "--output") {
            options.output = FindOutputWriter(*value);
            if (!options.output)
                throw ArgumentError("bad --output (" + OutputNames() + "): " + *value, name);
        } else if (name == "--time") {
            if (*value == "mission")
                options.csv.time = CsvTime::Mission;
            else if (*value == "iso")
                options.csv.time = CsvTime::Iso;
            else
                throw ArgumentError("bad --time (mission or iso): " + *value, name);
        } else if (name == "--limits") {
            if (value->empty())
                throw ArgumentError("--limits needs a file name", name);
            options.limitsFile = *value;
        } else if (name == "--fail-on") {
            if (*value == "warning")
                options.failOn = LimitLevel::Warning;
            else if (*value == "critical")
                options.failOn = LimitLevel::Critical;
            else
                throw ArgumentError("bad --fail-on (warning or critical): " + *value, name);
        } else if (name == "-o") {
            if (value->empty())
                throw ArgumentError("-o needs a file name", name);
            options.outputFile = *value;
        } else {
            // Only --chunk reaches this branch, as it is the one name in kValueOptions without a
            // test of its own.
            options.chunk = PositiveCount(*value);
            if (!options.chunk)
                throw ArgumentError("--chunk needs a positive whole number: " + *value, name);
        }
    }
    // These checks run after the loop, so each option is judged against the final --output and
    // --format, whatever order they were given in.
    if (options.files.empty())
        throw ArgumentError("no input files");
    // With no --format the optional is empty and compares unequal to Tnc, so --chunk needs an
    // explicit --format tnc.
    if (options.chunk && options.format != TelemetryFormat::Tnc)
        throw ArgumentError("--chunk applies to --format tnc only", "--chunk");
    const bool timed = IsRecordsOutput(options.output) || IsAlarmsOutput(options.output);
    if (options.allRecords && !timed && !IsInfluxOutput(options.output))
        throw ArgumentError("--all-records applies to --output eps, adcs, influx and alarms only",
                            "--all-records");
    if (options.allRecords && options.format == TelemetryFormat::Tnc)
        throw ArgumentError("--all-records applies to KISS logs and text dumps, not to --format tnc",
                            "--all-records");
    if (options.csv.received && !IsRecordsOutput(options.output))
        throw ArgumentError("--received applies to --output eps and adcs only", "--received");
    // Only iso is checked, so an explicit --time mission is accepted with any output.
    if (options.csv.time == CsvTime::Iso && !timed)
        throw ArgumentError("--time applies to --output eps, adcs and alarms only", "--time");
    if (!options.limitsFile.empty() && !IsAlarmsOutput(options.output))
        throw ArgumentError("--limits applies to --output alarms only", "--limits");
    if (options.failOn && !IsAlarmsOutput(options.output))
        throw ArgumentError("--fail-on applies to --output alarms only", "--fail-on");
    if (options.force && options.outputFile.empty())
        throw ArgumentError("--force applies to -o FILE only", "--force");
    return options;
}

} // namespace orvex::decode

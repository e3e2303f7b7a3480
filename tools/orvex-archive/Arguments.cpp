// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>

#include "ArgumentError.h"
#include "Configuration.h"
#include "Duration.h"
#include "IsoTime.h"
#include "SourceNames.h"

namespace orvex::archivetool {

namespace {

using namespace orvex::archive;

// The help text up to the list of listings under --output; UsageText appends one line per entry of
// kOutputWriters after it and then kUsageTail, so the names shown always match the output table.
const char* const kUsage =
    R"(Usage: orvex-archive [--config CONF] [--archive LOCATION] COMMAND [OPTION]... [FILE]...

Keeps every frame of every station once, with each of its receptions, in the
mission archive, and gives its records back through the same listings as
orvex-decode. Each frame is decoded on its own: bytes past its end read as 0.

Archive, found as the window finds it:
  --archive LOCATION  an SQLite file, or a PostgreSQL server as a URI
                      (postgresql://USER@HOST/DATABASE). Default: ARCHIVE of
                      the conf.ini files, else the ORVEX_ARCHIVE environment
                      variable, else archive.sqlite in the user's application
                      data folder (~/.local/share/ORVEX Telemetry Decoder)
  --config CONF       read conf.ini settings from CONF first; the user's
                      ~/.config/ORVEX Telemetry Decoder/conf.ini and the
                      conf.ini beside the program fill in what it leaves out

Commands:
  import [--station NAME] [--format FORMAT] FILE...
                      adds the frames of each file; prints for each file the
                      frames read and the frames that were new. A frame
                      archived already gets only the reception; importing a
                      file again adds nothing
    --station NAME    the receiving station (default: this host's name); a
                      line of a frame export that names its observer keeps it
    --format FORMAT   kiss: KISS logs and captures (a reception-time frame
                      gives the next frame's reception time); text: PDU text
                      dumps; tnc: raw TNC streams; frames: frame exports, one
                      frame a line as "YYYY-MM-DD HH:MM:SS|HEX",
                      "YYYY-MM-DD HH:MM:SS|HEX|OBSERVATION|OBSERVER" or
                      "YYYYMMDDTHH:MM:SSZ,OBSERVER,HEX" (TIME the reception
                      time, UTC; HEX the frame after the KISS command byte).
                      Default: a frame export by its first line, a text dump
                      for .txt, a TNC stream for .tnc, otherwise a KISS log
  export [OPTION]...  writes every matching record, ordered by on-board time
                      (frames of equal time in the order they were first
                      archived), with no cap on their number
    --from TIME       on-board time from (ISO 8601 UTC: 2026-12-13T10:00:00Z)
    --to TIME         on-board time up to, inclusive
    --source SOURCE   one transceiver: 0 to 7, or A0 ... D1
    --station NAME    only frames this station received
    --output KIND     the listing, one of:
)";

// Picks up right after the listing names, so its first line continues the export options at the
// same indentation as kUsage's last lines.
const char* const kUsageTail =
    R"(    --time FORM       CSV time column: mission (default) or iso (ISO 8601 UTC)
    --received        eps, adcs: a last column "received", the earliest
                      reception time of the record's frame
    --limits FILE     alarms: limits.ini to judge the values by; parameters it
                      leaves out take their limits from the user's
                      ~/.config/ORVEX Telemetry Decoder/limits.ini, then from
                      the default limits installed with the program
    --fail-on LEVEL   alarms: exit with status 3 when an episode of LEVEL
                      (warning or critical) or worse was found
    -o FILE           write to FILE instead of standard output
    --force           overwrite FILE if it exists
  info                frames and records per satellite and transceiver, first
                      and last on-board time, the stations with their
                      reception counts, the back end and its location
  gaps [--from TIME] [--to TIME] [--gap SPAN]
                      the stretches of on-board time in which a transceiver
                      sent nothing for longer than SPAN (default 5m): whole
                      seconds, or numbers each with its unit h, m or s, in
                      that order, such as 90, 5m, 1h30m or 2h5s

  -h, --help          show this help
      --version       show the version

Exit status: 0 on success, 1 when a file could not be read, the archive could
not be opened, read or written, or the output could not be written, 2 for bad
arguments, 3 for export --fail-on when an episode of that level or worse was
found.
)";

// Both --from and --to go through here, so the error names whichever option carried the bad value,
// along with the value itself.
MissionTime TimeArgument(const std::string& option, const std::string& value)
{
    const std::optional<MissionTime> time = ParseIsoTime(value);
    if (!time)
        throw ArgumentError(option + ": not an ISO 8601 UTC time: '" + value + "'", option);
    return *time;
}

} // namespace

// Each listing line is 24 spaces, the name, then padding to 7 characters and the help: "eps" gets
// 4 spaces and a 7-character name gets the minimum of 1, so the help texts line up at column 31.
std::string UsageText()
{
    std::string text = kUsage;
    for (const OutputWriter& writer : kOutputWriters) {
        text += "                        ";
        text += writer.name;
        text += std::string(std::max<std::size_t>(7 - writer.name.size(), 1), ' ');
        text += writer.help;
        text += '\n';
    }
    return text + kUsageTail;
}

// One pass from left to right. Options given before the command are global (--config, --archive);
// those after it belong to the command. --help and --version return as soon as they are met, but
// only once every argument before them has passed, so "foo --help" still throws for the unknown
// command. Repeated options keep their last value; --source, --station, --from and --to are held
// in the query that is passed on to the archive.
Options ParseArchiveArguments(const std::vector<std::string>& args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and advances i past it, so the loop does
        // not read it again; an option that is the last argument throws instead.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw ArgumentError(arg + " needs a value", arg);
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
        // Fixed before this argument is looked at, so the word that names the command is itself
        // still handled by the branches for no command; after that, --archive or --config is no
        // longer recognised and ends in "unknown option ... for COMMAND".
        const bool commandTaken = !options.command.empty();
        const std::string& command = options.command;
        if (!commandTaken) {
            if (std::optional<std::string> config = ConfigOptionAt(args, i)) {
                options.configFile = std::move(*config);
                continue;
            }
        }
        // An empty location is refused because an empty field means "chosen by
        // ChosenArchiveLocation", which would quietly replace what the user typed.
        if (arg == "--archive" && !commandTaken) {
            options.location = value();
            if (options.location.empty())
                throw ArgumentError("--archive needs a location", arg);
        } else if (!commandTaken && !arg.starts_with("-")) {
            if (arg != "import" && arg != "export" && arg != "info" && arg != "gaps")
                throw ArgumentError("unknown command '" + arg + "'");
            options.command = arg;
        } else if (!commandTaken) {
            throw ArgumentError(
                "unknown option '" + arg + "' (a command comes first: import, export, info or gaps)", arg);
        } else if (command == "import" && arg == "--station") {
            options.station = value();
            if (options.station.empty())
                throw ArgumentError("--station: empty name", "--station");
        } else if (command == "import" && arg == "--format") {
            options.format = TelemetryFormatOf(value());
            if (!options.format)
                throw ArgumentError("--format: one of kiss, text, tnc, frames", "--format");
        } else if (command == "import" && !arg.starts_with("-")) {
            options.files.push_back(arg);
        } else if ((command == "export" || command == "gaps") && arg == "--from") {
            options.query.from = TimeArgument(arg, value());
        } else if ((command == "export" || command == "gaps") && arg == "--to") {
            options.query.to = TimeArgument(arg, value());
        } else if (command == "gaps" && arg == "--gap") {
            // The option name is passed so that a bad span is reported under --gap.
            options.gap = ParseDuration(value(), "--gap");
        } else if (command == "export" && arg == "--source") {
            const std::string& name = value();
            // Accepts a number from 0 to 7 or a name from A0 to D1, as the error text says;
            // anything else throws.
            const std::optional<int> source = SourceIndexOfName(name);
            if (!source)
                throw ArgumentError("--source: 0 to 7, or A0 ... D1: '" + name + "'", "--source");
            options.query.source = *source;
        } else if (command == "export" && arg == "--station") {
            options.query.station = value();
        } else if (command == "export" && arg == "--output") {
            // The result points into the output table; null means no listing of that name.
            const std::string& name = value();
            options.output = FindOutputWriter(name);
            if (!options.output)
                throw ArgumentError("--output: unknown listing '" + name + "'", "--output");
        } else if (command == "export" && arg == "--time") {
            const std::string& form = value();
            if (form != "iso" && form != "mission")
                throw ArgumentError("--time: iso or mission", "--time");
            options.csv.time = form == "iso" ? CsvTime::Iso : CsvTime::Mission;
        } else if (command == "export" && arg == "--received") {
            options.csv.received = true;
        } else if (command == "export" && arg == "-o") {
            options.outputFile = value();
            if (options.outputFile.empty())
                throw ArgumentError("-o: empty file name", "-o");
        } else if (command == "export" && arg == "--force") {
            options.force = true;
        } else if (command == "export" && arg == "--limits") {
            options.limitsFile = value();
            if (options.limitsFile.empty())
                throw ArgumentError("--limits needs a file name", "--limits");
        } else if (command == "export" && arg == "--fail-on") {
            const std::string& level = value();
            if (level != "warning" && level != "critical")
                throw ArgumentError("bad --fail-on (warning or critical): " + level, "--fail-on");
            options.failOn = level == "warning" ? LimitLevel::Warning : LimitLevel::Critical;
        } else {
            throw ArgumentError("unknown option '" + arg + "' for " + command, arg);
        }
    }
    // These checks run only when neither --help nor --version came first, and they come after the
    // loop so that the order of options does not matter.
    if (options.command.empty())
        throw ArgumentError("no command given (import, export, info or gaps)");
    if (options.command == "import" && options.files.empty())
        throw ArgumentError("import: no file given");
    // Equal bounds are allowed: since --to is inclusive, --from T --to T picks out the single
    // second T.
    if (options.query.from && options.query.to && *options.query.from > *options.query.to)
        throw ArgumentError("--from is later than --to", "--from");
    // --limits and --fail-on may come before --output, so "--fail-on warning --output alarms" is
    // accepted; they are refused only when the chosen listing is not alarms, including when no
    // --output was given at all.
    const bool alarms = options.output && options.output->name == "alarms";
    if (!options.limitsFile.empty() && !alarms)
        throw ArgumentError("--limits applies to --output alarms only", "--limits");
    if (options.failOn && !alarms)
        throw ArgumentError("--fail-on applies to --output alarms only", "--fail-on");
    return options;
}

} // namespace orvex::archivetool

// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-archive: imports telemetry files of every station into the mission
// archive, exports its records through the decoder's output table, and tells
// what it holds and where frames are missing.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Archive.h"
#include "ArchiveImport.h"
#include "ArchiveRecords.h"
#include "ArgumentError.h"
#include "Duration.h"
#include "IsoTime.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "SafeFiles.h"
#include "SourceNames.h"
#include "TelemetryWriters.h"
#include "orvex_version.h"

namespace {

using namespace orvex;
using namespace orvex::archive;

constexpr const char* kTool = "orvex-archive";

const char* const kUsage = R"(Usage: orvex-archive [--archive LOCATION] COMMAND [OPTION]... [FILE]...

Keeps every frame of every station once, with each of its receptions, in the
mission archive, and gives its records back through the same listings as
orvex-decode. Each frame is decoded on its own: bytes past its end read as 0.

Archive:
  --archive LOCATION  an SQLite file, or a PostgreSQL server as a URI
                      (postgresql://USER@HOST/DATABASE). Default: the
                      ORVEX_ARCHIVE environment variable, else archive.sqlite
                      in the user's application data folder
                      (~/.local/share/ORVEX Telemetry Decoder)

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

int Failure(const std::string& message)
{
    std::cerr << kTool << ": " << message << '\n';
    return 1;
}

struct Options {
    std::string location;
    std::string command;
    std::string station;
    std::optional<TelemetryFormat> format;
    FrameQuery query;
    const OutputWriter* output = nullptr;
    CsvOptions csv;
    std::string outputFile;
    bool force = false;
    // export --output alarms: --limits FILE, looked up before the user's and
    // the installed limits, and --fail-on LEVEL.
    std::string limitsFile;
    std::optional<LimitLevel> failOn;
    MissionTime gap = 300;
    std::vector<std::string> files;
};

MissionTime TimeArgument(const std::string& option, const std::string& value)
{
    const std::optional<MissionTime> time = ParseIsoTime(value);
    if (!time)
        throw ArgumentError(option + ": not an ISO 8601 UTC time: '" + value + "'", option);
    return *time;
}

Options ParseArguments(const std::vector<std::string>& args, bool& help, bool& version)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw ArgumentError(arg + " needs a value", arg);
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            help = true;
            return options;
        }
        if (arg == "--version") {
            version = true;
            return options;
        }
        const bool commandTaken = !options.command.empty();
        const std::string& command = options.command;
        if (arg == "--archive" && !commandTaken) {
            options.location = value();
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
            options.gap = ParseDuration(value(), "--gap");
        } else if (command == "export" && arg == "--source") {
            const std::string& name = value();
            const std::optional<int> source = SourceIndexOfName(name);
            if (!source)
                throw ArgumentError("--source: 0 to 7, or A0 ... D1: '" + name + "'", "--source");
            options.query.source = *source;
        } else if (command == "export" && arg == "--station") {
            options.query.station = value();
        } else if (command == "export" && arg == "--output") {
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
    if (options.command.empty())
        throw ArgumentError("no command given (import, export, info or gaps)");
    if (options.command == "import" && options.files.empty())
        throw ArgumentError("import: no file given");
    if (options.query.from && options.query.to && *options.query.from > *options.query.to)
        throw ArgumentError("--from is later than --to", "--from");
    const bool alarms = options.output && options.output->name == "alarms";
    if (!options.limitsFile.empty() && !alarms)
        throw ArgumentError("--limits applies to --output alarms only", "--limits");
    if (options.failOn && !alarms)
        throw ArgumentError("--fail-on applies to --output alarms only", "--fail-on");
    return options;
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// Progress on a terminal for files over a few seconds' work.
class ImportProgress {
public:
    explicit ImportProgress(const std::string& path) : m_path(path), m_start(Clock::now()) {}
    ~ImportProgress()
    {
        if (m_shown)
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_width), "");
    }
    void update(std::uint64_t done, std::uint64_t total)
    {
        if (!m_terminal || total == 0)
            return;
        const auto now = Clock::now();
        if (now - m_start < std::chrono::seconds(2) || now - m_last < std::chrono::milliseconds(200))
            return;
        m_last = now;
        const std::string line =
            std::string(kTool) + ": " + m_path + ": " + std::to_string(done * 100 / total) + "% read";
        m_width = std::max(m_width, line.size());
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        m_shown = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string m_path;
    Clock::time_point m_start;
    Clock::time_point m_last{};
    bool m_terminal = ::isatty(STDERR_FILENO) == 1;
    bool m_shown = false;
    std::size_t m_width = 0;
};

int Import(Archive& archive, const Options& options)
{
    ImportOptions importOptions;
    importOptions.station = options.station.empty() ? HostName() : options.station;
    importOptions.format = options.format;
    int status = 0;
    for (const std::string& path : options.files) {
        ImportResult result;
        {
            ImportProgress progress(path);
            importOptions.progress = [&](std::uint64_t done, std::uint64_t total) {
                progress.update(done, total);
            };
            result = ImportFile(archive, path, importOptions);
        }
        std::cout << path << ": " << result.framesRead << " frames read, " << result.framesNew << " new"
                  << std::endl;
        if (!result.problem.empty()) {
            std::cerr << kTool << ": " << path << ": " << result.problem << '\n';
            status = 1;
        }
    }
    return status;
}

std::string TimeText(MissionTime t)
{
    const std::string text = IsoTimeText(t);
    return text.empty() ? std::to_string(t) : text;
}

std::string SourceName(int source)
{
    return source >= 0 && source < kSourceCount ? std::string(kSourceNames[static_cast<std::size_t>(source)])
                                                : "source " + std::to_string(source);
}

int Info(Archive& archive)
{
    const ArchiveInfo info = archive.info();
    std::cout << "archive: " << info.backEnd << ' ' << info.location << '\n'
              << "schema version: " << info.schemaVersion << '\n';
    std::int64_t frames = 0;
    std::cout << "source,frames,EPS records,ADCS records,first,last\n";
    for (const SourceSummary& s : info.sources) {
        frames += s.frames;
        std::cout << CsvField(SourceName(s.source)) << ',' << s.frames << ',' << s.epsFrames << ','
                  << s.adcsFrames << ',' << TimeText(s.first) << ',' << TimeText(s.last) << '\n';
    }
    std::cout << "frames: " << frames << '\n' << "station,receptions\n";
    for (const StationSummary& s : info.stations)
        std::cout << CsvField(s.name) << ',' << s.receptions << '\n';
    return 0;
}

int Gaps(Archive& archive, const Options& options)
{
    std::cout << "source,from,to,seconds\n";
    for (const Gap& gap : FindGaps(archive, options.query.from, options.query.to, options.gap))
        std::cout << CsvField(SourceName(gap.source)) << ',' << TimeText(gap.start) << ','
                  << TimeText(gap.end) << ',' << (gap.end - gap.start) << '\n';
    return 0;
}

int Export(Archive& archive, const Options& options)
{
    ExportOptions exportOptions;
    exportOptions.query = options.query;
    exportOptions.output = options.output;
    exportOptions.csv = options.csv;
    // Alarms are judged by --limits FILE, then the user's limits, then the
    // installed defaults. A bad line is named and skipped; a named file that
    // cannot be read stops the run.
    LoadedLimits limits;
    if (options.output && options.output->name == "alarms") {
        limits = LoadToolLimits(options.limitsFile);
        for (const std::string& problem : limits.problems)
            std::cerr << kTool << ": " << PrintableName(problem) << '\n';
        if (limits.chosenFileMissing)
            return 1;
        exportOptions.limits = &limits.table;
    }

    // Written to a temporary file beside its name, renamed over it once
    // complete; an output that is no regular file is written in place.
    std::FILE* file = stdout;
    std::optional<ReplacingFile> target;
    if (!options.outputFile.empty()) {
        if (!IsPostgresLocation(options.location) && IsOneOfTheInputs(options.outputFile, {options.location}))
            return Failure("the output " + options.outputFile + " is the archive");
        struct stat existing {};
        if (!options.force && ::lstat(options.outputFile.c_str(), &existing) == 0)
            return Failure(options.outputFile + " exists; use --force to overwrite it");
        target.emplace(options.outputFile);
        const int fd = target->isOpen() ? ::dup(target->descriptor()) : -1;
        file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file)
            return Failure(target->error().empty() ? options.outputFile + ": " + std::strerror(errno)
                                                   : target->error());
    }
    bool written = false;
    std::optional<LimitLevel> worstAlarm;
    {
        OutputSink out(file);
        try {
            worstAlarm = ExportRecords(archive, exportOptions, out);
        } catch (...) {
            if (file != stdout)
                std::fclose(file);
            throw;
        }
        written = out.flush();
    }
    if (file != stdout && std::fclose(file) != 0)
        written = false;
    if (written && target && !target->commit(options.force))
        return Failure(target->error());
    if (!written)
        return Failure("cannot write the output" +
                       (options.outputFile.empty() ? "" : " " + options.outputFile));
    if (options.failOn && worstAlarm && *worstAlarm >= *options.failOn)
        return 3;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    Options options;
    try {
        options = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), help, version);
    } catch (const ArgumentError& e) {
        return ReportArgumentError(kTool, e.what());
    }
    if (help) {
        std::cout << UsageText();
        return 0;
    }
    if (version) {
        std::cout << ToolVersionLine(kTool) << '\n';
        return 0;
    }
    if (options.location.empty())
        options.location = ArchiveLocationFromEnvironment();
    // Only an import makes a new archive.
    struct stat existing {};
    if (options.command != "import" && !IsPostgresLocation(options.location) &&
        ::stat(options.location.c_str(), &existing) != 0)
        return Failure(options.location + ": no archive there (" + std::strerror(errno) + ")");
    try {
        const std::unique_ptr<Archive> archive = OpenArchive(options.location);
        if (options.command == "import")
            return Import(*archive, options);
        if (options.command == "export")
            return Export(*archive, options);
        if (options.command == "info")
            return Info(*archive);
        return Gaps(*archive, options);
    } catch (const ArchiveError& e) {
        return Failure(e.what());
    } catch (const std::exception& e) {
        return Failure(std::string("unexpected failure: ") + e.what());
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-archive: imports telemetry files of every station into the mission
// archive, exports its records through the decoder's output table, and tells
// what it holds and where frames are missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppFolders.h"
#include "Archive.h"
#include "ArchiveRecords.h"
#include "ArgumentError.h"
#include "Arguments.h"
#include "Configuration.h"
#include "Inputs.h"
#include "IsoTime.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "RecordFile.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

using namespace orvex;
using namespace orvex::archive;
using namespace orvex::archivetool;

// The message on one line, as orvex-decode says its file names; exit status 1.
int Failure(const std::string& message)
{
    std::cerr << kTool << ": " << PrintableName(message) << '\n';
    return 1;
}

// Writes a listing to standard output; exit status 0, or 1 with the reason
// when it could not be written.
int WriteListing(const std::string& text)
{
    const std::string problem = WriteStandardOutput(text);
    return problem.empty() ? 0 : Failure(problem);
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
    std::ostringstream text;
    text << "archive: " << info.backEnd << ' ' << PrintableName(info.location) << '\n'
         << "schema version: " << info.schemaVersion << '\n';
    std::int64_t frames = 0;
    text << "source,frames,EPS records,ADCS records,first,last\n";
    for (const SourceSummary& s : info.sources) {
        frames += s.frames;
        text << CsvField(SourceName(s.source)) << ',' << s.frames << ',' << s.epsFrames << ',' << s.adcsFrames
             << ',' << TimeText(s.first) << ',' << TimeText(s.last) << '\n';
    }
    text << "frames: " << frames << '\n' << "station,receptions\n";
    for (const StationSummary& s : info.stations)
        text << CsvField(s.name) << ',' << s.receptions << '\n';
    return WriteListing(text.str());
}

int Gaps(Archive& archive, const Options& options)
{
    std::ostringstream text;
    text << "source,from,to,seconds\n";
    for (const Gap& gap : FindGaps(archive, options.query.from, options.query.to, options.gap))
        text << CsvField(SourceName(gap.source)) << ',' << TimeText(gap.start) << ',' << TimeText(gap.end)
             << ',' << (gap.end - gap.start) << '\n';
    return WriteListing(text.str());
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
        // The archive's -wal, -shm and -journal are the archive too.
        if (const std::string refused = ArchiveAsOutput(options.location, options.outputFile);
            !refused.empty())
            return Failure(refused);
        target.emplace(options.outputFile);
        struct stat existing {};
        if (!options.force && !target->writesInPlace() && ::lstat(options.outputFile.c_str(), &existing) == 0)
            return Failure(options.outputFile + " exists; use --force to overwrite it");
        const int fd = target->isOpen() ? ::dup(target->descriptor()) : -1;
        file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file)
            return Failure(target->error().empty() ? options.outputFile + ": " + std::strerror(errno)
                                                   : target->error());
    }
    bool written = false;
    int writeError = 0;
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
        writeError = out.error();
    }
    if (file != stdout && std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (written && target && !target->commit(options.force))
        return Failure(target->error());
    if (!written) {
        const int error = writeError != 0 ? writeError : EIO;
        return Failure(options.outputFile.empty() ? StandardOutputProblem(error)
                                                  : options.outputFile + ": " + std::strerror(error));
    }
    if (options.failOn && worstAlarm && *worstAlarm >= *options.failOn)
        return 3;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = ParseArchiveArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ArgumentError& e) {
        return ReportArgumentError(kTool, e.what());
    }
    if (options.help || options.version)
        return WriteListing(options.help ? UsageText() : ToolVersionLine(kTool) + '\n');
    // Export's output and a new archive under its temporary name are removed
    // on SIGINT, SIGTERM and SIGHUP; the archive itself keeps what it committed.
    RemoveTemporaryFilesOnSignals();
    const std::string program = RunningProgramDirectory();
    options.location = ChosenArchiveLocation(
        options.location,
        ReadConfigurationFiles(program, ConfigurationFiles(program, options.configFile)).archive);
    // Only an import makes a new archive.
    struct stat existing {};
    if (options.command != "import" && !IsPostgresLocation(options.location) &&
        ::stat(options.location.c_str(), &existing) != 0)
        return Failure(options.location + ": no archive there (" + std::strerror(errno) + ")");
    try {
        OpenOptions opening;
        opening.mode = options.command == "import" ? OpenMode::Write : OpenMode::Read;
        const std::unique_ptr<Archive> archive = OpenArchive(options.location, opening);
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

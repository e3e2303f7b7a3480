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
#include <string>
#include <vector>

#include "Archive.h"
#include "ArchiveRecords.h"
#include "ArgumentError.h"
#include "Arguments.h"
#include "Inputs.h"
#include "IsoTime.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

using namespace orvex;
using namespace orvex::archive;
using namespace orvex::archivetool;

int Failure(const std::string& message)
{
    std::cerr << kTool << ": " << message << '\n';
    return 1;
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
    Options options;
    try {
        options = ParseArchiveArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ArgumentError& e) {
        return ReportArgumentError(kTool, e.what());
    }
    if (options.help) {
        std::cout << UsageText();
        return 0;
    }
    if (options.version) {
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

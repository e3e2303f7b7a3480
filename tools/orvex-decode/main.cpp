// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-decode: decodes KISS logs, PDU text dumps or TNC streams with the
// window's own core and readers, and writes records, frame log, hex list,
// statistics or the TLM listing to standard output or a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "ArgumentError.h"
#include "Arguments.h"
#include "Inputs.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "SafeFiles.h"
#include "orvex_version.h"

namespace {

using namespace orvex::decode;

constexpr const char* kTool = "orvex-decode";

// "the EPS store holds 1000 records; 5 further EPS records were left out"
std::string LeftOutText(const DecodeOptions& options, long long leftOut)
{
    const std::string capacity = std::to_string(orvex::kStoreCapacity);
    if (IsInfluxOutput(options.output))
        return "the EPS and ADCS stores hold " + capacity + " records each; " + std::to_string(leftOut) +
               " further records were left out";
    const std::string kind = options.output->name == "eps" ? "EPS" : "ADCS";
    return "the " + kind + " store holds " + capacity + " records; " + std::to_string(leftOut) + " further " +
           kind + " records were left out";
}

} // namespace

int main(int argc, char** argv)
{
    DecodeOptions options;
    try {
        options = ParseDecodeArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const orvex::ArgumentError& e) {
        return orvex::ReportArgumentError(kTool, e.what());
    }
    if (options.help || options.version) {
        return orvex::AnswerHelpOrVersion(kTool,
                                          options.help ? UsageText() : orvex::ToolVersionLine(kTool) + '\n');
    }
    orvex::RemoveTemporaryFilesOnSignals();

    // Alarms are judged by --limits FILE, then the user's limits, then the
    // installed defaults. A bad line is named and skipped; a named file that
    // cannot be read stops the run.
    orvex::LoadedLimits limits;
    if (IsAlarmsOutput(options.output)) {
        limits = orvex::LoadToolLimits(options.limitsFile);
        for (const std::string& problem : limits.problems)
            std::cerr << kTool << ": " << orvex::PrintableName(problem) << '\n';
        if (limits.chosenFileMissing)
            return 1;
    }

    // The output goes to a temporary file beside its name, renamed over the
    // name once complete: a link at the name is replaced, never written through.
    // A device, a FIFO or standard output is written in place.
    std::FILE* file = stdout;
    std::optional<orvex::ReplacingFile> target;
    if (!options.outputFile.empty()) {
        const std::string name = orvex::PrintableName(options.outputFile);
        if (orvex::IsOneOfTheInputs(options.outputFile, options.files))
            return orvex::ReportArgumentError(kTool, "the output " + name + " is also an input");
        target.emplace(options.outputFile);
        struct stat existing {};
        if (!options.force && !target->writesInPlace() &&
            ::lstat(options.outputFile.c_str(), &existing) == 0) {
            std::cerr << kTool << ": " << name << " exists; use --force to overwrite it\n";
            return 1;
        }
        const int fd = target->isOpen() ? ::dup(target->descriptor()) : -1;
        file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!file) {
            std::cerr << kTool << ": "
                      << (target->error().empty() ? name + ": " + std::strerror(errno)
                                                  : orvex::PrintableName(target->error()))
                      << '\n';
            return 1;
        }
    }

    // The state holds two stores of 1000 records: too big for the stack.
    auto state = std::make_unique<orvex::DecoderState>();
    orvex::OutputSink out(file);
    const DecodeResult result = DecodeAndWrite(options, limits.table, *state, out);
    bool written = out.flush();
    int writeError = out.error();
    if (file != stdout && std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }

    for (const auto& [path, times] : orvex::RepeatedFiles(options.files))
        std::cerr << kTool << ": " << orvex::PrintableName(path) << " is named " << times
                  << " times; it is decoded each time\n";
    for (const orvex::ReadError& f : result.unreadable)
        std::cerr << kTool << ": " << orvex::PrintableName(f.file) << ": " << f.reason << '\n';
    if (result.recordsLeftOut > 0)
        std::cerr << kTool << ": " << LeftOutText(options, result.recordsLeftOut)
                  << " (--all-records exports them all)\n";
    if (written && target && !target->commit(options.force)) {
        std::cerr << kTool << ": " << orvex::PrintableName(target->error()) << '\n';
        return 1;
    }
    if (!written) {
        const std::string reason = std::strerror(writeError != 0 ? writeError : EIO);
        std::cerr << kTool << ": "
                  << (options.outputFile.empty()
                          ? orvex::StandardOutputProblem(writeError != 0 ? writeError : EIO)
                          : orvex::PrintableName(options.outputFile) + ": " + reason)
                  << '\n';
        return 1;
    }
    if (options.failOn && result.worstAlarm && *result.worstAlarm >= *options.failOn)
        return 3;
    return result.unreadable.empty() ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inputs.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "ArchiveImport.h"
#include "SafeFiles.h"

namespace orvex::archivetool {

namespace {

using namespace orvex::archive;

// The buffer starts zeroed and gethostname may fill at most 255 bytes, so a truncated name still
// ends in a zero; a failed call or an empty name gives "localhost".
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
    // The timer starts when the object is built, so a file that takes under 2 seconds never shows
    // a progress line.
    explicit ImportProgress(const std::string& path) : m_path(path), m_start(Clock::now()) {}
    // Overwrites the widest line drawn with spaces and goes back to the line start, so the
    // per-file report that follows begins on a clean line.
    ~ImportProgress()
    {
        if (m_shown)
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_width), "");
    }
    // Redraws at most every 200 ms and only when standard error is a terminal; for example 150 of
    // 600 bytes shows "25% read".
    void update(std::uint64_t done, std::uint64_t total)
    {
        if (!m_terminal || total == 0)
            return;
        const auto now = Clock::now();
        if (now - m_start < std::chrono::seconds(2) || now - m_last < std::chrono::milliseconds(200))
            return;
        m_last = now;
        const std::string line = std::string(kTool) + ": " + PrintableName(m_path) + ": " +
                                 std::to_string(done * 100 / total) + "% read";
        m_width = std::max(m_width, line.size());
        std::fprintf(stderr, "\r%s", line.c_str());
        std::fflush(stderr);
        m_shown = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::string m_path;
    Clock::time_point m_start;
    // Starts at the clock's epoch, so the first update after the 2-second wait is drawn straight
    // away.
    Clock::time_point m_last{};
    bool m_terminal = ::isatty(STDERR_FILENO) == 1;
    bool m_shown = false;
    std::size_t m_width = 0;
};

} // namespace

int Import(Archive& archive, const Options& options)
{
    ImportOptions importOptions;
    importOptions.station = options.station.empty() ? HostName() : options.station;
    importOptions.format = options.format;
    int status = 0;
    std::string outputProblem;
    for (const std::string& path : options.files) {
        ImportResult result;
        {
            ImportProgress progress(path);
            importOptions.progress = [&](std::uint64_t done, std::uint64_t total) {
                progress.update(done, total);
            };
            result = ImportFile(archive, path, importOptions);
        }
        const std::string line = PrintableName(path) + ": " + std::to_string(result.framesRead) +
                                 " frames read, " + std::to_string(result.framesNew) + " new\n";
        // Only the first failure to write standard output is kept, and importing goes on so that
        // the remaining frames still reach the archive.
        if (const std::string problem = WriteStandardOutput(line); !problem.empty() && outputProblem.empty())
            outputProblem = problem;
        // A file that failed sets status 1, yet the files after it are still imported.
        if (!result.problem.empty()) {
            std::cerr << kTool << ": " << PrintableName(path) << ": " << PrintableName(result.problem)
                      << '\n';
            status = 1;
        }
    }
    // The frames are in; the report of them could not be written.
    if (!outputProblem.empty()) {
        std::cerr << kTool << ": " << outputProblem << '\n';
        status = 1;
    }
    return status;
}

} // namespace orvex::archivetool

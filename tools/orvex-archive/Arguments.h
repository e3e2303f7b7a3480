// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of orvex-archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Archive.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "TelemetryFormat.h"

namespace orvex::archivetool {

inline constexpr const char* kTool = "orvex-archive";

struct Options {
    // --archive: the location as given; empty: chosen by ChosenArchiveLocation.
    std::string location;
    // --config: a conf.ini read before the user's and the program's.
    std::string configFile;
    std::string command;
    std::string station;
    std::optional<TelemetryFormat> format;
    archive::FrameQuery query;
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
    bool help = false;
    bool version = false;
};

// The help text, with the output names taken from the output table.
std::string UsageText();

// Parses argv[1..argc-1]. Throws ArgumentError. With --help or --version the
// rest is not checked.
Options ParseArchiveArguments(const std::vector<std::string>& args);

} // namespace orvex::archivetool

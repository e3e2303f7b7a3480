// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of orvex-station.
#pragma once

#include <string>
#include <vector>

#include "ArgumentError.h"

namespace orvex::station {

// Seconds between two status lines by default.
inline constexpr int kDefaultStatusSeconds = 60;

struct StationOptions {
    // --config FILE: read first; the user's and the program's conf.ini fill
    // in what it leaves out.
    std::string configFile;
    // --limits FILE: looked up before LIMITS_PATH, the user's and the
    // installed limits.
    std::string limitsFile;
    int statusSeconds = kDefaultStatusSeconds;
    bool help = false;
    bool version = false;
};

std::string UsageText();

// Parses argv[1..argc-1]. Throws ArgumentError. With --help or --version the
// rest is not checked.
StationOptions ParseStationArguments(const std::vector<std::string>& args);

} // namespace orvex::station

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of orvex-sim.
#pragma once

#include <optional>
#include <string>

#include "Pacing.h"
#include "Simulation.h"
#include "TelemetryFormat.h"

namespace orvex::sim {

struct Options {
    SimConfig config;
    std::optional<TelemetryFormat> format;
    std::string output;
    std::string device;
    std::string truth;
    bool force = false;
    bool realtime = false;
    sim::Pace pace = sim::Pace::Line;
    bool loop = false;
    std::string listen; // HOST:PORT
};

// What the command line asks for besides simulating.
enum class Request { Simulate, Help, Version };

// The help text.
const char* UsageText();

// Parses argv[1..argc-1]. Throws ArgumentError. With --help or --version
// (request) the rest is not checked.
Options ParseArguments(int argc, char** argv, Request& request);

} // namespace orvex::sim

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of orvex-decode.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ArgumentError.h"
#include "DecoderState.h"
#include "Limits.h"
#include "OutputWriters.h"
#include "TelemetryWriters.h"

namespace orvex::decode {

struct DecodeOptions {
    // Empty: each file by its name (".txt" in any case is a text dump,
    // anything else a KISS log).
    std::optional<TelemetryFormat> format;
    std::int16_t sourceFilter = kFilterAllSats;
    // An entry of the output table; eps by default.
    const OutputWriter* output = nullptr;
    // TNC only: bytes per receive event; empty gives one event with everything.
    std::optional<std::size_t> chunk;
    // eps, adcs, influx and alarms: every record in file order, past the
    // store's capacity.
    bool allRecords = false;
    // alarms: --limits FILE, looked up before the user's and the installed
    // limits.
    std::string limitsFile;
    // alarms: the exit status is 3 when an episode of this level or worse
    // was found.
    std::optional<LimitLevel> failOn;
    CsvOptions csv;
    // Empty: standard output.
    std::string outputFile;
    bool force = false;
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
};

// The help text, with the output names taken from the output table.
std::string UsageText();

// Parses argv[1..argc-1]. Throws ArgumentError. With --help or --version the
// rest is not checked.
DecodeOptions ParseDecodeArguments(const std::vector<std::string>& args);

// Whether the listing is one of the record CSVs.
bool IsRecordsOutput(const OutputWriter* output);
// Whether the listing is the alarm episodes.
bool IsAlarmsOutput(const OutputWriter* output);
// Whether the listing is the records in line protocol.
bool IsInfluxOutput(const OutputWriter* output);

} // namespace orvex::decode

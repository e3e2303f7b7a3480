// SPDX-License-Identifier: GPL-3.0-or-later
// What the station takes from conf.ini, read by the reader every program
// uses (sources/Configuration): the same rules and files (--config FILE, the
// user's, the program's) as the window's.
#pragma once

#include <string>

namespace orvex::station {

struct StationSettings {
    std::string tncPort;
    std::string tncFraming;
    // Empty: no capture.
    std::string captureFolder;
    // Empty: no archive.
    std::string archive;
    // The name in the archive and in MQTT messages.
    std::string station;
    std::string limitsPath;
    // Empty: no MQTT.
    std::string mqtt;
    int staleSeconds = 120;
};

// configFile: the --config file, empty when none. Files that are missing or
// cannot be read are passed over, as the window passes them over.
StationSettings ReadStationSettings(const std::string& configFile, const std::string& programDirectory);

} // namespace orvex::station

// SPDX-License-Identifier: GPL-3.0-or-later
#include "StationSettings.h"

#include <QFile>
#include <QSysInfo>

#include "ArchiveLink.h"
#include "Configuration.h"
#include "LiveSourceSetup.h"

namespace orvex::station {

StationSettings ReadStationSettings(const std::string& configFile, const std::string& programDirectory)
{
    // The configuration files are read as one set, in the order ConfigurationFiles gives for the
    // --config file and the program directory.
    const Configuration config =
        ReadConfigurationFiles(programDirectory, ConfigurationFiles(programDirectory, configFile));
    StationSettings settings;
    settings.tncPort = config.tncPort;
    settings.tncFraming = config.tncFraming;
    // The folder is converted with the file system's encoding of names, so a name outside ASCII
    // yields the bytes that file calls need.
    settings.captureFolder =
        QFile::encodeName(CaptureFolder(config.captureEnabled, config.capturePath)).toStdString();
    if (config.archiveEnabled)
        settings.archive = LiveArchiveLocation(config.archive);
    // An empty STATION falls back to the host name at each read.
    settings.station = config.station.empty() ? QSysInfo::machineHostName().toStdString() : config.station;
    settings.limitsPath = config.limitsPath;
    settings.mqtt = config.mqtt;
    settings.staleSeconds = config.staleSeconds;
    return settings;
}

} // namespace orvex::station

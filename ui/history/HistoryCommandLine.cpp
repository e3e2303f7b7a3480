// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryCommandLine.h"

#include <QFile>

#include <algorithm>

#include "AppFolders.h"
#include "Archive.h"
#include "ArgumentError.h"
#include "Configuration.h"
#include "SafeFiles.h"

namespace orvex {

// Reads the telemetry program's arguments and derives the History window's options from them. Help
// and version are looked for anywhere on the line first, so they win over any argument that would
// throw. One pass then sorts every argument into config file, --history, --archive with its value,
// unknown option or positional. Positionals become files to open, unless --history is given, in
// which case at most one is allowed and it must be a parameter caption.
// HistoryOptionsFromArguments then reads the configuration files and combines them with the parsed
// archive and parameter.
TelemetryArguments ParseTelemetryArguments(const std::vector<std::string>& arguments)
{
    TelemetryArguments parsed;
    // True when any argument equals any of names, wherever it stands, so "x --bogus -h" still
    // returns help.
    const auto asked = [&](std::initializer_list<const char*> names) {
        return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) {
            return std::find(names.begin(), names.end(), a) != names.end();
        });
    };
    if (asked({"-h", "--help"})) {
        parsed.help = true;
        return parsed;
    }
    if (asked({"--version"})) {
        parsed.version = true;
        return parsed;
    }
    std::vector<std::string> rest;
    bool archiveGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Config options are tried before the other tests, so their forms are taken before the
        // "--" rejection below.
        if (std::optional<std::string> config = ConfigOptionAt(arguments, i)) {
            parsed.configFile = std::move(*config);
        } else if (argument == "--history") {
            parsed.history = true;
        } else if (argument == "--archive") {
            // The next argument is taken whatever it looks like; for example, "--archive
            // --history" sets archive to "--history". A missing or empty value throws.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                throw ArgumentError("--archive needs a location", argument);
            parsed.archive = arguments[++i];
            archiveGiven = true;
        } else if (argument.starts_with("--")) {
            throw ArgumentError("unknown option '" + PrintableName(argument) + "'", argument);
        } else {
            rest.push_back(argument);
        }
    }
    // --archive without --history throws wherever --archive appears on the line.
    if (!parsed.history) {
        if (archiveGiven)
            throw ArgumentError("--archive applies to --history only", "--archive");
        parsed.files = std::move(rest);
        return parsed;
    }
    // For example, "--history A B" throws, because two positionals remain.
    if (rest.size() > 1)
        throw ArgumentError("--history takes one parameter caption", "--history");
    if (!rest.empty()) {
        // Leading and trailing blanks are trimmed before the catalogue lookup, but the error
        // message quotes the text as given.
        const QString caption = QString::fromStdString(rest.front()).trimmed();
        const ParameterRow* param = ParameterByCaption(caption.toStdString());
        if (!param)
            throw ArgumentError("no parameter is called '" + PrintableName(rest.front()) + "'", "--history");
        parsed.parameter = param->index;
    }
    return parsed;
}

HistoryWindowOptions HistoryOptionsFromArguments(const TelemetryArguments& arguments,
                                                 const QString& programDirectory)
{
    // encodeName turns the directory into the local 8-bit file-name bytes that the std::string
    // configuration functions take.
    const std::string program = QFile::encodeName(programDirectory).toStdString();
    const Configuration configuration =
        ReadConfigurationFiles(program, ConfigurationFiles(program, arguments.configFile));
    HistoryWindowOptions options;
    options.location = archive::ChosenArchiveLocation(arguments.archive, configuration.archive);
    options.parameter = arguments.parameter;
    // The limits lookup gets the configured path, the user's configuration directory and the
    // program directory.
    options.limits = {configuration.limitsPath, UserConfigurationDirectory(), program};
    return options;
}

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryCommandLine.h"

#include <QFile>

#include "AppFolders.h"
#include "ArchiveLink.h"
#include "Configuration.h"

namespace orvex {

HistoryArguments ParseHistoryArguments(const QStringList& arguments)
{
    HistoryArguments parsed;
    QStringList rest = arguments;
    if (rest.size() >= 2 && rest.front() == QStringLiteral("--config")) {
        parsed.configFile = rest.at(1);
        rest = rest.mid(2);
    }
    if (rest.isEmpty() || rest.front() != QStringLiteral("--history"))
        return parsed;
    parsed.history = true;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const QString& argument = rest.at(i);
        if (argument == QStringLiteral("--archive")) {
            if (i + 1 >= rest.size() || rest.at(i + 1).isEmpty()) {
                parsed.error = QStringLiteral("--archive needs a location");
                return parsed;
            }
            parsed.archive = QFile::encodeName(rest.at(++i)).toStdString();
        } else if (parsed.parameter || argument.startsWith(QStringLiteral("--"))) {
            parsed.error = parsed.parameter
                               ? QStringLiteral("--history takes one parameter caption")
                               : QStringLiteral("unknown option '") + argument + QLatin1Char('\'');
            return parsed;
        } else {
            if (const ParameterRow* param = ParameterByCaption(argument.trimmed().toStdString()))
                parsed.parameter = param->index;
            if (!parsed.parameter) {
                parsed.error = QStringLiteral("no parameter is called '") + argument + QLatin1Char('\'');
                return parsed;
            }
        }
    }
    return parsed;
}

HistoryWindowOptions HistoryOptionsFromArguments(const HistoryArguments& arguments,
                                                 const QString& programDirectory)
{
    const std::string program = QFile::encodeName(programDirectory).toStdString();
    const Configuration configuration = ReadConfigurationFiles(
        program, ConfigurationFiles(program, QFile::encodeName(arguments.configFile).toStdString()));
    HistoryWindowOptions options;
    options.location =
        arguments.archive.empty() ? LiveArchiveLocation(configuration.archive) : arguments.archive;
    options.parameter = arguments.parameter;
    options.limits = {configuration.limitsPath, UserConfigurationDirectory(), program};
    return options;
}

} // namespace orvex

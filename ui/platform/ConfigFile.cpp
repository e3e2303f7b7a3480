// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace orvex {

// The test is to create a real temporary file; QTemporaryFile deletes it when probe goes out of
// scope.
bool DirectoryWritable(const QString& directory)
{
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".orvex-probe-XXXXXX")));
    return probe.open();
}

// Both paths reach the shared reader as encoded bytes, the program directory with native
// separators.
Configuration ReadWindowConfiguration(const QString& programDirectory, const QString& explicitFile)
{
    const std::string program = QFile::encodeName(QDir::toNativeSeparators(programDirectory)).toStdString();
    Configuration config = ReadConfigurationFiles(
        program, ConfigurationFiles(program, QFile::encodeName(explicitFile).toStdString()));
    // The pictures fallback applies only without IMAGE_PATH and with an unwritable program
    // directory; if Qt knows no pictures location or it cannot be made, the configuration stays as
    // read.
    if (!config.imagePathGiven && !DirectoryWritable(programDirectory)) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty() && QDir().mkpath(pictures))
            ApplyPicturesFallback(config, false, QDir::toNativeSeparators(pictures).toStdString());
    }
    return config;
}

} // namespace orvex

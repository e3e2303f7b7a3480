// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigFile.h"

#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace orvex {

namespace {

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Letters a to z only: the file is read as bytes, and other bytes of a path
// (UTF-8 sequences among them) must stay intact.
std::string UpperCased(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

void ApplyLine(Configuration& config, std::string_view line, const PathStyle& style)
{
    if (line.empty() || line.front() == '#') {
        return;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string key = UpperCased(Trimmed(line.substr(0, equals)));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (key == "IMAGE_PATH") {
        config.imageDirectory = style.caseSensitive ? std::string(value) : UpperCased(value);
        config.imagePathGiven = true;
    } else if (key == "SCREENSHOT") {
        config.screenshotButtonVisible = UpperCased(value) == "YES";
    } else if (key == "TNC_PORT") {
        config.tncPort = std::string(value);
        config.tncPortGiven = true;
    } else if (key == "TNC_SPEED") {
        bool ok = false;
        const int speed = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toInt(&ok);
        if (ok && speed >= 1 && speed <= kTncSpeedMaximum) {
            config.tncSpeed = speed;
        }
    } else if (key == "TNC_FRAMING") {
        config.tncFraming = UpperCased(value);
    } else if (key == "CAPTURE_PATH") {
        config.capturePath = std::string(value);
    } else if (key == "CAPTURE") {
        config.captureEnabled = UpperCased(value) != "NO";
    } else if (key == "ARCHIVE") {
        config.archiveEnabled = UpperCased(value) != "NO";
        config.archive = config.archiveEnabled ? std::string(value) : std::string();
    } else if (key == "STATION") {
        config.station = std::string(value);
    } else if (key == "MQTT") {
        config.mqtt = std::string(value);
    } else if (key == "LIMITS_PATH") {
        config.limitsPath = std::string(value);
    } else if (key == "ALARM_NOTIFY") {
        config.alarmNotify = UpperCased(value);
    } else if (key == "STALE_SECONDS") {
        bool ok = false;
        const int seconds = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toInt(&ok);
        if (ok && seconds >= 1 && seconds <= 86400) {
            config.staleSeconds = seconds;
        }
    }
}

} // namespace

Configuration DefaultConfiguration(const std::string& programDirectory, const PathStyle& style)
{
    Configuration config;
    config.imageDirectory = DirectoryPrefix(programDirectory, style.separator);
    return config;
}

void ApplyConfigurationText(Configuration& config, std::string_view text, const PathStyle& style)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        ApplyLine(config, text.substr(0, end), style);
        if (end == std::string_view::npos) {
            break;
        }
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
}

void ApplyPicturesFallback(Configuration& config, bool programDirectoryWritable,
                           const std::string& picturesDirectory, const PathStyle& style)
{
    if (config.imagePathGiven || programDirectoryWritable || picturesDirectory.empty()) {
        return;
    }
    config.imageDirectory = DirectoryPrefix(picturesDirectory, style.separator);
}

bool DirectoryWritable(const QString& directory)
{
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".orvex-probe-XXXXXX")));
    return probe.open();
}

Configuration ReadConfiguration(const QString& programDirectory)
{
    return ReadConfigurationFiles(programDirectory,
                                  {QDir(programDirectory).filePath(QString::fromLatin1(kConfigFileName))});
}

QStringList ConfigurationFiles(const QString& programDirectory, const QString& explicitFile)
{
    QStringList files;
    if (!explicitFile.isEmpty()) {
        files << explicitFile;
    }
    if (const QString user = UserConfigurationFile(); !user.isEmpty()) {
        files << user;
    }
    files << QDir(programDirectory).filePath(QString::fromLatin1(kConfigFileName));
    return files;
}

QString UserConfigurationFile()
{
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (userFolder.isEmpty()) {
        return {};
    }
    return QDir(userFolder)
        .filePath(QStringLiteral("ORVEX Telemetry Decoder/") + QString::fromLatin1(kConfigFileName));
}

Configuration ReadConfigurationFiles(const QString& programDirectory, const QStringList& files)
{
    const QString nativeDirectory = QDir::toNativeSeparators(programDirectory);
    Configuration config = DefaultConfiguration(nativeDirectory.toStdString());
    // The last file first: a key that comes again wins, so the first file
    // that sets a key decides it. No file, one we may not read, or one beyond
    // the bound: passed over. Only a regular file is opened, so a FIFO cannot
    // hang the start.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        InputFile file(QFile::encodeName(*it).toStdString());
        if (!file.isOpen() || file.size() > kConfigFileMaxBytes)
            continue;
        std::vector<std::uint8_t> bytes(kConfigFileMaxBytes + 1);
        const std::size_t size = file.readFull(bytes);
        if (file.error().empty() && size <= kConfigFileMaxBytes)
            ApplyConfigurationText(config,
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
    }
    if (!config.imagePathGiven && !DirectoryWritable(programDirectory)) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty() && QDir().mkpath(pictures)) {
            ApplyPicturesFallback(config, false, QDir::toNativeSeparators(pictures).toStdString());
        }
    }
    return config;
}

} // namespace orvex

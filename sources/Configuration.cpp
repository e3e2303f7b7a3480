// SPDX-License-Identifier: GPL-3.0-or-later
#include "Configuration.h"

#include <charconv>
#include <utility>

#include "AppFolders.h"
#include "ArgumentError.h"
#include "SafeFiles.h"
#include "SettingsText.h"

namespace orvex {

namespace {

// Letters a to z only: the file is read as bytes, and other bytes of a path
// (UTF-8 sequences among them) must stay intact.
std::string UpperCased(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A whole number with an optional sign and decimal digits only.
std::optional<int> WholeNumber(std::string_view text)
{
    // from_chars accepts a leading minus but not a plus, so the plus is stripped here.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12 " or "12x" is refused rather than read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void ApplyLine(Configuration& config, std::string_view line, const PathStyle& style)
{
    // A '#' after leading blanks does not start a comment, since this check looks at the untrimmed
    // line.
    if (line.empty() || line.front() == '#')
        return;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    // Keys ignore letter case, so "tnc_speed" and "TNC_SPEED" are the same key.
    const std::string key = UpperCased(TrimmedBlanks(line.substr(0, equals)));
    const std::string_view value = TrimmedBlanks(line.substr(equals + 1));
    if (key == "IMAGE_PATH") {
        // The path is upper-cased only when style.caseSensitive is false; it keeps any further '='
        // from the line.
        config.imageDirectory = style.caseSensitive ? std::string(value) : UpperCased(value);
        config.imagePathGiven = true;
    } else if (key == "SCREENSHOT") {
        config.screenshotButtonVisible = UpperCased(value) == "YES";
    } else if (key == "TNC_PORT") {
        config.tncPort = std::string(value);
        config.tncPortGiven = true;
    } else if (key == "TNC_SPEED") {
        const std::optional<int> speed = WholeNumber(value);
        // A speed outside 1 to kTncSpeedMaximum, or one that is not a whole number, leaves
        // whatever an earlier line or the default set.
        if (speed && *speed >= 1 && *speed <= kTncSpeedMaximum)
            config.tncSpeed = *speed;
    } else if (key == "TNC_FRAMING") {
        config.tncFraming = UpperCased(value);
    } else if (key == "CAPTURE_PATH") {
        config.capturePath = std::string(value);
    } else if (key == "CAPTURE") {
        // Only NO, in any letter case, turns the capture off; an empty value turns it on.
        config.captureEnabled = UpperCased(value) != "NO";
    } else if (key == "ARCHIVE") {
        config.archiveEnabled = UpperCased(value) != "NO";
        // NO also clears the archive name, so a later ARCHIVE line with a name turns the archive
        // back on. An empty value keeps it on with the default archive.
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
        const std::optional<int> seconds = WholeNumber(value);
        if (seconds && *seconds >= 1 && *seconds <= 86400)
            config.staleSeconds = *seconds;
    }
}

// The text of a conf.ini within the bound; nothing when it cannot be read.
std::optional<std::string> ConfigurationText(const std::string& path)
{
    InputFile file(path);
    if (!file.isOpen() || file.size() > kConfigFileMaxBytes)
        return std::nullopt;
    // The buffer holds one byte more than the bound, so a file that grew past the bound after the
    // size check is caught by the size read.
    std::string text(kConfigFileMaxBytes + 1, '\0');
    const std::size_t size =
        file.readFull(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (!file.error().empty() || size > kConfigFileMaxBytes)
        return std::nullopt;
    // Cuts the buffer down to the bytes actually read.
    text.resize(size);
    return text;
}

} // namespace

std::string CommDeviceOfPort(int commPort)
{
#if defined(_WIN32)
    return "COM" + std::to_string(commPort);
#else
    // Port numbers count from 1: port 6 is COM6 on Windows but /dev/ttyS5 elsewhere.
    return "/dev/ttyS" + std::to_string(commPort - 1);
#endif
}

Configuration DefaultConfiguration(const std::string& programDirectory, const PathStyle& style)
{
    Configuration config;
    config.imageDirectory = DirectoryPrefix(programDirectory, style.separator);
    return config;
}

void ApplyConfigurationText(Configuration& config, std::string_view text, const PathStyle& style)
{
    ForEachSettingsLine(text, [&](std::string_view line, int) { ApplyLine(config, line, style); });
}

void ApplyPicturesFallback(Configuration& config, bool programDirectoryWritable,
                           const std::string& picturesDirectory, const PathStyle& style)
{
    // Runs after the files are read, since it relies on imagePathGiven; any one of the three
    // conditions leaves the default in place.
    if (config.imagePathGiven || programDirectoryWritable || picturesDirectory.empty())
        return;
    config.imageDirectory = DirectoryPrefix(picturesDirectory, style.separator);
}

std::string UserConfigurationFile()
{
    const std::string user = UserConfigurationDirectory();
    // With no known configuration folder there is no user file, rather than a bare relative
    // conf.ini.
    return user.empty() ? std::string() : JoinPath(user, kConfigFileName);
}

std::vector<std::string> ConfigurationFiles(const std::string& programDirectory,
                                            const std::string& explicitFile)
{
    std::vector<std::string> files;
    if (!explicitFile.empty())
        files.push_back(explicitFile);
    // The user file is left out when no configuration folder is known; the program folder's file
    // is always last.
    if (std::string user = UserConfigurationFile(); !user.empty())
        files.push_back(std::move(user));
    files.push_back(JoinPath(programDirectory, kConfigFileName));
    return files;
}

Configuration ReadConfigurationFiles(const std::string& programDirectory,
                                     const std::vector<std::string>& files)
{
    // The defaults use the native path style, as does each file applied below.
    Configuration config = DefaultConfiguration(programDirectory);
    // The last file first: a key that comes again wins, so the first file
    // that sets a key decides it. Only a regular file is opened, so a FIFO
    // cannot hang the start.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        // For files {explicit, user, program}, the program file is applied first and the explicit
        // one last, so its keys override both.
        if (const std::optional<std::string> text = ConfigurationText(*it))
            ApplyConfigurationText(config, *text);
    }
    return config;
}

std::optional<std::string> ConfigOptionAt(const std::vector<std::string>& args, std::size_t& i)
{
    constexpr std::string_view kOption = "--config";
    const std::string& arg = args[i];
    std::string file;
    if (arg == kOption) {
        // A trailing --config with nothing after it leaves file empty and is refused below; i
        // moves only when a file follows.
        if (i + 1 < args.size())
            file = args[++i];
    } else if (arg.starts_with("--config=")) {
        // Skips "--config=": the option name plus one character.
        file = arg.substr(kOption.size() + 1);
    } else {
        return std::nullopt;
    }
    // "--config=" with nothing after the sign is refused the same way.
    if (file.empty())
        throw ArgumentError("--config needs a file", std::string(kOption));
    // Opened, not judged from the permission bits: a file we may not read
    // is refused here too.
    if (const InputFile probe(file); !probe.isOpen())
        throw ArgumentError("--config: " + PrintableName(file) + " cannot be read: " + probe.error(),
                            std::string(kOption));
    return file;
}

} // namespace orvex

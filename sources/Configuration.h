// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini: the screenshot folder, the visibility of the "S" button, the live
// source (device or TCP address, framing), its capture, the archive, the
// station and the alarm settings. The window, orvex-archive and the station
// service read the same files by the same rules; no Qt here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSelection.h"

namespace orvex {

// How paths are written on a platform: the separator that joins and splits
// them, and whether file names differ by letter case.
struct PathStyle {
    char separator;
    bool caseSensitive;
};

inline constexpr PathStyle kPosixPathStyle{'/', true};
inline constexpr PathStyle kWindowsPathStyle{'\\', false};
#if defined(_WIN32) || defined(__APPLE__)
inline constexpr PathStyle kNativePathStyle{kNativePathSeparator, false};
#else
inline constexpr PathStyle kNativePathStyle{kNativePathSeparator, true};
#endif

// The TNC's serial port number.
inline constexpr int kTncCommPort = 6;
// The TNC's speed in bits per second unless conf.ini names another, and the
// highest speed accepted.
inline constexpr int kTncSpeed = 38400;
inline constexpr int kTncSpeedMaximum = 10'000'000;

// The device of a port number when none is configured: "/dev/ttyS<n-1>" on
// Linux and other Unix systems, "COM<n>" on Windows.
std::string CommDeviceOfPort(int commPort);

// The TNC's device when conf.ini names none: that of serial port 6.
inline const std::string kDefaultTncPort = CommDeviceOfPort(kTncCommPort);

inline constexpr const char* kConfigFileName = "conf.ini";

struct Configuration {
    // Prefix of every screenshot path, used as it stands: the file name is
    // appended with no separator in between.
    std::string imageDirectory;
    // Whether conf.ini named IMAGE_PATH; otherwise imageDirectory is a default.
    bool imagePathGiven = false;
    // Command1, the "S" button.
    bool screenshotButtonVisible = true;
    // The live source as written in the file: a serial device, or
    // "tcp://HOST:PORT" for a TCP connection.
    std::string tncPort = kDefaultTncPort;
    // Whether a file named TNC_PORT; otherwise no live source is configured.
    bool tncPortGiven = false;
    // TNC_SPEED: the serial port's speed in bits per second.
    int tncSpeed = kTncSpeed;
    // "PDU" or "KISS" (upper-cased); empty: the default of the source kind.
    std::string tncFraming;
    // Folder of the live capture files as written; empty: the default one.
    std::string capturePath;
    // CAPTURE=NO turns the capture off.
    bool captureEnabled = true;
    // The mission archive live frames go to, as written: an SQLite file or a
    // postgresql:// URI; empty: the default one. ARCHIVE=NO turns it off.
    std::string archive;
    bool archiveEnabled = true;
    // The station's name in the archive; empty: the host name.
    std::string station;
    // MQTT: the broker live records are published to, as written
    // (mqtt://[user[:password]@]host[:port][/prefix]); empty: none.
    std::string mqtt;

    // LIMITS_PATH: the limits file looked up first, kept as written.
    std::string limitsPath;
    // ALARM_NOTIFY (upper-cased): SOUND or DESKTOP follows a new critical
    // episode of a live reception; anything else (NONE) only the status line.
    std::string alarmNotify = "NONE";
    // STALE_SECONDS: seconds without a frame before a live reception counts
    // as stale; a value that is not a positive whole number keeps 120.
    int staleSeconds = 120;
};

// The settings that stand when conf.ini is missing: images go to the program
// directory (with the separator appended), the button is shown, the TNC is on
// the platform's sixth serial port.
Configuration DefaultConfiguration(const std::string& programDirectory,
                                   const PathStyle& style = kNativePathStyle);

// Applies the lines of a conf.ini text to config:
// - an empty line, or one whose very first character is '#', is skipped;
// - the key is the text before the first '=', trimmed and upper-cased; a line
//   without '=' is skipped; the trimmed rest (further '=' included) is the value;
// - IMAGE_PATH sets imageDirectory, upper-cased only where file names ignore
//   letter case; SCREENSHOT shows the button for YES in any case and hides it
//   for anything else; TNC_PORT and CAPTURE_PATH are kept as written;
//   TNC_SPEED is read as a whole number of bits per second (1 to 10000000,
//   otherwise the default stays);
//   TNC_FRAMING is upper-cased; CAPTURE=NO (any case) turns the capture off,
//   any other value on; ARCHIVE=NO (any case) turns the archive off, any
//   other value names it as written; STATION and MQTT are kept as written;
//   LIMITS_PATH is kept as written, ALARM_NOTIFY upper-cased, STALE_SECONDS
//   read as a whole number of seconds (1 to 86400, an optional sign, decimal
//   digits only);
// - other keys are ignored, and a key that comes again wins.
// Lines end in LF, CR LF or CR; a leading UTF-8 byte order mark is ignored.
void ApplyConfigurationText(Configuration& config, std::string_view text,
                            const PathStyle& style = kNativePathStyle);

// Where screenshots go when conf.ini names no IMAGE_PATH and the program
// directory cannot be written (an installed copy): picturesDirectory, with the
// separator appended. An IMAGE_PATH, a writable program directory or an empty
// picturesDirectory leaves imageDirectory as it is.
void ApplyPicturesFallback(Configuration& config, bool programDirectoryWritable,
                           const std::string& picturesDirectory, const PathStyle& style = kNativePathStyle);

// The largest conf.ini that is read: a few lines of settings fit many times.
inline constexpr std::size_t kConfigFileMaxBytes = 64 * 1024;

// conf.ini in the user's configuration folder (UserConfigurationDirectory):
// the file File → Live Source… writes. Empty when no such folder is known.
std::string UserConfigurationFile();

// The conf.ini files to read, first the one that decides: explicitFile (the
// --config option) when given, conf.ini in the user's configuration folder
// (UserConfigurationDirectory in AppFolders.h), then conf.ini in the
// program's folder.
std::vector<std::string> ConfigurationFiles(const std::string& programDirectory,
                                            const std::string& explicitFile = {});

// The defaults for programDirectory, then each key from the first of files
// that sets it, so later files fill in what earlier ones leave out. A file
// that is missing or cannot be read is passed over, silently; so is one that
// is not a regular file (a FIFO, /dev/zero: never opened for reading) or that
// is larger than kConfigFileMaxBytes.
Configuration ReadConfigurationFiles(const std::string& programDirectory,
                                     const std::vector<std::string>& files);

// "--config FILE" or "--config=FILE" at args[i], the one way every program
// takes it: the file, with i left on the option's last argument; nothing when
// args[i] is another argument. Throws ArgumentError when FILE is missing or
// cannot be read ("--config: FILE cannot be read: reason").
std::optional<std::string> ConfigOptionAt(const std::vector<std::string>& args, std::size_t& i);

} // namespace orvex

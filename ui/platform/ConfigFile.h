// SPDX-License-Identifier: GPL-3.0-or-later
// conf.ini: the screenshot directory, the visibility of the "S" button, the
// live source (device or TCP address, framing) and its capture. Read once
// while the main window loads.
#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include "CommDevice.h"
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

// The TNC's device when conf.ini names none: that of serial port 6.
inline const std::string kDefaultTncPort = DefaultCommDevice(kTncCommPort).toStdString();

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
//   otherwise the default stays); TNC_FRAMING is upper-cased; CAPTURE=NO (any case) turns the capture off,
//   any other value on; ARCHIVE=NO (any case) turns the archive off, any
//   other value names it as written; STATION and MQTT are kept as written;
//   LIMITS_PATH is kept as written, ALARM_NOTIFY upper-cased, STALE_SECONDS
//   read as a whole number of seconds (1 to 86400);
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

// Whether a file can be made in directory now: tried, not judged from the
// permission bits, so a read-only mount or a missing folder count as unwritable.
bool DirectoryWritable(const QString& directory);

// The largest conf.ini that is read: a few lines of settings fit many times.
inline constexpr std::size_t kConfigFileMaxBytes = 64 * 1024;

// The defaults for programDirectory, then conf.ini from that directory if it
// can be read. A missing or unreadable file leaves the defaults, silently; so
// does one that is not a regular file (a FIFO, /dev/zero: never opened for
// reading) or that is larger than kConfigFileMaxBytes.
// Without IMAGE_PATH, a program directory that cannot be written sends
// screenshots to the user's pictures folder (QStandardPaths), made if missing.
Configuration ReadConfiguration(const QString& programDirectory);

// The conf.ini files to read, first the one that decides: explicitFile (the
// --config option) when given, conf.ini in the user's configuration folder
// (<XDG config>/ORVEX Telemetry Decoder/), then conf.ini in the program's
// folder.
QStringList ConfigurationFiles(const QString& programDirectory, const QString& explicitFile = QString());

// conf.ini in the user's configuration folder (<XDG config>/ORVEX Telemetry
// Decoder/conf.ini): the file File → Live Source… writes. Empty when the
// platform names no such folder.
QString UserConfigurationFile();

// ReadConfigurationFiles with the files of ConfigurationFiles: each key comes from
// the first file that sets it, so later files fill in what earlier ones
// leave out. Missing or unreadable files are passed over.
Configuration ReadConfigurationFiles(const QString& programDirectory, const QStringList& files);

} // namespace orvex

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <optional>
#include <string_view>
#include <utility>

#include "Configuration.h"
#include "SafeFiles.h"

namespace orvex::station {

namespace {

// The text that --help prints; the range it gives for --status-interval, 1 to 86400, is the one
// ParseStationArguments enforces.
const char* const kUsage = R"(Usage: orvex-station [OPTION]...

Receives ORVEX telemetry without a window, as a service: connects to the live
source of the configuration (a serial device or a TCP address), captures
every frame, writes it to the mission archive, judges every record against
the limits and, when the configuration names a broker, publishes records,
alarm episodes and its status over MQTT. A lost source, archive or broker is
tried again until it comes back; the frames the archive missed meanwhile are
added from the capture.

Standard output gets a line per alarm episode opened, worsened or closed, a
line for each change of the source, and a status line every minute: frames
and bytes received, the capture, the archive and MQTT.

The configuration is conf.ini, as the window reads it: --config FILE first,
then the user's ~/.config/ORVEX Telemetry Decoder/conf.ini, then the conf.ini
beside the program, each filling in what the ones before leave out. Its keys:
  TNC_PORT       a serial device, or tcp://HOST:PORT
  TNC_FRAMING    PDU or KISS (default: PDU for a device, KISS for TCP)
  CAPTURE        NO turns the capture off
  CAPTURE_PATH   the capture folder (default: captures in the user's data
                 folder, ~/.local/share/ORVEX Telemetry Decoder)
  ARCHIVE        an SQLite file or a postgresql:// URI; NO turns it off
                 (default: ORVEX_ARCHIVE, else archive.sqlite in the user's
                 data folder)
  STATION        the station's name in the archive and in MQTT messages
                 (default: the host name)
  LIMITS_PATH    the limits file looked up first
  MQTT           mqtt://[user[:password]@]host[:port][/prefix]: publish to
                 this broker (port 1883, prefix orvex by default)
  STALE_SECONDS  seconds without a frame before the source counts as stale

Options:
  --config FILE     read the settings from FILE first
  --limits FILE     the limits to judge records by, before LIMITS_PATH, the
                    user's ~/.config/ORVEX Telemetry Decoder/limits.ini and
                    the limits installed with the program
  --status-interval SECONDS
                    seconds between two status lines (1 to 86400, default 60)
  -h, --help        show this help
      --version     show the version

Signals: SIGTERM or SIGINT ends the run: the frame in hand is finished, the
capture closed, the archive's queue written and the broker told goodbye
within 5 seconds, exit status 0. SIGHUP reads the limits again.

As a service: the package installs the systemd unit orvex-station.service,
not enabled. It runs the station as a user of its own with --config
/etc/orvex-station/conf.ini (name your own limits there with LIMITS_PATH,
for example /etc/orvex-station/limits.ini), captures and the default archive
in /var/lib/orvex-station. "systemctl enable --now orvex-station" starts it
now and at every boot; "journalctl -u orvex-station" shows what it says;
"systemctl reload orvex-station" reads the limits again.

Exit status: 0 after SIGTERM or SIGINT, 1 when the run cannot start (an
unreadable limits file), 2 for bad arguments or a configuration that can
never work (a TNC_PORT or MQTT value that is no address).
)";

// The value of an option at args[i]: "--name VALUE" or "--name=VALUE".
std::optional<std::string> ValueOf(const std::vector<std::string>& args, std::size_t& i,
                                   std::string_view name)
{
    // An exact match takes the next argument as the value and moves i onto it, so the caller's own
    // ++i then skips it. For example, {"--limits", "a.ini"} at i 0 returns "a.ini" and leaves i at
    // 1.
    const std::string& arg = args[i];
    if (arg == name) {
        // A bare option as the last argument is an error. It is not passed over as nullopt, so it
        // is never reported as an unknown option.
        if (i + 1 >= args.size())
            throw ArgumentError(std::string(name) + " needs a value", std::string(name));
        return args[++i];
    }
    // The size test keeps arg[name.size()] inside the string, and the '=' test keeps "--limitsX"
    // from matching "--limits". "--limits=" yields an empty value, which the caller refuses.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    // Not this option: i is left as it was, so the caller can try the next name.
    return std::nullopt;
}

} // namespace

std::string UsageText()
{
    return kUsage;
}

StationOptions ParseStationArguments(const std::vector<std::string>& args)
{
    StationOptions options;
    // The first pass looks everywhere for help or version. With "--bogus --help", help is printed
    // and the unknown option is never reported.
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
    }
    // The second pass: each argument must fall into one branch. A repeated option overwrites the
    // earlier one, so the last --limits or --config wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::optional<std::string> config = ConfigOptionAt(args, i)) {
            options.configFile = std::move(*config);
        } else if (const auto limits = ValueOf(args, i, "--limits")) {
            if (limits->empty())
                throw ArgumentError("--limits needs a file", "--limits");
            options.limitsFile = *limits;
        } else if (const auto seconds = ValueOf(args, i, "--status-interval")) {
            // A value that ReadWholeNumber does not accept between 1 and 86400 (one day) is
            // refused. Anything that passes fits an int, and Station's later times 1000 stays at
            // or below 86,400,000 ms.
            const auto n = ReadWholeNumber(*seconds, 1, 86400);
            if (!n)
                throw ArgumentError("--status-interval takes whole seconds from 1 to 86400, not " +
                                        PrintableName(*seconds),
                                    "--status-interval");
            options.statusSeconds = static_cast<int>(*n);
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw ArgumentError("unknown option " + PrintableName(args[i]), args[i]);
        } else {
            // Every other word, including an empty argument, is refused, because the station gets
            // all its input from options and the configuration.
            throw ArgumentError("orvex-station takes no file names (" + PrintableName(args[i]) + ")");
        }
    }
    return options;
}

} // namespace orvex::station

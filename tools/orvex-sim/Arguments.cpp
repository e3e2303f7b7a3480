// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arguments.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "ArgumentError.h"
#include "Duration.h"
#include "IsoTime.h"
#include "NumberText.h"
#include "SafeFiles.h"
#include "SourceNames.h"

namespace orvex::sim {

namespace {

// UsageText returns this unchanged. The defaults it names (ABCD, 0,1, eps,adcs, the start time,
// 15m, 30, seed 1) are the starting values in ParseArguments, and the cadence limit is
// kMaxCadenceHalfSeconds, so the text and the code have to change together.
constexpr const char* kUsage = R"(Usage: orvex-sim [options] (-o FILE | --device DEVICE | --listen HOST:PORT)

Writes simulated ORVEX telemetry: EPS (PDU type 9) and ADCS (PDU type 0)
frames from the chosen transceivers, at a fixed cadence over a time span.
The same options and seed always give the same bytes.

Output:
  -o, --output FILE     write to FILE; '-' writes to standard output
      --format FORMAT   kiss (KISS log), text (PDU text dump) or tnc (raw TNC
                        stream: PDUs of 512 bytes joined by 00 00 0C 00 00 00).
                        Default: from the output name (.txt text, .tnc tnc),
                        otherwise kiss
      --force           overwrite FILE (and the truth file) if it exists; a
                        device, a FIFO or /dev/stdout is written in place
      --device DEVICE   send a TNC stream to a serial device, raw 38400 8N1,
                        paced at the line rate (3840 bytes per second)
      --listen HOST:PORT
                        serve the stream to one TCP client at a time, as a
                        software TNC does, paced at the line rate (KISS by
                        default, or --format tnc); a client that goes away
                        is replaced by the next one, which gets the rest of
                        the stream from the next frame on
      --realtime        pace file or standard output at the line rate too; an
                        old FILE stays until the new one is complete
      --pace PACE       line (the default): a device or --listen at the line
                        rate, a file at once (or at the line rate with
                        --realtime); real: each frame at its on-board time,
                        so a 10-minute span takes 10 minutes, a file or
                        standard output too
      --loop            with --listen or --device: start the stream again
                        when it ends, until stopped (a stand-in TNC)
      --truth FILE      also write a CSV of the values encoded in each frame,
                        after quantisation: what a decoder must read back

Telemetry:
      --start TIME      on-board time of the first frame, ISO 8601 UTC:
                        YYYY-MM-DDTHH:MM:SS, with a Z or without, or a date
                        alone (default 2026-12-13T10:00:00)
      --duration SPAN   simulated time span (default 15m): whole seconds, or
                        numbers each with its unit h, m or s, in that order,
                        such as 90, 15m, 1h30m; sent in that time only with
                        --pace real
      --cadence SECONDS time between two frames of one kind from one
                        transceiver, in steps of 0.5 s, at most 86400
                        (default 30)
      --sats LETTERS    satellites among A B C D (default ABCD)
      --com LIST        transceivers of each satellite: 0, 1 or 0,1 (default 0,1)
      --sources LIST    the transceivers instead as a list of source indices
                        0-7 or names such as A0, C1 (A0 = 0 ... D1 = 7)
      --types LIST      eps, adcs or eps,adcs (default eps,adcs)
      --seed N          seed of the model's noise and orbits (default 1)
      --anomaly CAPTION=VALUE@START+DURATION[/SATS]
                        force a parameter (its caption as the panel writes
                        it) to VALUE, in engineering units, in the frames
                        sent from START to START+DURATION after --start
                        (both as --duration takes them), of the satellites
                        SATS (letters A to D; default all). Repeatable; a
                        later one wins where two overlap
  -h, --help            show this help
      --version         show the version

Exit status: 0 on success, 1 when an output cannot be written, 2 for bad
arguments.

Examples:
  orvex-sim --seed 7 --duration 15m --cadence 45 -o pass.kss --truth pass.csv
  orvex-sim --format text --sats AC --types eps -o eps-a-c.txt
  orvex-sim --sources A0,D1 --duration 2h --cadence 60 --format tnc -o - > s.tnc
  orvex-sim --format tnc --device /dev/ttyUSB0 --duration 10m
  orvex-sim --format kiss --listen 127.0.0.1:8001 --duration 10m --pace real
  orvex-sim --anomaly "Bat0 Volt=7.0@5m+2m/B" -o alarm.kss
)";

// Splits at every comma and keeps empty items: "A0,,C1" gives three items, the middle one empty.
// An empty text gives one empty item, not none, so each caller has to reject an empty name itself.
std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> items;
    std::string item;
    for (const char c : text) {
        if (c == ',') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(item);
    return items;
}

// Accepts only plain decimal digits, so a sign, a space or a point is an error. The limit of 12
// digits keeps the value below 10^12, so std::stoll can never overflow. `what` is both the word in
// the message and the option named in the error.
std::int64_t ParseWhole(std::string_view text, std::string_view what)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw ArgumentError{"bad " + std::string(what) + ": " + std::string(text), std::string(what)};
    return std::stoll(std::string(text));
}

// Errors thrown here name --start, so every caller reports a bad time the same way.
MissionTime ParseStart(const std::string& text)
{
    const std::optional<MissionTime> start = ParseIsoTime(text);
    if (!start)
        throw ArgumentError{"bad --start (an ISO 8601 UTC time, YYYY-MM-DDTHH:MM:SS): " + text, "--start"};
    return *start;
}

// The longest cadence: a frame a day.
constexpr std::int64_t kMaxCadenceHalfSeconds = 2 * 86400;

// CAPTION=VALUE@START+DURATION[/SATS]
Anomaly ParseAnomaly(const std::string& text)
{
    // Builds the error but does not throw it. Each check throws it, so every message carries the
    // whole --anomaly text and the expected form.
    const auto bad = [&](const std::string& why) {
        return ArgumentError{"bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): " + text + ": " + why,
                             "--anomaly"};
    };
    const auto equals = text.find('=');
    // Each separator is looked for only after the one before it. A '@' or '+' inside the caption
    // is therefore skipped, and VALUE may hold a '+': in "X=7e+1@5m+2m", the '+' used is the one
    // after '@'.
    const auto at = text.find('@', equals == std::string::npos ? 0 : equals);
    const auto plus = text.find('+', at == std::string::npos ? 0 : at);
    if (equals == std::string::npos || at == std::string::npos || plus == std::string::npos)
        throw bad("a part is missing");
    // The slash is looked for only after '+', so it ends DURATION. Everything after it is SATS.
    const auto slash = text.find('/', plus);
    // The caption is taken exactly as written, with no trimming. It must match the catalogue
    // caption character for character.
    const std::string caption = text.substr(0, equals);
    const ParameterRow* param = ParameterByCaption(caption);
    if (!param)
        throw bad("no parameter is called \"" + caption + "\"");
    Anomaly anomaly;
    anomaly.parameter = param->index;
    // This takes only the text between '=' and '@'. An empty VALUE reaches ReadNumber as an empty
    // string.
    const auto value = ReadNumber(text.substr(equals + 1, at - equals - 1));
    if (!value)
        throw bad("VALUE is not a number");
    // The allowed range is what the parameter's raw minimum and maximum decode to. min and max are
    // used because a negative scale can make the raw minimum decode to the larger value.
    const double lowest = ValueOfRaw(*param, RawMinimum(*param));
    const double highest = ValueOfRaw(*param, RawMaximum(*param));
    if (*value < std::min(lowest, highest) || *value > std::max(lowest, highest))
        throw bad("VALUE is outside what " + caption + " can carry (" + GeneralNumberText(lowest) + " to " +
                  GeneralNumberText(highest) + ")");
    anomaly.value = *value;
    try {
        // With no slash, the npos length passed to substr takes DURATION to the end of the text.
        anomaly.startSeconds = ParseDuration(text.substr(at + 1, plus - at - 1), "START");
        anomaly.durationSeconds = ParseDuration(
            text.substr(plus + 1, slash == std::string::npos ? slash : slash - plus - 1), "DURATION");
    } catch (const ArgumentError& e) {
        throw bad(e.what());
    }
    if (anomaly.durationSeconds <= 0)
        throw bad("DURATION must be positive");
    // Without /SATS, the satellites keep the Anomaly default. With /SATS, they are cleared and
    // each letter sets one, so a repeated letter does no harm.
    if (slash != std::string::npos) {
        const std::string sats = text.substr(slash + 1);
        anomaly.satellites.fill(false);
        if (sats.empty())
            throw bad("SATS needs letters A to D");
        for (const char letter : sats) {
            const std::optional<int> satellite = SatelliteOfLetter(letter);
            if (!satellite)
                throw bad("SATS needs letters A to D");
            anomaly.satellites[static_cast<std::size_t>(*satellite)] = true;
        }
    }
    return anomaly;
}

// Returns the cadence in half seconds. "2.5" gives 2*2+1 = 5, ".5" gives 1, "5." gives 10, and
// "0.50" gives 1 because its tail "0" is all zeros. "2.7" and "2.55" are not multiples of 0.5, and
// "." is empty.
std::int64_t ParseCadence(const std::string& text)
{
    // Whole or half seconds as a user writes them: "30", "2.5", "0.50", "5.", ".5".
    const auto point = text.find('.');
    // With no point, substr(0, npos) is the whole text and the fraction stays empty.
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // Only the fraction is checked for digits here, because ParseWhole checks the whole part. A
    // second point, as in "1.5.0", leaves a '.' in the fraction and is rejected.
    if ((whole.empty() && fraction.empty()) || fraction.find_first_not_of("0123456789") != std::string::npos)
        throw ArgumentError{"bad --cadence: " + text, "--cadence"};
    std::int64_t half = whole.empty() ? 0 : 2 * ParseWhole(whole, "--cadence");
    const std::string tail = fraction.empty() ? std::string() : fraction.substr(1);
    if (!fraction.empty() && fraction[0] == '5')
        half += 1;
    if ((!fraction.empty() && fraction[0] != '5' && fraction[0] != '0') ||
        tail.find_first_not_of('0') != std::string::npos)
        throw ArgumentError{"--cadence must be a multiple of 0.5 s: " + text, "--cadence"};
    // This catches "0", "0.0" and ".0". The limit of 2*86400 half seconds is one frame a day.
    if (half <= 0)
        throw ArgumentError{"--cadence must be positive", "--cadence"};
    if (half > kMaxCadenceHalfSeconds)
        throw ArgumentError{"--cadence at most 86400 s: " + text, "--cadence"};
    return half;
}

// Turns a --sources item, given as a source index or a name such as A0, into its index. Anything
// else is an error naming --sources.
int SourceOfName(const std::string& item)
{
    if (const auto source = SourceIndexOfName(item))
        return *source;
    throw ArgumentError{"bad source (0-7 or A0..D1): " + item, "--sources"};
}

} // namespace

const char* UsageText()
{
    return kUsage;
}

// Options are first collected as text and checked after the loop. The order of options does not
// matter, and a repeated option keeps its last value, except --anomaly, which accumulates. request
// is written only for --help or --version; otherwise it keeps the caller's value. An earlier bad
// argument, such as a missing value, still throws before a later --help is reached.
Options ParseArguments(int argc, char** argv, Request& request)
{
    Options o;
    std::string sats = "ABCD";
    std::string com = "0,1";
    std::string sources;
    std::string types = "eps,adcs";
    std::string start = "2026-12-13T10:00:00";
    std::string duration = "15m";
    std::string cadence = "30";
    std::string seed = "1";
    std::string format;
    std::vector<std::string> anomalies;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument whatever it looks like, so "-o -" takes "-" (standard output)
        // as the file. Only the end of argv is an error.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw ArgumentError{arg + " needs a value", arg};
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            request = Request::Help;
            return o;
        }
        if (arg == "--version") {
            request = Request::Version;
            return o;
        }
        if (arg == "-o" || arg == "--output")
            o.output = value();
        else if (arg == "--format")
            format = value();
        else if (arg == "--force")
            o.force = true;
        else if (arg == "--device")
            o.device = value();
        else if (arg == "--realtime")
            o.realtime = true;
        else if (arg == "--listen")
            o.listen = value();
        else if (arg == "--pace") {
            // --pace is checked at once, so a bad name fails even when a later argument is --help.
            const std::string name = value();
            const auto pace = sim::PaceOfName(name);
            if (!pace)
                throw ArgumentError{"bad --pace (line or real): " + name, "--pace"};
            o.pace = *pace;
        } else if (arg == "--loop")
            o.loop = true;
        else if (arg == "--truth")
            o.truth = value();
        else if (arg == "--start")
            start = value();
        else if (arg == "--duration")
            duration = value();
        else if (arg == "--cadence")
            cadence = value();
        else if (arg == "--sats")
            sats = value();
        else if (arg == "--com")
            com = value();
        else if (arg == "--sources")
            sources = value();
        else if (arg == "--types")
            types = value();
        else if (arg == "--seed")
            seed = value();
        else if (arg == "--anomaly")
            anomalies.push_back(value());
        else
            throw ArgumentError{"unknown argument: " + arg, arg};
    }

    // Exactly one destination is allowed: a file (including "-"), a device or a listening socket.
    if (int(!o.output.empty()) + int(!o.device.empty()) + int(!o.listen.empty()) != 1)
        throw ArgumentError{"give exactly one of -o FILE, --device DEVICE and --listen HOST:PORT"};
    // Looping only makes sense for a device or socket that keeps running. A truth file would have
    // no end to describe.
    if (o.loop && o.listen.empty() && o.device.empty())
        throw ArgumentError{"--loop goes with --listen or --device", "--loop"};
    if (o.loop && !o.truth.empty())
        throw ArgumentError{"--loop sends the stream again and again: no --truth", "--loop"};
    // FrameExport is a format the shared writers know, but this tool refuses it.
    if (!format.empty()) {
        o.format = TelemetryFormatOf(format);
        if (!o.format || *o.format == TelemetryFormat::FrameExport)
            throw ArgumentError{"bad --format (kiss, text or tnc): " + format, "--format"};
    }
    // A device always gets a TNC stream: no --format means tnc, and any other --format is an
    // error.
    if (!o.device.empty()) {
        if (o.format && *o.format != TelemetryFormat::Tnc)
            throw ArgumentError{"--device sends a TNC stream: --format tnc", "--device"};
        o.format = TelemetryFormat::Tnc;
    }
    // A socket serves KISS unless tnc is asked for. The text dump is refused there, and so is
    // --truth.
    if (!o.listen.empty()) {
        if (o.format && *o.format == TelemetryFormat::TextDump)
            throw ArgumentError{"--listen serves a KISS or TNC stream: --format kiss or tnc", "--listen"};
        if (!o.format)
            o.format = TelemetryFormat::Kiss;
        if (!o.truth.empty())
            throw ArgumentError{"--truth goes with -o FILE or --device DEVICE", "--truth"};
        // Port 0 would be a port of the system's choosing that no client knows.
        const auto colon = o.listen.rfind(':');
        const std::string port = colon == std::string::npos ? std::string() : o.listen.substr(colon + 1);
        // The limit of five digits keeps std::stoi in range before the 1 to 65535 check.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) < 1 || std::stoi(port) > 65535)
            throw ArgumentError{"--listen HOST:PORT with a port from 1 to 65535: " + o.listen, "--listen"};
    }
    // Only -o reaches this point without a format, because --device and --listen have already set
    // one. The format then follows the output name.
    if (!o.format) {
        o.format = FormatOfFileName(o.output);
    }
    // The truth file never takes the place of the output.
    if (!o.truth.empty() && IsOneOfTheInputs(o.truth, {o.output}))
        throw ArgumentError{"the truth file and the output are the same file", "--truth"};

    // --sources replaces --sats and --com entirely. Otherwise each chosen satellite and
    // transceiver k sets source 2*satellite+k: "--sats AC --com 1" sets sources 1 and 5.
    SimConfig& c = o.config;
    c.sources.fill(false);
    if (!sources.empty()) {
        for (const std::string& item : SplitList(sources))
            c.sources[static_cast<std::size_t>(SourceOfName(item))] = true;
    } else {
        // Besides "0" and "1", the items "01" and "10" each set both transceivers. Repeating an
        // item changes nothing.
        std::array<bool, 2> coms{false, false};
        for (const std::string& item : SplitList(com)) {
            if (item == "0" || item == "1")
                coms[static_cast<std::size_t>(item[0] - '0')] = true;
            else if (item == "01" || item == "10")
                coms = {true, true};
            else
                throw ArgumentError{"bad --com (0, 1 or 0,1): " + com, "--com"};
        }
        // This is needed because an empty --sats would otherwise pass the letter loop and select
        // no source.
        if (sats.empty())
            throw ArgumentError{"--sats needs at least one of A B C D", "--sats"};
        for (const char letter : sats) {
            const std::optional<int> satellite = SatelliteOfLetter(letter);
            if (!satellite)
                throw ArgumentError{"bad --sats (letters A to D): " + sats, "--sats"};
            for (int k = 0; k < 2; ++k)
                if (coms[static_cast<std::size_t>(k)])
                    c.sources[static_cast<std::size_t>(2 * *satellite + k)] = true;
        }
    }
    // Both kinds are cleared first, so only the kinds listed in --types are made. An empty item is
    // an error.
    c.eps = c.adcs = false;
    for (const std::string& item : SplitList(types)) {
        if (item == "eps")
            c.eps = true;
        else if (item == "adcs")
            c.adcs = true;
        else
            throw ArgumentError{"bad --types (eps, adcs or eps,adcs): " + types, "--types"};
    }
    // --start and the rest are parsed only after the destination checks, so errors in the
    // destination options are reported first.
    c.start = ParseStart(start);
    c.durationSeconds = ParseDuration(duration, "--duration");
    if (c.durationSeconds <= 0)
        throw ArgumentError{"--duration must be positive", "--duration"};
    c.cadenceHalfSeconds = ParseCadence(cadence);
    c.seed = static_cast<std::uint64_t>(ParseWhole(seed, "--seed"));
    // Anomalies are kept in command-line order. FrameStream applies them in that order, so where
    // two overlap the later one wins.
    for (const std::string& anomaly : anomalies)
        c.anomalies.push_back(ParseAnomaly(anomaly));
    // Raw on-board times are unsigned 32-bit half seconds from 2000-01-01.
    if (c.start < 0 || 2 * (c.start + c.durationSeconds) > 0xFFFFFFFFll)
        throw ArgumentError{"on-board times run from 2000-01-01 to 2068-01-19"};
    // Example: 15m at cadence 30 is (1800+60-1)/60 = 30 frames per lane. With 8 sources and both
    // kinds, that is 30*8*2 = 480 frames.
    if (PlannedFrameCount(c) > 10'000'000)
        throw ArgumentError{"more than ten million frames: shorten --duration or raise --cadence"};
    return o;
}

} // namespace orvex::sim

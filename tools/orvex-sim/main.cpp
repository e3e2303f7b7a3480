// SPDX-License-Identifier: GPL-3.0-or-later
// orvex-sim: writes simulated ORVEX telemetry as a KISS log, a PDU text dump
// or a raw TNC stream, to a file, standard output, a serial device or a TCP
// client (a software TNC's KISS port).
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ArgumentError.h"
#include "Duration.h"
#include "IsoTime.h"
#include "MissionTime.h"
#include "NumberText.h"
#include "Pacing.h"
#include "SafeFiles.h"
#include "Simulation.h"
#include "SourceNames.h"
#include "TelemetryWriters.h"
#include "orvex_version.h"

namespace {

using namespace orvex;
using namespace orvex::sim;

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

struct Options {
    SimConfig config;
    std::optional<TelemetryFormat> format;
    std::string output;
    std::string device;
    std::string truth;
    bool force = false;
    bool realtime = false;
    sim::Pace pace = sim::Pace::Line;
    bool loop = false;
    std::string listen; // HOST:PORT
};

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

std::int64_t ParseWhole(std::string_view text, std::string_view what)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw ArgumentError{"bad " + std::string(what) + ": " + std::string(text), std::string(what)};
    return std::stoll(std::string(text));
}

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
    const auto bad = [&](const std::string& why) {
        return ArgumentError{"bad --anomaly (CAPTION=VALUE@START+DURATION[/SATS]): " + text + ": " + why,
                             "--anomaly"};
    };
    const auto equals = text.find('=');
    const auto at = text.find('@', equals == std::string::npos ? 0 : equals);
    const auto plus = text.find('+', at == std::string::npos ? 0 : at);
    if (equals == std::string::npos || at == std::string::npos || plus == std::string::npos)
        throw bad("a part is missing");
    const auto slash = text.find('/', plus);
    const std::string caption = text.substr(0, equals);
    const ParameterRow* param = ParameterByCaption(caption);
    if (!param)
        throw bad("no parameter is called \"" + caption + "\"");
    Anomaly anomaly;
    anomaly.parameter = param->index;
    const auto value = ReadNumber(text.substr(equals + 1, at - equals - 1));
    if (!value)
        throw bad("VALUE is not a number");
    const double lowest = ValueOfRaw(*param, RawMinimum(*param));
    const double highest = ValueOfRaw(*param, RawMaximum(*param));
    if (*value < std::min(lowest, highest) || *value > std::max(lowest, highest))
        throw bad("VALUE is outside what " + caption + " can carry (" + GeneralNumberText(lowest) + " to " +
                  GeneralNumberText(highest) + ")");
    anomaly.value = *value;
    try {
        anomaly.startSeconds = ParseDuration(text.substr(at + 1, plus - at - 1), "START");
        anomaly.durationSeconds = ParseDuration(
            text.substr(plus + 1, slash == std::string::npos ? slash : slash - plus - 1), "DURATION");
    } catch (const ArgumentError& e) {
        throw bad(e.what());
    }
    if (anomaly.durationSeconds <= 0)
        throw bad("DURATION must be positive");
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

std::int64_t ParseCadence(const std::string& text)
{
    // Whole or half seconds as a user writes them: "30", "2.5", "0.50", "5.", ".5".
    const auto point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || fraction.find_first_not_of("0123456789") != std::string::npos)
        throw ArgumentError{"bad --cadence: " + text, "--cadence"};
    std::int64_t half = whole.empty() ? 0 : 2 * ParseWhole(whole, "--cadence");
    const std::string tail = fraction.empty() ? std::string() : fraction.substr(1);
    if (!fraction.empty() && fraction[0] == '5')
        half += 1;
    if ((!fraction.empty() && fraction[0] != '5' && fraction[0] != '0') ||
        tail.find_first_not_of('0') != std::string::npos)
        throw ArgumentError{"--cadence must be a multiple of 0.5 s: " + text, "--cadence"};
    if (half <= 0)
        throw ArgumentError{"--cadence must be positive", "--cadence"};
    if (half > kMaxCadenceHalfSeconds)
        throw ArgumentError{"--cadence at most 86400 s: " + text, "--cadence"};
    return half;
}

int SourceOfName(const std::string& item)
{
    if (const auto source = SourceIndexOfName(item))
        return *source;
    throw ArgumentError{"bad source (0-7 or A0..D1): " + item, "--sources"};
}

// What the command line asks for besides simulating.
enum class Request { Simulate, Help, Version };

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

    if (int(!o.output.empty()) + int(!o.device.empty()) + int(!o.listen.empty()) != 1)
        throw ArgumentError{"give exactly one of -o FILE, --device DEVICE and --listen HOST:PORT"};
    if (o.loop && o.listen.empty() && o.device.empty())
        throw ArgumentError{"--loop goes with --listen or --device", "--loop"};
    if (o.loop && !o.truth.empty())
        throw ArgumentError{"--loop sends the stream again and again: no --truth", "--loop"};
    if (!format.empty()) {
        o.format = TelemetryFormatOf(format);
        if (!o.format || *o.format == TelemetryFormat::FrameExport)
            throw ArgumentError{"bad --format (kiss, text or tnc): " + format, "--format"};
    }
    if (!o.device.empty()) {
        if (o.format && *o.format != TelemetryFormat::Tnc)
            throw ArgumentError{"--device sends a TNC stream: --format tnc", "--device"};
        o.format = TelemetryFormat::Tnc;
    }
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
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) < 1 || std::stoi(port) > 65535)
            throw ArgumentError{"--listen HOST:PORT with a port from 1 to 65535: " + o.listen, "--listen"};
    }
    if (!o.format) {
        o.format = FormatOfFileName(o.output);
    }
    // The truth file never takes the place of the output.
    if (!o.truth.empty() && IsOneOfTheInputs(o.truth, {o.output}))
        throw ArgumentError{"the truth file and the output are the same file", "--truth"};

    SimConfig& c = o.config;
    c.sources.fill(false);
    if (!sources.empty()) {
        for (const std::string& item : SplitList(sources))
            c.sources[static_cast<std::size_t>(SourceOfName(item))] = true;
    } else {
        std::array<bool, 2> coms{false, false};
        for (const std::string& item : SplitList(com)) {
            if (item == "0" || item == "1")
                coms[static_cast<std::size_t>(item[0] - '0')] = true;
            else if (item == "01" || item == "10")
                coms = {true, true};
            else
                throw ArgumentError{"bad --com (0, 1 or 0,1): " + com, "--com"};
        }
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
    c.eps = c.adcs = false;
    for (const std::string& item : SplitList(types)) {
        if (item == "eps")
            c.eps = true;
        else if (item == "adcs")
            c.adcs = true;
        else
            throw ArgumentError{"bad --types (eps, adcs or eps,adcs): " + types, "--types"};
    }
    c.start = ParseStart(start);
    c.durationSeconds = ParseDuration(duration, "--duration");
    if (c.durationSeconds <= 0)
        throw ArgumentError{"--duration must be positive", "--duration"};
    c.cadenceHalfSeconds = ParseCadence(cadence);
    c.seed = static_cast<std::uint64_t>(ParseWhole(seed, "--seed"));
    for (const std::string& anomaly : anomalies)
        c.anomalies.push_back(ParseAnomaly(anomaly));
    // Raw on-board times are unsigned 32-bit half seconds from 2000-01-01.
    if (c.start < 0 || 2 * (c.start + c.durationSeconds) > 0xFFFFFFFFll)
        throw ArgumentError{"on-board times run from 2000-01-01 to 2068-01-19"};
    if (PlannedFrameCount(c) > 10'000'000)
        throw ArgumentError{"more than ten million frames: shorten --duration or raise --cadence"};
    return o;
}

struct IoError {
    std::string message;
};

// Files this run made new: removed again when the run fails.
std::vector<std::string> g_created;

bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

int OpenSerialDevice(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0)
        throw IoError{path + ": " + std::strerror(errno)};
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw IoError{path + " is not a serial device: " + why};
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw IoError{path + ": cannot set 38400 8N1: " + why};
    }
    return fd;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError{name + ": " + std::strerror(errno)};
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Bytes of a tenth of a second of line time: the slice written at once.
constexpr std::size_t kSlice = kTncBytesPerSecond / 10;
// Output that is not paced, and the truth CSV, go out in blocks of this size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

using Clock = std::chrono::steady_clock;

// One pass of the stream, made frame by frame: each frame's bytes in the
// output format, with the pacer told where the frame lies in the stream.
class Pass {
public:
    explicit Pass(const Options& options)
        : m_frames(options.config), m_format(*options.format), m_pacer(options.pace)
    {
    }
    // The next frame's bytes in bytes (and its truth row appended to truth,
    // when given); false after the last frame.
    bool next(std::vector<std::uint8_t>& bytes, std::string* truth = nullptr)
    {
        const std::optional<SimulatedFrame> frame = m_frames.next();
        if (!frame)
            return false;
        bytes.clear();
        sim::AppendStreamFrame(bytes, m_format, frame->image, m_count == 0);
        ++m_count;
        if (truth)
            AppendTruthCsvRow(*truth, m_count, *frame);
        m_start = m_size;
        m_size += bytes.size();
        m_pacer.frameStarts(m_size, frame->rawTime);
        return true;
    }
    // The stream offset of the current frame's first byte.
    std::size_t frameStart() const { return m_start; }
    // The bytes of the stream so far, the current frame included.
    std::size_t size() const { return m_size; }
    std::int64_t count() const { return m_count; }
    const sim::Pacer& pacer() const { return m_pacer; }

private:
    FrameStream m_frames;
    TelemetryFormat m_format;
    sim::Pacer m_pacer;
    std::int64_t m_count = 0;
    std::size_t m_start = 0;
    std::size_t m_size = 0;
};

// The frames and bytes of one pass.
struct Totals {
    std::int64_t frames = 0;
    std::size_t bytes = 0;
};

// Where the stream goes: written in blocks by write, or, paced, in slices
// to fd, each when the pacer says it is due; with loop, again from the start
// each time the stream ends.
struct Output {
    std::function<void(std::span<const std::uint8_t>)> write;
    int fd = -1;
    std::string name;
    bool paced = false;
    bool loop = false;
};

// Writes the stream to output and the truth CSV of its first pass to truth
// (when given). afterFirstPass runs once the first pass is written.
Totals WriteStream(const Options& options, const Output& output, ReplacingFile* truth,
                   const std::function<void()>& afterFirstPass)
{
    Totals totals;
    auto begin = Clock::now();
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> block;
    std::string rows = truth ? TruthCsvHeader() : std::string();
    const auto writeRows = [&] {
        if (truth && !truth->write(std::string_view(rows)))
            throw IoError{truth->error()};
        rows.clear();
    };
    bool first = true;
    do {
        Pass pass(options);
        while (pass.next(frame, first && truth ? &rows : nullptr)) {
            if (output.paced) {
                const std::size_t start = pass.frameStart();
                for (std::size_t done = start; done < pass.size();) {
                    std::this_thread::sleep_until(begin + pass.pacer().dueOf(done));
                    const std::size_t end = pass.pacer().sliceEnd(done, kSlice);
                    WriteAll(output.fd, frame.data() + (done - start), end - done, output.name);
                    done = end;
                }
            } else {
                block.insert(block.end(), frame.begin(), frame.end());
                if (block.size() >= kBlockBytes) {
                    output.write(block);
                    block.clear();
                }
            }
            if (rows.size() >= kBlockBytes)
                writeRows();
        }
        if (!block.empty()) {
            output.write(block);
            block.clear();
        }
        if (first) {
            writeRows();
            totals = {pass.count(), pass.size()};
            if (afterFirstPass)
                afterFirstPass();
            first = false;
        }
        begin += pass.pacer().period(pass.size());
    } while (output.loop);
    return totals;
}

// HOST:PORT (an IPv6 host in brackets) to a listening socket.
int ListenOn(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw IoError{"--listen " + address + ": give HOST:PORT"};
    std::string host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        throw IoError{address + ": " + ::gai_strerror(rc)};
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1) == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        why = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    throw IoError{address + ": " + why};
}

// Serves the stream to one client at a time, paced at the line rate. A
// client that goes away is replaced by the next one; a KISS stream goes on
// from the next frame end, so the new client starts on a frame boundary.
Totals Serve(int server, const Options& options)
{
    const bool kiss = *options.format == TelemetryFormat::Kiss;
    Totals totals;
    bool first = true;
    auto pass = std::make_unique<Pass>(options);
    std::vector<std::uint8_t> frame;
    bool more = pass->next(frame);
    std::size_t done = 0; // bytes of the current frame sent
    auto begin = Clock::now();
    std::chrono::microseconds fromDue(0);
    // The next frame; at the end of a pass, with loop, the first frame again,
    // one pass after the start of this one.
    const auto nextFrame = [&] {
        done = 0;
        more = pass->next(frame);
        if (more)
            return;
        if (first)
            totals = {pass->count(), pass->size()};
        first = false;
        if (options.loop) {
            begin += pass->pacer().period(pass->size()) - fromDue;
            fromDue = std::chrono::microseconds(0);
            pass = std::make_unique<Pass>(options);
            more = pass->next(frame);
        }
    };
    while (more) {
        std::cerr << "orvex-sim: waiting for a client on " << options.listen << '\n';
        const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            throw IoError{options.listen + ": " + std::strerror(errno)};
        }
        std::cerr << "orvex-sim: client connected\n";
        begin = Clock::now();
        fromDue = pass->pacer().dueOf(pass->frameStart() + done);
        bool gone = false;
        while (more && !gone) {
            const std::size_t offset = pass->frameStart() + done;
            std::this_thread::sleep_until(begin + (pass->pacer().dueOf(offset) - fromDue));
            const std::size_t n = pass->pacer().sliceEnd(offset, kSlice) - offset;
            std::size_t sent = 0;
            while (sent < n) {
                const ssize_t k = ::send(client, frame.data() + done + sent, n - sent, MSG_NOSIGNAL);
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0) {
                    gone = true;
                    break;
                }
                sent += static_cast<std::size_t>(k);
            }
            done += sent;
            if (done == frame.size())
                nextFrame();
        }
        ::close(client);
        if (gone) {
            std::cerr << "orvex-sim: client went away\n";
            if (kiss) {
                while (done < frame.size() && frame[done] != 0xC0)
                    ++done;
                if (done == frame.size())
                    nextFrame();
            }
        }
    }
    return totals;
}

void CloseOutput(int fd, const std::string& name)
{
    if (fd == STDOUT_FILENO)
        return;
    if (::close(fd) != 0)
        throw IoError{name + ": " + std::strerror(errno)};
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        Request request = Request::Simulate;
        options = ParseArguments(argc, argv, request);
        if (request != Request::Simulate) {
            const std::string text =
                request == Request::Help ? std::string(kUsage) : ToolVersionLine("orvex-sim") + '\n';
            if (const std::string problem = WriteStandardOutput(text); !problem.empty()) {
                std::cerr << "orvex-sim: " << problem << '\n';
                return 1;
            }
            return 0;
        }
    } catch (const ArgumentError& e) {
        return ReportArgumentError("orvex-sim", e.what());
    }
    RemoveTemporaryFilesOnSignals();

    // The frames are made, written and forgotten one at a time.
    if (!options.listen.empty()) {
        Totals totals;
        try {
            const int server = ListenOn(options.listen);
            totals = Serve(server, options);
            ::close(server);
        } catch (const IoError& e) {
            std::cerr << "orvex-sim: " << PrintableName(e.message) << '\n';
            return 1;
        }
        std::cerr << "orvex-sim: " << totals.frames << " frames, " << totals.bytes << " bytes\n";
        return 0;
    }

    int out = -1;
    Totals totals;
    try {
        const bool toFile = options.device.empty() && options.output != "-";
        // Files are written to a temporary file beside the name, then renamed
        // over it: a link at the name is replaced, never written through, and
        // an old file stays until the new one is complete, paced or not. A
        // device, a FIFO or standard output named as a file is written in place.
        std::optional<ReplacingFile> truthFile;
        std::optional<ReplacingFile> outFile;
        const bool paced = options.realtime || options.pace == sim::Pace::Real;
        if (!options.truth.empty())
            truthFile.emplace(options.truth);
        if (toFile)
            outFile.emplace(options.output);
        // Both names are checked before either file is written.
        for (const auto* file : {&truthFile, &outFile}) {
            const std::string& path = file == &truthFile ? options.truth : options.output;
            if (*file && !(*file)->writesInPlace() && !options.force && Exists(path))
                throw IoError{path + " exists; use --force to overwrite it"};
            if (*file && !(*file)->isOpen())
                throw IoError{(*file)->error()};
        }
        // The truth file is complete with the first pass of the stream.
        const auto commitTruth = [&] {
            if (!truthFile)
                return;
            const bool existed = Exists(options.truth);
            if (!truthFile->commit(options.force))
                throw IoError{truthFile->error()};
            if (!existed)
                g_created.push_back(options.truth);
        };
        ReplacingFile* truth = truthFile ? &*truthFile : nullptr;
        if (outFile) {
            const Output output{[&](std::span<const std::uint8_t> bytes) {
                                    if (!outFile->write(bytes))
                                        throw IoError{outFile->error()};
                                },
                                outFile->descriptor(), options.output, paced, false};
            totals = WriteStream(options, output, truth, commitTruth);
            if (!outFile->commit(options.force))
                throw IoError{outFile->error()};
        } else {
            const std::string outName = options.device.empty() ? "standard output" : options.device;
            out = !options.device.empty() ? OpenSerialDevice(options.device) : STDOUT_FILENO;
            const Output output{[&](std::span<const std::uint8_t> bytes) {
                                    WriteAll(out, bytes.data(), bytes.size(), outName);
                                },
                                out, outName, !options.device.empty() || paced, options.loop};
            totals = WriteStream(options, output, truth, commitTruth);
            if (!options.device.empty())
                ::tcdrain(out);
            const int fd = out;
            out = -1;
            CloseOutput(fd, outName);
        }
    } catch (const IoError& e) {
        if (out >= 0 && out != STDOUT_FILENO)
            ::close(out);
        for (const std::string& path : g_created)
            ::unlink(path.c_str());
        std::cerr << "orvex-sim: " << PrintableName(e.message) << '\n';
        return 1;
    }
    std::cerr << "orvex-sim: " << totals.frames << " frames, " << totals.bytes << " bytes\n";
    return 0;
}

#include "Arguments.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace orvex::decode {

const char* const kUsage = R"(Usage: orvex-decode [--format kiss|text|tnc] [--source all|0..7]
                    [--output eps|adcs|log|hex|stats] [--chunk N] FILE...

Decodes ORVEX telemetry files, in the order given, into one decoder state
(as when several files are chosen together in the window) and writes one
listing of it to standard output.

Input:
  --format FORMAT   kiss: KISS logs; text: PDU text dumps; tnc: raw TNC
                    streams, joined in order into one receive buffer and
                    decoded as the live receiver does. Default: each file by
                    its name, a text dump when it ends in .txt (any case),
                    otherwise a KISS log
  --chunk N         with --format tnc: feed the buffer as receive events of N
                    bytes each, as if it arrived live (default: one event)
  --source SOURCE   only frames of transceiver 0 to 7 become records; all
                    (default) keeps every transceiver. Frames of every source
                    are still counted, logged and dumped

Output:
  --output KIND     eps (default), adcs: CSV of the stored records, one column
                    per parameter; log: the frame log; hex: the hex list;
                    stats: the PDU type and source counts
  -h, --help        show this help

Exit status: 0 on success, 1 when a file could not be read (the others are
still decoded), 2 for bad arguments.
)";

namespace {

std::optional<OutputKind> OutputOf(std::string_view value)
{
    if (value == "eps")
        return OutputKind::Eps;
    if (value == "adcs")
        return OutputKind::Adcs;
    if (value == "log")
        return OutputKind::Log;
    if (value == "hex")
        return OutputKind::Hex;
    if (value == "stats")
        return OutputKind::Stats;
    return std::nullopt;
}

std::optional<std::int16_t> SourceOf(std::string_view value)
{
    if (value == "all")
        return kFilterAllSats;
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '7')
        return static_cast<std::int16_t>(value[0] - '0');
    return std::nullopt;
}

// Decimal digits only, at least 1, within size_t.
std::optional<std::size_t> PositiveCount(std::string_view value)
{
    if (value.empty())
        return std::nullopt;
    std::size_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::size_t>(c - '0');
        if (n > (std::numeric_limits<std::size_t>::max() - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    if (n == 0)
        return std::nullopt;
    return n;
}

bool IsHelp(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

} // namespace

bool HasTextDumpName(const std::string& path)
{
    return HasSuffixIgnoringCase(path, ".txt");
}

DecodeOptions ParseDecodeArguments(const std::vector<std::string>& args)
{
    DecodeOptions options;
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::any_of(args.begin(), end, [](const std::string& a) { return IsHelp(a); })) {
        options.help = true;
        return options;
    }

    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // "--name value" or "--name=value".
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--format" && name != "--source" && name != "--output" && name != "--chunk")
            throw UsageError("unknown option: " + arg);
        if (!value) {
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--format") {
            options.format = TelemetryFormatOf(*value);
            if (!options.format)
                throw UsageError("bad --format (kiss, text or tnc): " + *value);
        } else if (name == "--source") {
            const auto source = SourceOf(*value);
            if (!source)
                throw UsageError("bad --source (all or 0 to 7): " + *value);
            options.sourceFilter = *source;
        } else if (name == "--output") {
            const auto output = OutputOf(*value);
            if (!output)
                throw UsageError("bad --output (eps, adcs, log, hex or stats): " + *value);
            options.output = *output;
        } else {
            options.chunk = PositiveCount(*value);
            if (!options.chunk)
                throw UsageError("--chunk needs a positive whole number: " + *value);
        }
    }
    if (options.files.empty())
        throw UsageError("no input files");
    if (options.chunk && options.format != TelemetryFormat::Tnc)
        throw UsageError("--chunk applies to --format tnc only");
    return options;
}

} // namespace orvex::decode

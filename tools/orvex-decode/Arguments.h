// The command line of orvex-decode.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecoderState.h"
#include "TelemetryWriters.h"

namespace orvex::decode {

enum class OutputKind { Eps, Adcs, Log, Hex, Stats };

struct DecodeOptions {
    // Empty: each file by its name (".txt" in any case is a text dump,
    // anything else a KISS log).
    std::optional<TelemetryFormat> format;
    std::int16_t sourceFilter = kFilterAllSats;
    OutputKind output = OutputKind::Eps;
    // TNC only: bytes per receive event; empty gives one event with everything.
    std::optional<std::size_t> chunk;
    std::vector<std::string> files;
    bool help = false;
};

// Bad arguments; the message says which one.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const kUsage;

// Parses argv[1..argc-1]. Throws UsageError. With --help the rest is not checked.
DecodeOptions ParseDecodeArguments(const std::vector<std::string>& args);

// Whether a file of this name is read as a text dump when no format is given.
bool HasTextDumpName(const std::string& path);

} // namespace orvex::decode

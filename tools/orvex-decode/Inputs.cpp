#include "Inputs.h"

#include <algorithm>
#include <span>

#include "FileBytes.h"
#include "KissReader.h"
#include "ReaderHost.h"
#include "TextDumpReader.h"
#include "TncReceiver.h"

namespace orvex::decode {

namespace {

// Nothing to show: the readers' wait window, lists and chart calls go nowhere.
class QuietReaderHost : public ReaderHost {};

class QuietTncHost : public TncHost {};

std::vector<std::string> DecodeFiles(const DecodeOptions& options, DecoderState& state)
{
    std::vector<std::string> unreadable;
    QuietReaderHost host;
    for (const std::string& path : options.files) {
        const bool textDump =
            options.format ? *options.format == TelemetryFormat::TextDump : HasTextDumpName(path);
        const bool read = textDump ? DecodefromFile(state, host, path) : ReadKissFile(state, host, path);
        if (!read)
            unreadable.push_back(path);
    }
    return unreadable;
}

// All files joined into one receive buffer, delivered as one receive event or
// as events of options.chunk bytes each.
std::vector<std::string> DecodeTncStream(const DecodeOptions& options, DecoderState& state)
{
    std::vector<std::string> unreadable;
    std::vector<std::uint8_t> stream;
    for (const std::string& path : options.files) {
        auto bytes = ReadFileBytes(path);
        if (!bytes) {
            unreadable.push_back(path);
            continue;
        }
        stream.insert(stream.end(), bytes->begin(), bytes->end());
    }

    QuietTncHost host;
    TncReceiver receiver(state, host);
    receiver.startReceiving();
    const std::span<const std::uint8_t> all(stream);
    if (!options.chunk) {
        receiver.OnComm(kCommEventReceive, all);
        return unreadable;
    }
    for (std::size_t at = 0; at < all.size(); at += *options.chunk)
        receiver.OnComm(kCommEventReceive, all.subspan(at, std::min(*options.chunk, all.size() - at)));
    return unreadable;
}

} // namespace

std::vector<std::string> DecodeInputs(const DecodeOptions& options, DecoderState& state)
{
    InitialiseDecoder(state);
    state.SourceFilter = options.sourceFilter;
    if (options.format == TelemetryFormat::Tnc)
        return DecodeTncStream(options, state);
    return DecodeFiles(options, state);
}

} // namespace orvex::decode

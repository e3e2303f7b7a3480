#include "Inputs.h"

#include <algorithm>
#include <span>

#include "SafeFiles.h"
#include "KissReader.h"
#include "ReaderHost.h"
#include "TextDumpReader.h"
#include "TncReceiver.h"

namespace orvex::decode {

namespace {

// Nothing to show: the readers' wait window, lists and chart calls go nowhere.
class QuietReaderHost : public ReaderHost {};

class QuietTncHost : public TncHost {
public:
    std::string text6() const override { return m_text6; }
    void setText6(const std::string& text) override { m_text6 = text; }

private:
    std::string m_text6 = "Text6";
};

std::vector<std::string> DecodeFiles(const DecodeOptions& options, DecoderState& state)
{
    std::vector<std::string> problems;
    QuietReaderHost host;
    for (const std::string& path : options.files) {
        const bool textDump =
            options.format ? *options.format == TelemetryFormat::TextDump : HasTextDumpName(path);
        std::string problem;
        if (textDump)
            DecodefromFile(state, host, path, &problem);
        else
            ReadKissFile(state, host, path, &problem);
        if (!problem.empty())
            problems.push_back(problem);
    }
    return problems;
}

// All files joined into one receive buffer, delivered as one receive event or
// as events of options.chunk bytes each.
std::vector<std::string> DecodeTncStream(const DecodeOptions& options, DecoderState& state)
{
    std::vector<std::string> unreadable;
    std::vector<std::uint8_t> stream;
    for (const std::string& path : options.files) {
        const InputRead read = ReadInputFile(path);
        if (const std::string problem = InputProblemText(path, read); !problem.empty())
            unreadable.push_back(problem);
        if (read.bytes)
            stream.insert(stream.end(), read.bytes->begin(), read.bytes->end());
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

#include "Inputs.h"

#include <algorithm>
#include <span>
#include <utility>

#include "FileBlocks.h"
#include "FileSelection.h"
#include "FrameDecoder.h"
#include "KissReader.h"
#include "PduLiveReceiver.h"
#include "StreamingListing.h"
#include "TextDumpReader.h"

namespace orvex::decode {

namespace {

class QuietTncHost : public LiveHost {};

// All files joined into one receive buffer, delivered as one receive event or
// as events of options.chunk bytes each; then the listing of the state.
DecodeResult DecodeTncStream(const DecodeOptions& options, DecoderState& state, OutputSink& out)
{
    DecodeResult result;
    std::vector<std::uint8_t> stream;
    for (const std::string& path : options.files) {
        const std::size_t before = stream.size();
        std::string reason;
        const bool read = ForEachFileBlock(
            path,
            [&](std::span<const std::uint8_t> block) {
                stream.insert(stream.end(), block.begin(), block.end());
            },
            &reason);
        if (!read)
            stream.resize(before); // a file counts whole or not at all
        if (!reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }

    QuietTncHost host;
    PduLiveReceiver receiver(state, host);
    receiver.startReceiving();
    const std::span<const std::uint8_t> all(stream);
    if (!options.chunk) {
        receiver.OnComm(kCommEventReceive, all);
    } else {
        for (std::size_t at = 0; at < all.size(); at += *options.chunk)
            receiver.OnComm(kCommEventReceive, all.subspan(at, std::min(*options.chunk, all.size() - at)));
    }
    OutputOptions outputOptions;
    outputOptions.csv = options.csv;
    options.output->writer(state, outputOptions, out);
    return result;
}

bool DecodeKissLog(const std::string& path, DecoderState& state, StreamingListing& listing,
                   std::string& reason)
{
    // A reception-time frame (command byte 9) is passed over like any such
    // frame; its time belongs to the frame right after it.
    ReceivedTime pending;
    return ForEachKissFrameInFile(
        path,
        [&](const KissFrameView& frame) {
            const ReceivedTime received = ReceptionTimeOf(frame);
            const bool decoded = DecodeKissFrame(state, frame);
            if (received) {
                pending = received;
                return;
            }
            const ReceivedTime own = std::exchange(pending, std::nullopt);
            if (decoded)
                listing.frameDecoded(static_cast<FrameId>(state.frames.size() - 1), own);
        },
        &reason);
}

} // namespace

DecodeResult DecodeAndWrite(const DecodeOptions& options, DecoderState& state, OutputSink& out)
{
    InitialiseDecoder(state);
    state.SourceFilter = options.sourceFilter;
    if (options.format == TelemetryFormat::Tnc)
        return DecodeTncStream(options, state, out);

    DecodeResult result;
    StreamingListing listing(*options.output, options.csv, options.allRecords, state, out);
    for (const std::string& path : options.files) {
        const bool textDump =
            options.format ? *options.format == TelemetryFormat::TextDump : IsTextDumpName(path);
        std::string reason;
        const bool read =
            textDump ? DecodeTextDumpFile(
                           state, path, [&](FrameId id) { listing.frameDecoded(id, std::nullopt); }, &reason)
                     : DecodeKissLog(path, state, listing, reason);
        if (!read || !reason.empty())
            result.unreadable.push_back({path, reason}); // or changed while it was read
    }
    result.recordsLeftOut = listing.finish();
    return result;
}

} // namespace orvex::decode
